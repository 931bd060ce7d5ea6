// Rows for a spreadsheet: the report's rule, one for every output of the tool.
#pragma once

#include "report/Csv.h"

namespace cli {

using report::CsvRow;

}  // namespace cli
