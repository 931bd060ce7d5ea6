// The low-latency guard a connection hands out (Connection::holdLowLatency), the same for a
// port and a converter: the driver's setting while it lives, whether the driver took it.
#pragma once

#include "links/Connection.h"
#include "links/LowLatency.h"

namespace links {

struct HeldLowLatency : Connection::Held {
    // device: a ComPort or an FtdiLink, as LowLatency takes them.
    template <class Device>
    explicit HeldLowLatency(Device& device) : guard(device) {
        engaged = guard.engaged();
    }
    LowLatency guard;
};

}  // namespace links
