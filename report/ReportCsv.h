// The acceptance report as a line per door, which a depot appends to one file per fleet: the
// header once, when the file is new, then a line for every door tested. Columns are stable
// English names; shares are fractions with a point (0.0500), whatever the locale.
#pragma once

#include <string>

#include "report/DoorRecord.h"

namespace report {

std::string CsvHeader();
std::string DoorCsvLine(const DoorRecord& record);

}  // namespace report
