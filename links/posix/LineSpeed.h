// Line speed of a tty as any whole number of bit/s. POSIX termios knows only its table of
// speeds, so each system's folder gives its own call (Linux: termios2 in links/linux/, kept
// apart because the kernel's termios2 header cannot share a translation unit with <termios.h>).
#pragma once

#include <cstdint>

namespace links::sys {

// Sets input and output speed. Every rate goes through BOTHER; the kernel maps a standard one
// back onto its table entry. false, with errno set, when the driver refuses (or the fd is no
// tty); 0 is refused, as B0 would hang up the line.
bool SetLineSpeed(int fd, uint32_t baud);

// The output speed the tty reports, 0 when it cannot be read.
uint32_t GetLineSpeed(int fd);

}  // namespace links::sys
