// The converters' virtual COM ports, as the system's device manager (SetupAPI) lists them with
// the description each converter reports on its bus.
#pragma once

#include <string>
#include <vector>

#include "links/SysError.h"

namespace links {

// A converter's virtual COM port as the system's device manager knows it.
struct ConverterPort {
    std::string port;         // COM7
    std::string description;  // what the converter reports on the bus: "FT232R USB UART"
    std::string serial;       // the USB serial number; empty when it has none
};

// Every present COM port whose device reports a description on its bus (USB-serial
// converters), in the order the device manager gives them.
std::vector<ConverterPort> ListConverterPorts(SysError* error = nullptr);

}  // namespace links
