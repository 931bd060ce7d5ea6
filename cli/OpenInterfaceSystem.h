// What pp_ctl's connections need from each system's half (cli/linux/, cli/windows/): where a
// named port is, whether it is still there, the converter driver, the listings, and how ports
// are named there.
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
// The port as messages name it: the path on Linux; on Windows the COM name the user knows,
// without the device namespace's \\.\ in front.
std::string SerialPortShown(const std::string& path);
// Something that tells this port's device apart from another that takes its name later
// (an adapter unplugged and another plugged in); 0 while nothing is there, and always 0 where
// the system names ports rather than devices (the handle held tells there).
uint64_t SerialPortIdentity(const std::string& path);
// The converter driver of this system.
std::unique_ptr<links::FtdiDriver> MakeConverterDriver();
// When no converter was found: what about the driver itself the user must know and do (the
// maker's library missing, say); empty when there is nothing to add.
std::string ConverterDriverAdvice(const links::FtdiDriver& driver);
// Port names as this system's users know them, for the help and the messages.
struct ExamplePorts {
    const char* first;   // ttyUSB0, COM3
    const char* second;  // another port of the same kind
    const char* listed;  // the kinds `pp_ctl ports` shows, for "--port NAME"
    const char* any;     // every way of naming one, for a message
};
ExamplePorts PortExamples();
// The serial ports and the converters as the system lists them.
std::vector<SerialPortEntry> SerialPorts();
std::vector<ConverterEntry> Converters();

}  // namespace cli::sys
