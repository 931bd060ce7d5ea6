// The settings editors write their field of the record as they change; btSave sends it all.
#include <chrono>
#include <string>
#include <thread>

#include "protocol/Frames.h"
#include "protocol/Records.h"
#include "texts/Texts.h"
#include "ui/PP_Conf.h"
#include "ui/toolkit/Convert.h"

namespace ui {

using namespace proto;
using links::Interface;

namespace {
// Typed characters: digits and backspace only. The editing shortcuts are no typed text and
// pass to the edit's own action: Ctrl+A selects all (so that typing replaces the address,
// not appends to it), Ctrl+C copies, Ctrl+V pastes, Ctrl+X cuts, Ctrl+Z undoes. A pasted text
// reaches the change handler as a whole, as the menu's paste does.
void FilterAddressKey(char16_t& key) {
    const bool digit = key >= u'0' && key <= u'9';
    const bool shortcut = key == 1 || key == 3 || key == 22 || key == 24 || key == 26;
    if (!digit && key != 8 && !shortcut) key = 0;
}
}  // namespace

void TForm1::leAdrChangeKeyPress(char16_t& key) { FilterAddressKey(key); }
void TForm1::leAdrConnRSKeyPress(char16_t& key) { FilterAddressKey(key); }

void TForm1::leAdrChangeChange() {
    const int value = tk::StrToInt(leAdrChange.text());
    if (value >= 256) leAdrChange.setText("255");  // runs this handler again, nested, for 255
    const int stored = tk::StrToInt(leAdrChange.text());
    state_.deviceSettings.Address = static_cast<uint8_t>(stored & 0xFF);
    lbAdr.setText(std::to_string(state_.deviceSettings.Address));
}

void TForm1::leAdrConnRSChange() {
    const int value = tk::StrToInt(leAdrConnRS.text());
    if (value >= 256) leAdrConnRS.setText("255");
}

void TForm1::tbSpeedChange() {
    state_.deviceSettings.Distance = static_cast<uint8_t>(tbSpeed.position());
    lbDist.setText(texts::Text(texts::Msg::DistanceCm, {std::to_string(tbSpeed.position())}));
}

void TForm1::cbBaudRateSetupChange() {
    // With no item selected BaudRate keeps its value.
    if (const int32_t speed = SpeedOfIndex(cbBaudRateSetup.itemIndex())) state_.deviceSettings.BaudRate = speed;
}

void TForm1::SetModeBit(uint8_t bit, bool on) {
    uint8_t& mode = state_.deviceSettings.Mode;
    mode = static_cast<uint8_t>(on ? (mode | bit) : (mode & ~bit));
}

void TForm1::cbChangeInExClick() { SetModeBit(ModeSwapInOut, cbChangeInEx.checked()); }
void TForm1::cbDoorFiltrClick() { SetModeBit(ModeIgnoreDoorMotion, cbDoorFiltr.checked()); }
void TForm1::cbIndClick() { SetModeBit(ModeIndication, cbInd.checked()); }

void TForm1::cbInpExitClick() {
    SetModeBit(ModeCombined, !cbInpExit.checked());
    state_.set(CountModeChanged);
}

void TForm1::rbSwitchOnClick() {
    if (rbSwitchOn.checked()) SetModeBit(ModeCountWhenSwitchOpen, false);
}

void TForm1::rbSwitchOffClick() {
    if (rbSwitchOff.checked()) SetModeBit(ModeCountWhenSwitchOpen, true);
}

void TForm1::btDefaultClick() {
    leAdrChange.setText(DefaultAddressText.c_str());
    cbBaudRateSetup.setItemIndex(0);
    state_.deviceSettings.BaudRate = SpeedOfIndex(0);  // selecting from code runs no handler
    tbSpeed.setPosition(DefaultDistance);
    cbChangeInEx.setChecked(false);
    cbInd.setChecked(true);
    rbSwitchOn.setChecked(true);
}

void TForm1::btSaveClick() {
    // Exchanges run on this thread only and always end with the flag set; the wait is there
    // for the day one does not.
    while (!state_.has(ExchangeIdle)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // A record never read from this counter holds zeros (or another counter's bytes) where
    // its address, speed and the bytes we do not understand belong: writing it could leave
    // the counter unreachable on its bus.
    if (!state_.settingsRead) {
        memoInfo.append(texts::Text(texts::Msg::LogSettingsNotRead));
        return;
    }

    const Interface* i = ActiveInterface(*this);
    std::string line;
    if (i && !i->addressed) {
        BuildWriteRequest(Frame(state_.DirectBuffer), state_.deviceSettings);
        line = texts::Text(texts::Msg::LogWritingSettings);
    } else if (i) {
        const int address = tk::StrToInt(leAdrConnRS.text());
        BuildWriteRequest(Frame(state_.AddressedBuffer), state_.deviceSettings, static_cast<uint8_t>(address & 0xFF));
        line = texts::Text(texts::Msg::LogWritingSettings);
    }
    memoInfo.append(line);
    Label2.setText(std::to_string(state_.deviceSettings.Address));

    const bool combined = (state_.deviceSettings.Mode & ModeCombined) != 0;
    if (CombinedShown != combined) {
        TotalIn = 0;
        TotalOut = 0;
        lbIn.setText("0");
        lbOut.setText("0");
    }
    if (state_.has(CountModeChanged)) {
        TotalIn = 0;
        TotalOut = 0;
        state_.clear(CountModeChanged);
    }
    Exchange(ctx_);
}

}  // namespace ui
