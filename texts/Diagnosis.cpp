/*
 * Turns the core's diagnosis values into text of the current language. DiagnosisText maps each
 * value to its message through Text, and DiagnosisLines does so for every diagnosis that
 * DiagnosisOf finds in a report's status byte, in the order it returns them.
 */
#include "Diagnosis.h"

#include "texts/Texts.h"

namespace texts {

const std::string& DiagnosisText(proto::Diagnosis d) {
    switch (d) {
        case proto::Diagnosis::NotAimed: return Text(Msg::DiagnosisNotAimed);
        case proto::Diagnosis::TxNotConnected: return Text(Msg::DiagnosisTxNotConnected);
        case proto::Diagnosis::TxPinsShorted: return Text(Msg::DiagnosisTxPinsShorted);
        case proto::Diagnosis::TxShortToGround: return Text(Msg::DiagnosisTxShortToGround);
        case proto::Diagnosis::NormalUsb: return Text(Msg::DiagnosisNormalUsb);
        case proto::Diagnosis::NormalRs485: return Text(Msg::DiagnosisNormalRs485);
        case proto::Diagnosis::PowerLoss: return Text(Msg::DiagnosisPowerLoss);
    }
    // Reached when the value matches none of the cases above; such a value reads as the NotAimed
    // text.
    return Text(Msg::DiagnosisNotAimed);
}

std::vector<std::string> DiagnosisLines(uint8_t status, proto::Framing framing) {
    std::vector<std::string> lines;
    for (proto::Diagnosis d : proto::DiagnosisOf(status, framing)) lines.push_back(DiagnosisText(d));
    return lines;
}

}  // namespace texts
