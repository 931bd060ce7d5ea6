// The acceptance report for scripts: one JSON object per door, one for the vehicle, and the
// whole report as one document for a file. Keys are stable English names in snake_case; shares
// are fractions (0.05 is 5 %).
#pragma once

#include <string>
#include <vector>

#include "report/DoorRecord.h"

namespace report {

// One line: door, address, serial, passes, in and out (asked, counted, wrong_way, error, ...),
// unbalanced_error, upper_bound_95, accepted, reason (the first) and reasons when not
// accepted, with the identity, settings, approved-file comparison, interface and port,
// vehicle, fitter, time and program version.
std::string DoorJson(const DoorRecord& record);

// One line for the vehicle: its name, how many doors, which were accepted, not accepted, not
// finished, and whether the vehicle is accepted (every door is).
std::string VehicleJson(const std::vector<DoorRecord>& records);

// The report file: {"vehicle": <as VehicleJson>, "doors": [<as DoorJson>...]}, indented.
std::string JsonDocument(const std::vector<DoorRecord>& records);

}  // namespace report
