// Connecting, disconnecting, polling and noticing a removed converter.
#include <chrono>

#include "links/Connection.h"
#include "protocol/Frames.h"
#include "texts/Texts.h"
#include "ui/PP_Conf.h"
#include "ui/toolkit/Convert.h"

namespace ui {

using namespace proto;
using links::Device;
using links::Interface;

void TForm1::ShowConnectionControls(int interfaceKind) {
    const Interface* i = links::InterfaceAt(interfaceKind);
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
    links::OpenError why;
    const bool opened = links::OpenConnection(&port_, {ActiveInterface(*this), name, baud}, places_, &why);
    state_.comLink = &port_->link();
    // The window says nothing of a port that did not open; a trace tells why (a driver that
    // refused the speed, say).
    if (!opened && ctx_.observer && why.error.failed())
        ctx_.observer->onLinkNote(std::chrono::system_clock::now(), "serial port not opened: " + why.error.text());
    return opened;
}

void TForm1::btConnectClick() {
    const Interface* i = ActiveInterface(*this);
    if (i && i->device == Device::Port) {
        if (!state_.has(ComLinkOpen) && OpenComPort()) {
            state_.set(ComLinkOpen);
            memoInfo.append(texts::Text(texts::Msg::LogPortOpened));
            ConnectDevice();
            Timer1.setEnabled(true);
            btConnect.setText(texts::Text(texts::Msg::ButtonDisconnect));
        } else if (state_.has(ComLinkOpen)) {
            state_.clear(ComLinkOpen);
            port_->close();
            btConnect.setText(texts::Text(texts::Msg::ButtonConnect));
        }
        return;
    }

    if (!state_.has(FtdiLinkOpen)) {
        ConnectDevice();
        Timer1.setEnabled(true);
        return;
    }
    if (!converter_->alive()) return;
    if (!converter_->close()) return;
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
    if (i && i->device == Device::Port) {
        memoInfo.append(texts::Text(texts::Msg::LogReadingSettings));
        InitialRequest(CmdReadInfo);
        const bool read = InitialRequest(CmdReadSettings) == Route::Settings;
        memoInfo.append(SettingsReadLineJoined(read, FormatTime(env_.clock.now())));
        InitialRequest(CmdReadCounters);
        return;
    }

    // The log follows the open step by step: connected once the converter opened, its serial
    // number once it passed the liveness test; its settings come after both.
    struct Steps : links::OpenSteps {
        explicit Steps(TForm1& form) : f(form) {}
        void opened() override {
            f.memoInfo.clear();
            f.memoInfo.append(texts::Text(texts::Msg::LogCounterConnected));
            f.btConnect.setText(texts::Text(texts::Msg::ButtonDisconnect));
            f.state_.set(FtdiLinkOpen);
            reached = true;
        }
        void identified(const std::string& serial) override {
            f.memoInfo.append(texts::Text(texts::Msg::LogCounterSerialNumber, {serial}));
        }
        TForm1& f;
        bool reached = false;
    } steps(*this);
    bool ready = false;
    if (i) {
        if (ctx_.beforeLinkWait) ctx_.beforeLinkWait();
        // No speed item chosen leaves the adapter's speed as it is.
        const links::LinkChoice choice{i, {}, SpeedOfIndex(cbBaudRateConnect.itemIndex())};
        ready = links::OpenConnection(&converter_, choice, places_, nullptr, &steps);
        state_.ftdiLink = &converter_->link();
    }
    if (!steps.reached) {
        // Also with no interface selected: there is nothing to open then.
        memoInfo.clear();
        memoInfo.append(texts::Text(texts::Msg::LogCounterNotConnected));
        return;
    }
    // A converter that failed its liveness test at once stays marked open, unset and unasked.
    if (!ready) return;

    memoInfo.append(texts::Text(texts::Msg::LogReadingSettings));
    InitialRequest(CmdReadInfo);
    const bool read = InitialRequest(CmdReadSettings) == Route::Settings;
    memoInfo.append(i->framing == Framing::Direct ? SettingsReadLine(read)
                                                 : SettingsReadLineAt(read, FormatTime(env_.clock.now())));
    InitialRequest(CmdReadCounters);
}

void TForm1::cbInterfaceChange() {
    if (state_.has(FtdiLinkOpen)) {
        converter_->close();
        state_.clear(FtdiLinkOpen);
    }
    ShowConnectionControls(InterfaceKind(*this));
}

void TForm1::Timer1Timer() {
    const Interface* i = ActiveInterface(*this);
    if (!i) return;
    const bool open = i->device == Device::Port ? state_.has(ComLinkOpen) : state_.has(FtdiLinkOpen);
    if (!open) return;
    PollPhase = !PollPhase;
    if (!state_.has(ExchangeIdle)) return;
    // Polls keep the address byte of the last frame in the buffer.
    BuildRequest(state_.frame(i->framing), PollPhase ? CmdReadCounters : CmdReadInfo);
    const Route route = Exchange(ctx_);
    if (PollPhase) acceptance_.countersPolled(route == Route::CounterReport);
}

void TForm1::WMDeviceChange() {
    if (state_.has(DeviceCheckBusy) || !state_.has(FtdiLinkOpen)) return;
    state_.set(DeviceCheckBusy);
    if (!converter_->alive()) {
        state_.clear(FtdiLinkOpen);
        memoInfo.append(texts::Text(texts::Msg::LogCounterDisconnected));
        btConnect.setText(texts::Text(texts::Msg::ButtonConnect));
    }
    state_.clear(DeviceCheckBusy);
}

bool TForm1::CloseForNewSpeed() {
    // ConnectDevice opens a converter again; a port it does not open, so the user reconnects.
    return state_.has(FtdiLinkOpen) && converter_->close();
}

}  // namespace ui
