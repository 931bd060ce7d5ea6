// What each system's folder (links/linux/, links/windows/; links/posix/ for what every POSIX
// system shares) gives the portable code of links/. Not for users of the links.
#pragma once

#include <string>
#include <vector>

#include "links/ComPort.h"

namespace links::sys {

// The system's own serial ports, by the names the user sees, in the order they are shown.
std::vector<std::string> ListSystemPorts(const PortSources& sources);

// The path that opens a listed port name; empty when the name cannot be one (ComPortPath).
std::string DevicePath(const std::string& name, const std::string& devRoot);

}  // namespace links::sys
