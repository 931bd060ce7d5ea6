// What a counter report's status byte says about the beam, as codes; each face puts them in
// words. The window shows them in its fault box; other faces print them.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/Frames.h"

namespace proto {

enum class Diagnosis {
    NotAimed,         // no beam, no cause flagged: receiver and transmitter do not face each other
    TxNotConnected,   // no beam, the transmitter is not connected
    TxPinsShorted,    // no beam, the transmitter's pins are shorted
    TxShortToGround,  // no beam, the transmitter is shorted to ground
    NormalUsb,        // the beam is fine, in the USB firmware's words (no full stop)
    NormalRs485,      // the beam is fine, in the RS485 firmware's words (with a full stop)
    PowerLoss,        // the counter recorded a loss of its supply
};

// The lines the fault box holds after a report with this status, in order. The USB and RS485
// firmware differ in one full stop and in reporting a power loss while the beam is down.
std::vector<Diagnosis> DiagnosisOf(uint8_t status, Framing framing);

// A line's code for scripts ("tx_not_connected"); it never changes with the language.
const char* DiagnosisCode(Diagnosis d);

}  // namespace proto
