/*
 * Builds the window's logic. Each of its two connections starts for the first interface of its
 * device kind, and the program state points at their links. The acceptance tab writes its reports
 * beside the configuration file. Every control event is bound to its handler before the form's own
 * start runs. Members are built in declaration order: env_ and state_ come before places_, the
 * connections and ctx_, which read them.
 */
#include "PP_Conf.h"

namespace ui {

namespace {
// The first interface reached by that kind of device: what a connection is made for before
// the user chose.
const links::Interface* FirstBy(links::Device d) {
    // Table order decides: the first entry of that device wins; null when none matches.
    for (const links::Interface& i : links::Interfaces)
        if (i.device == d) return &i;
    return nullptr;
}
}  // namespace

TForm1::TForm1(Environment env)
    : env_(std::move(env)),
      places_{env_.ftdi, env_.ports},
      converter_(links::MakeConnection({FirstBy(links::Device::Converter), {}, 0}, places_)),
      port_(links::MakeConnection({FirstBy(links::Device::Port), {}, 0}, places_)),
      ctx_{*this, state_, env_.clock, this} {
    // Closed until the user connects: requests through them go nowhere and read nothing.
    state_.ftdiLink = &converter_->link();
    state_.comLink = &port_->link();
    // Set in the body: acceptance_ is built after ctx_.
    ctx_.reports = &acceptance_;
    // Reports go beside Config.ini, where the window keeps what it keeps.
    acceptance_.setReportFolder(ReportFolderBeside(env_.configPath));
    // Bound before FormCreate, so from here on a setter that fires a control's handler reaches
    // these methods.
    wireHandlers();
    TotalIn = 0;
    TotalOut = 0;
    // btSaveClick polls until this flag is set, so it must be set before any save is asked for.
    state_.set(ExchangeIdle);
    FormCreate();
}

TForm1::~TForm1() = default;

// Each lambda captures this; the acceptance buttons go to acceptance_ rather than to this class.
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
    btAccStart.onClick = [this] { acceptance_.btAccStartClick(); };
    btAccRide.onClick = [this] { acceptance_.btAccRideClick(); };
    btAccNext.onClick = [this] { acceptance_.btAccNextClick(); };
    btAccTallyIn.onClick = [this] { acceptance_.btAccTallyInClick(); };
    btAccTallyOut.onClick = [this] { acceptance_.btAccTallyOutClick(); };
    btAccUndo.onClick = [this] { acceptance_.btAccUndoClick(); };
    btAccSave.onClick = [this] { acceptance_.btAccSaveClick(); };
}

}  // namespace ui
