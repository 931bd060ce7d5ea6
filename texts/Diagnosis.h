// The core's fault diagnosis in words of the current language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Diagnosis.h"

namespace texts {

const std::string& DiagnosisText(proto::Diagnosis d);

// The fault box's lines for a report's status, in words.
std::vector<std::string> DiagnosisLines(uint8_t status, proto::Framing framing);

}  // namespace texts
