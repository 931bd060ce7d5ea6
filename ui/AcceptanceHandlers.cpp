// What the acceptance tab asks of the window: whether a counter is connected, one more read of
// its counters through the window's own exchange, and what the window read of it.
#include <cmath>

#include "links/Interfaces.h"
#include "protocol/Cp1251.h"
#include "protocol/Frames.h"
#include "ui/PP_Conf.h"

namespace ui {

using namespace proto;

namespace {
// The address typed for the connection, none unless it is a byte in decimal digits.
std::optional<uint8_t> AddressOf(const std::string& text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 255) return std::nullopt;
    return static_cast<uint8_t>(n);
}
}  // namespace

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

void TForm1::DescribeCounter(report::DoorRecord* record) const {
    // The identity once an identity answer came, the settings once a settings answer came.
    if (state_.reportsFrom) {
        report::Identity id;
        id.serial = state_.deviceInfo.SerialNumber;
        id.firmware = Cp1251ToUtf8(state_.deviceInfo.Firmware, sizeof state_.deviceInfo.Firmware);
        const double volts = state_.deviceInfo.SupplyVoltage;
        if (std::isfinite(volts) && volts >= 0 && volts < 100) id.supplyVoltage = volts;
        record->identity = id;
    }
    if (state_.settingsRead) record->settings = state_.deviceSettings;
    if (const links::Interface* i = ActiveInterface(*this)) {
        record->interfaceName = std::string(i->key);
        if (i->device == links::Device::Port) record->port = cbComPort.item(cbComPort.itemIndex());
        if (i->addressed) record->address = AddressOf(leAdrConnRS.text());
    }
}

}  // namespace ui
