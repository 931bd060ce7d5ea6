// The acceptance report a person prints: one self-contained HTML page per vehicle (styles
// inline, no scripts, nothing fetched), laid out for one A4 sheet, in a language of the
// catalogues. Every text that came from outside the program (names typed by a person, the
// counter's firmware bytes, file names) is escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/DoorRecord.h"

namespace report {

std::string VehicleHtml(const std::vector<DoorRecord>& records, std::string_view language);

// Text made safe to stand in an HTML element or a quoted attribute: & < > " ' escaped, control
// characters and bytes that are not UTF-8 replaced by U+FFFD.
std::string HtmlText(std::string_view text);

}  // namespace report
