// The line speed a pty's client asked for, read through the master.
#pragma once

#include <cstdint>

namespace sim {

// Any whole number of bit/s, as the client set it; 0 when it cannot be read.
uint32_t LineSpeed(int fd);

}  // namespace sim
