// Low latency for the length of a scan: a USB-serial converter's driver is asked to pass short
// answers on at once rather than after its latency timer, and the setting it had is put back
// when the guard goes. Where the driver has no such setting (a pty, a plain serial port, a
// simulated converter) the guard does nothing.
#pragma once

#include <optional>

#include "links/ComPort.h"
#include "links/FtdiLink.h"

namespace links {

class LowLatency {
public:
    explicit LowLatency(ComPort& port);
    explicit LowLatency(FtdiLink& link);
    ~LowLatency();
    LowLatency(const LowLatency&) = delete;
    LowLatency& operator=(const LowLatency&) = delete;

    // The driver took the setting.
    bool engaged() const { return was_.has_value(); }

private:
    ComPort* port_ = nullptr;
    FtdiLink* link_ = nullptr;
    std::optional<bool> was_;  // the setting before; none when the driver has none
};

}  // namespace links
