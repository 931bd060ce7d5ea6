// Line speed of a tty as any whole number of bit/s. Kept apart because the kernel's termios2
// header cannot share a translation unit with <termios.h>.
#pragma once

#include <cstdint>

namespace links {

// Sets input and output speed; standard rates go through the usual table, others through
// BOTHER. false when the driver refuses (or the fd is no tty).
bool SetLineSpeed(int fd, uint32_t baud);

// The output speed the tty reports, 0 when it cannot be read.
uint32_t GetLineSpeed(int fd);

}  // namespace links
