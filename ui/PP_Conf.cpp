#include "PP_Conf.h"

namespace ui {

TForm1::TForm1(Environment env)
    : env_(std::move(env)), ftdiLink_(env_.ftdi), ctx_{*this, state_, env_.clock, this} {
    state_.ftdiLink = &ftdiLink_;
    state_.comLink = &comPort_;
    wireHandlers();
    TotalIn = 0;
    TotalOut = 0;
    state_.set(ExchangeIdle);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::wireHandlers() {
    cbInterface.onChange = [this] { cbInterfaceChange(); };
    btConnect.onClick = [this] { btConnectClick(); };
    Timer1.onTimer = [this] { Timer1Timer(); };
    leAdrConnRS.onChange = [this] { leAdrConnRSChange(); };
    leAdrConnRS.onKeyPress = [this](char16_t& k) { leAdrConnRSKeyPress(k); };
    leAdrChange.onChange = [this] { leAdrChangeChange(); };
    leAdrChange.onKeyPress = [this](char16_t& k) { leAdrChangeKeyPress(k); };
    cbBaudRateSetup.onChange = [this] { cbBaudRateSetupChange(); };
    tbSpeed.onChange = [this] { tbSpeedChange(); };
    cbChangeInEx.onClick = [this] { cbChangeInExClick(); };
    cbDoorFiltr.onClick = [this] { cbDoorFiltrClick(); };
    cbInpExit.onClick = [this] { cbInpExitClick(); };
    cbInd.onClick = [this] { cbIndClick(); };
    rbSwitchOn.onClick = [this] { rbSwitchOnClick(); };
    rbSwitchOff.onClick = [this] { rbSwitchOffClick(); };
    btDefault.onClick = [this] { btDefaultClick(); };
    btSave.onClick = [this] { btSaveClick(); };
}

}  // namespace ui
