/*
 * Turns a report's status bits into the ordered diagnosis lines that the faces show, and maps each
 * line to a fixed code for scripts. The link bit decides between a beam fault and the normal line,
 * and the framing decides the wording and when a power loss is reported.
 */
#include "Diagnosis.h"

namespace proto {

std::vector<Diagnosis> DiagnosisOf(uint8_t status, Framing framing) {
    const bool usb = framing == Framing::Direct;
    std::vector<Diagnosis> lines;
    if (status & StatusNoLink) {
        // When several causes are flagged, the last one named here is the one shown.
        Diagnosis cause = Diagnosis::NotAimed;
        // When several bits are set, the first one tested wins: short to ground, then shorted
        // pins, then not connected, and NotAimed when none is set.
        if (status & StatusTxShortToGround)
            cause = Diagnosis::TxShortToGround;
        else if (status & StatusTxPinsShorted)
            cause = Diagnosis::TxPinsShorted;
        else if (status & StatusTxNotConnected)
            cause = Diagnosis::TxNotConnected;
        lines.push_back(cause);
        // While the link is down, only USB framing adds the power-loss line.
        if (usb && (status & StatusPowerLoss)) lines.push_back(Diagnosis::PowerLoss);
        return lines;
    }
    lines.push_back(usb ? Diagnosis::NormalUsb : Diagnosis::NormalRs485);
    if (status & StatusPowerLoss) lines.push_back(Diagnosis::PowerLoss);
    return lines;
}

const char* DiagnosisCode(Diagnosis d) {
    switch (d) {
        case Diagnosis::NotAimed: return "not_aimed";
        case Diagnosis::TxNotConnected: return "tx_not_connected";
        case Diagnosis::TxPinsShorted: return "tx_pins_shorted";
        case Diagnosis::TxShortToGround: return "tx_short_to_ground";
        // The USB and RS485 variants differ only in wording, so scripts see the same "normal" code
        // for both.
        case Diagnosis::NormalUsb: return "normal";
        case Diagnosis::NormalRs485: return "normal";
        case Diagnosis::PowerLoss: return "power_loss";
    }
    return "unknown";
}

}  // namespace proto
