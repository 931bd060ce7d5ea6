// Connecting, disconnecting, polling and noticing a removed converter.
#include <chrono>

#include "links/ComPort.h"
#include "protocol/Frames.h"
#include "texts/Texts.h"
#include "ui/PP_Conf.h"
#include "ui/toolkit/Convert.h"

namespace ui {

using namespace proto;

void TForm1::ShowConnectionControls(int interfaceKind) {
    const Interface* i = InterfaceAt(interfaceKind);
    if (!i) return;
    leAdrConnRS.setVisible(i->addressed);
    cbBaudRateConnect.setVisible(i->speedChosen);
    lbBaudRateText.setVisible(i->speedChosen);
    cbComPort.setVisible(i->portChosen);
    lbComPort.setVisible(i->portChosen);
}

bool TForm1::OpenComPort() {
    // The typed text counts, not the selected item; a bad one stops before anything opens.
    const int baud = tk::StrToInt(cbBaudRateConnect.text());
    const std::string name = cbComPort.item(cbComPort.itemIndex());
    // Opening and setting up a port can take the system a while (a USB adapter, wine).
    if (ctx_.beforeLinkWait) ctx_.beforeLinkWait();
    const bool opened = comPort_.Open(links::ComPortPath(name, env_.ports.devRoot), baud);
    // The window says nothing of a port that did not open; a trace tells why (a driver that
    // refused the speed, say).
    if (!opened && ctx_.observer && comPort_.lastError().failed())
        ctx_.observer->onLinkNote(std::chrono::system_clock::now(), "serial port not opened: " + comPort_.lastError().text());
    return opened;
}

void TForm1::btConnectClick() {
    const Interface* i = ActiveInterface(*this);
    if (i && i->link == LinkKind::Serial) {
        if (!state_.has(ComLinkOpen) && OpenComPort()) {
            state_.set(ComLinkOpen);
            memoInfo.append(texts::Text(texts::Msg::LogPortOpened));
            ConnectDevice();
            Timer1.setEnabled(true);
            btConnect.setText(texts::Text(texts::Msg::ButtonDisconnect));
        } else if (state_.has(ComLinkOpen)) {
            state_.clear(ComLinkOpen);
            comPort_.CloseHandle();
            btConnect.setText(texts::Text(texts::Msg::ButtonConnect));
        }
        return;
    }

    if (!state_.has(FtdiLinkOpen)) {
        ConnectDevice();
        Timer1.setEnabled(true);
        return;
    }
    if (!ftdiLink_.DeviceInfo()) return;
    if (!ftdiLink_.Close()) return;
    Timer1.setEnabled(false);
    state_.clear(FtdiLinkOpen);
    memoInfo.append(texts::Text(texts::Msg::LogCounterDisconnected));
    btConnect.setText(texts::Text(texts::Msg::ButtonConnect));
}

Route TForm1::InitialRequest(uint8_t command) {
    const Interface* i = ActiveInterface(*this);
    if (i && !i->addressed) {
        BuildRequest(Frame(state_.DirectBuffer), command);
    } else {
        // Read anew for every request; a bad text ends the connection sequence here.
        const int address = tk::StrToInt(leAdrConnRS.text());
        BuildRequest(Frame(state_.AddressedBuffer), command, static_cast<uint8_t>(address & 0xFF));
    }
    return Exchange(ctx_);
}

namespace {
// The line after the settings read says whether a settings answer came; the time suffix is the
// interface's own either way.
// After the settings request: read, or not when no settings answer was taken.
std::string SettingsReadLine(bool read) {
    return texts::Text(read ? texts::Msg::LogSettingsRead : texts::Msg::LogNoSettingsRead);
}
std::string SettingsReadLineAt(bool read, const std::string& time) {
    return texts::Text(read ? texts::Msg::LogSettingsReadAt : texts::Msg::LogNoSettingsReadAt, {time});
}
std::string SettingsReadLineJoined(bool read, const std::string& time) {
    return texts::Text(read ? texts::Msg::LogSettingsReadJoined : texts::Msg::LogNoSettingsReadJoined, {time});
}
}  // namespace

void TForm1::ConnectDevice() {
    // Whatever was read before came from the counter of an earlier connection, if any.
    state_.settingsRead = false;
    const Interface* i = ActiveInterface(*this);
    if (i && i->link == LinkKind::Serial) {
        memoInfo.append(texts::Text(texts::Msg::LogReadingSettings));
        InitialRequest(CmdReadInfo);
        const bool read = InitialRequest(CmdReadSettings) == Route::Settings;
        memoInfo.append(SettingsReadLineJoined(read, FormatTime(env_.clock.now())));
        InitialRequest(CmdReadCounters);
        return;
    }

    // The interface's converters, in order: an adapter of our own make first, then any.
    bool opened = false;
    if (i && ctx_.beforeLinkWait) ctx_.beforeLinkWait();
    if (i)
        for (std::string_view description : i->converters)
            if (!description.empty() && (opened = ftdiLink_.Open(std::string(description).c_str()))) break;
    memoInfo.clear();
    if (!opened) {
        // Also with no interface selected: there is nothing to open then.
        memoInfo.append(texts::Text(texts::Msg::LogCounterNotConnected));
        return;
    }
    memoInfo.append(texts::Text(texts::Msg::LogCounterConnected));
    btConnect.setText(texts::Text(texts::Msg::ButtonDisconnect));
    state_.set(FtdiLinkOpen);

    std::string serial;
    if (!ftdiLink_.DeviceInfo(&serial)) return;
    memoInfo.append(texts::Text(texts::Msg::LogCounterSerialNumber, {serial}));

    ftdiLink_.SetTimeouts(500, 0);
    if (i->speedChosen) {
        if (const int32_t speed = SpeedOfIndex(cbBaudRateConnect.itemIndex()))
            ftdiLink_.SetBaudRate(static_cast<uint32_t>(speed));
        ftdiLink_.SetDataCharacteristics(links::FT_BITS_8, links::FT_STOP_BITS_1, links::FT_PARITY_NONE);
    }

    memoInfo.append(texts::Text(texts::Msg::LogReadingSettings));
    InitialRequest(CmdReadInfo);
    const bool read = InitialRequest(CmdReadSettings) == Route::Settings;
    memoInfo.append(i->framing == Framing::Direct ? SettingsReadLine(read)
                                                 : SettingsReadLineAt(read, FormatTime(env_.clock.now())));
    InitialRequest(CmdReadCounters);
}

void TForm1::cbInterfaceChange() {
    if (state_.has(FtdiLinkOpen)) {
        ftdiLink_.Close();
        state_.clear(FtdiLinkOpen);
    }
    ShowConnectionControls(InterfaceKind(*this));
}

void TForm1::Timer1Timer() {
    const Interface* i = ActiveInterface(*this);
    if (!i) return;
    const bool open = i->link == LinkKind::Serial ? state_.has(ComLinkOpen) : state_.has(FtdiLinkOpen);
    if (!open) return;
    PollPhase = !PollPhase;
    if (!state_.has(ExchangeIdle)) return;
    // Polls keep the address byte of the last frame in the buffer.
    BuildRequest(state_.frame(i->framing), PollPhase ? CmdReadCounters : CmdReadInfo);
    Exchange(ctx_);
}

void TForm1::WMDeviceChange() {
    if (state_.has(DeviceCheckBusy) || !state_.has(FtdiLinkOpen)) return;
    state_.set(DeviceCheckBusy);
    if (!ftdiLink_.DeviceInfo()) {
        state_.clear(FtdiLinkOpen);
        memoInfo.append(texts::Text(texts::Msg::LogCounterDisconnected));
        btConnect.setText(texts::Text(texts::Msg::ButtonConnect));
    }
    state_.clear(DeviceCheckBusy);
}

}  // namespace ui
