// What could be opened: the serial ports and the converters attached now, for a face to list.
#pragma once

#include <string>
#include <vector>

#include "links/ComPort.h"
#include "links/Interfaces.h"

namespace links {

struct SerialPortEntry {
    std::string name;  // as the user names it to open it
    std::string path;
    bool permitted = true;  // false when the system would refuse this user to open it
};

struct ConverterEntry {
    std::string device;   // ttyUSB0, COM7
    std::string product;  // the description the converter reports, which the interfaces look for
    std::string serial;
    const Interface* serves = nullptr;  // the first interface that would take it
    bool permitted = true;
};

std::vector<SerialPortEntry> ListSerialPorts(const PortSources& sources);
std::vector<ConverterEntry> ListConverters(const PortSources& sources);

}  // namespace links
