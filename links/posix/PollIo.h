// Reads and writes on a non-blocking descriptor that end on time, through poll(): what both
// the serial port and the USB-serial converter need, never a fixed sleep.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "links/SysError.h"

namespace links::sys {

using IoClock = std::chrono::steady_clock;

struct IoResult {
    size_t count = 0;     // bytes moved before it ended
    bool failed = false;  // the device failed or went away; a time-out is no failure
    int error = 0;        // errno of the failing call; 0 when the device hung up
};

// Until all n bytes are out or the deadline has passed.
IoResult WriteUntil(int fd, const uint8_t* data, size_t n, IoClock::time_point deadline);

// Until n bytes have arrived or the deadline has passed; with an interval, also when more
// than that passes between two bytes once the first has come.
IoResult ReadUntil(int fd, uint8_t* data, size_t n, IoClock::time_point deadline,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(0));

// Whether the descriptor still reaches its device, without waiting: nothing when it does, else
// why not (a device unplugged, or unplugged and back under the same name, leaves the
// descriptor hung up: NotFound). path names the device in the message.
SysError CheckAttached(int fd, const std::string& path);

// Why a transfer failed, for the link's last error: the errno, or a hang-up (NotFound).
SysError TransferError(std::string call, const IoResult& r);

}  // namespace links::sys
