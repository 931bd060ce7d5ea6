// What pp_ctl's connections need from each system's half (cli/linux/, cli/windows/): where a
// named port is, whether it is still there, the converter driver, and the listings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/OpenInterface.h"
#include "links/FtdiDriver.h"

namespace cli::sys {

// The device path of a port as the user named it; empty, with *error, when it can be none.
std::string SerialPortPath(const std::string& port, std::string* error);
// Something that tells this port's device apart from another that takes its name later
// (an adapter unplugged and another plugged in); 0 while nothing is there.
uint64_t SerialPortIdentity(const std::string& path);
// The converter driver of this system.
std::unique_ptr<links::FtdiDriver> MakeConverterDriver();
// The serial ports and the converters as the system lists them.
std::vector<SerialPortEntry> SerialPorts();
std::vector<ConverterEntry> Converters();

}  // namespace cli::sys
