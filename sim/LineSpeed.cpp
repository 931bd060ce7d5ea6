// Only the kernel's own termios here: <asm/termbits.h> and <termios.h> define the same names,
// and only termios2 reports a speed outside the standard table as the number it is.
#include "LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

uint32_t LineSpeed(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
}

}  // namespace sim
