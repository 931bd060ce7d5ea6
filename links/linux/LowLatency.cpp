/*
 * Reads the tty's serial_struct with TIOCGSERIAL, changes ASYNC_LOW_LATENCY only when it differs,
 * and reports the flag's earlier state.
 */
#include "links/posix/LowLatency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace links::sys {

std::optional<bool> SetLowLatency(int fd, bool on) {
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return std::nullopt;
    const bool was = (info.flags & ASYNC_LOW_LATENCY) != 0;
    // Already as asked, so TIOCSSERIAL is never called.
    if (was == on) return was;
    info.flags = on ? (info.flags | ASYNC_LOW_LATENCY) : (info.flags & ~ASYNC_LOW_LATENCY);
    if (::ioctl(fd, TIOCSSERIAL, &info) != 0) return std::nullopt;
    return was;
}

}  // namespace links::sys
