// What the acceptance tab asks of the window: whether a counter is connected, one more read of
// its counters through the window's own exchange, and what the window read of it.
#include "links/Interfaces.h"
#include "protocol/Cp1251.h"
#include "protocol/Frames.h"
#include "ui/PP_Conf.h"

namespace ui {

using namespace proto;

bool TForm1::CounterConnected() const {
    const links::Interface* i = ActiveInterface(*this);
    if (!i) return false;
    return i->device == links::Device::Port ? state_.has(ComLinkOpen) : state_.has(FtdiLinkOpen);
}

bool TForm1::ReadCountersNow() {
    const links::Interface* i = ActiveInterface(*this);
    // One exchange at a time: never inside another.
    if (!i || !CounterConnected() || !state_.has(ExchangeIdle)) return false;
    // As a poll: the address byte of the last frame stays in the buffer.
    BuildRequest(state_.frame(i->framing), CmdReadCounters);
    return Exchange(ctx_) == Route::CounterReport;
}

AcceptanceIdentity TForm1::Identity() const {
    AcceptanceIdentity id;
    // Known once an identity answer came.
    id.serial = state_.reportsFrom;
    id.firmware = Cp1251ToUtf8(state_.deviceInfo.Firmware, sizeof state_.deviceInfo.Firmware);
    if (state_.settingsRead) id.settings = state_.deviceSettings;
    if (const links::Interface* i = ActiveInterface(*this)) {
        id.interfaceName = std::string(i->name);
        if (i->device == links::Device::Port) id.port = cbComPort.item(cbComPort.itemIndex());
        if (i->addressed) id.address = leAdrConnRS.text();
    }
    return id;
}

}  // namespace ui
