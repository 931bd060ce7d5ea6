// The line both contract suites test against: the far end of a port that a system's tests
// provide (a pty on Linux, a COM port mapped to a pty under wine).
//
// A bench gives:
//   std::string path();                      the device path the link opens
//   std::string missing();                   a device path where no port is
//   void send(const Bytes&);                 the far end of the line puts bytes on it
//   Bytes heard(size_t n, int waitMs);       what the far end received, up to n bytes
//   std::optional<LineSettings> settings();  the line as the far end sees it
//   void hangUp();                           the port goes away
//   static bool exclusive();                 whether the system keeps a port to one holder
// and may give:
//   using Port = ...;                        the link, when it is not links::ComPort
//   static bool setsSpeed();                 false where the link cannot set the line's speed
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/Timing.h"

namespace contract {

using Bytes = std::vector<uint8_t>;

struct LineSettings {
    unsigned speed = 0;
    unsigned dataBits = 0;
    bool parity = false;
    unsigned stopBits = 0;
    bool hardwareFlow = false;
    bool softwareFlow = false;
};

inline long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// Bounds are held from below exactly and from above with the shared room for a loaded machine
// and wine's scheduling (tests/support/Timing.h): the tight figures are bench/wine-timing's.
using testing_support::kSlack;
using testing_support::WaitUntil;

}  // namespace contract
