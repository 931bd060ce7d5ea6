// What a counter report's status byte says about the beam, in the window's own words. The
// window shows these lines in its fault box; other faces print them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Frames.h"

namespace proto {

// The lines the fault box holds after a report with this status, in order. The USB and RS485
// firmware differ in one full stop and in reporting a power loss while the beam is down.
std::vector<std::string> DiagnosisLines(uint8_t status, Framing framing);

}  // namespace proto
