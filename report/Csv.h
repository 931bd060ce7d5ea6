// Rows for a spreadsheet: comma-separated, a cell quoted when it holds a comma, a quote or a
// line break (RFC 4180), lines ended with CR LF as spreadsheets expect.
#pragma once

#include <string>
#include <vector>

namespace report {

std::string CsvRow(const std::vector<std::string>& cells);

}  // namespace report
