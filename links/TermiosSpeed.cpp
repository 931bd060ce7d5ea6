// Only the kernel's own termios here: <asm/termbits.h> and <termios.h> define the same names.
#include "TermiosSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace links {

bool SetLineSpeed(int fd, uint32_t baud) {
    if (baud == 0) return false;  // B0 would hang up the line
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    // BOTHER takes any rate; the kernel maps a standard one back onto its table entry.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

uint32_t GetLineSpeed(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
}

}  // namespace links
