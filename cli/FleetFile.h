// The fleet file: a CSV table of doors, one a row, under a header that names the columns
// vehicle, door, port and address, and optionally iface and baud, in any order. Every row is
// checked as the command line checks one counter's options, before anything is opened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace cli {

struct FleetDoor {
    size_t line = 0;  // where its row starts in the file
    std::string vehicle, door;
    std::string port;  // as the file gives it; empty on a converter's interface
    Target target;     // one address, the port, the speed
    bool baudGiven = false;  // the row named a speed (a scan tries the known speeds otherwise)
};

// The doors of the file's text, in its order. Throws UsageError naming the line and what is
// wrong with it; the file is taken whole or not at all.
std::vector<FleetDoor> ParseFleet(const std::string& text);

// The doors of the named file; UsageError as ParseFleet, or when it cannot be read, naming the
// file.
std::vector<FleetDoor> ReadFleet(const std::string& name);

// Which doors share a line: the same port (however it is written: pts/3 and /dev/pts/3 are one),
// or the converter. The same key for the same bus.
std::string BusKey(const FleetDoor& door);

}  // namespace cli
