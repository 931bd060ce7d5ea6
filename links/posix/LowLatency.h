// The serial driver's low-latency switch: a USB-serial converter then hands received bytes over
// at once instead of holding them for its latency timer (16 ms on Linux's ftdi_sio). No POSIX
// call has it: each system's folder defines it (Linux: ASYNC_LOW_LATENCY in links/linux/).
#pragma once

#include <optional>

namespace links::sys {

// Sets the switch on an open tty; the state it had before, or nothing when the driver has no
// such switch (a pty, a plain UART without it) or refused.
std::optional<bool> SetLowLatency(int fd, bool on);

}  // namespace links::sys
