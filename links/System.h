// What each system's folder (links/linux/, links/windows/; links/posix/ for what every POSIX
// system shares) gives the portable code of links/. Not for users of the links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "links/ComPort.h"
#include "links/FtdiDriver.h"

namespace links::sys {

// The system's own serial ports, by the names the user sees, in the order they are shown.
std::vector<std::string> ListSystemPorts(const PortSources& sources);

// The path that opens a listed port name; empty when the name cannot be one (ComPortPath).
std::string DevicePath(const std::string& name, const std::string& devRoot);

// The USB-serial converters the system serves as serial ports, with the description and serial
// number each reports on its bus; location is the port's name (DevicePath opens it). *error,
// when given, says why the system could not list them.
std::vector<FtdiDriver::DeviceEntry> ListConverters(const PortSources& sources, SysError* error);

// Whether the system still lists the converter at that location as attached; where it keeps no
// such list, the open port's own check (SerialDevice::checkAttached) tells alone.
SysError CheckConverterListed(const std::string& location, const PortSources& sources);

// The device path of a port as the user named it; empty, with *error, when it can be none
// (a name too long for a path; no name at all where the system would try a bare prefix).
std::string NamedPortPath(const std::string& name, const std::string& devRoot, SysError* error);

// Something that tells this port's device apart from another that takes its name later (an
// adapter unplugged and another plugged in); 0 while nothing is there, and always 0 where the
// system names ports rather than devices (the handle held tells there).
uint64_t PortIdentity(const std::string& path);

// The path a listing shows beside a port's name.
std::string ShownPortPath(const std::string& name, const std::string& devRoot);

// The port as messages name it: the device path on POSIX systems; on Windows the COM name the
// user knows, without the device namespace's \\.\ in front.
std::string MessagePortName(const std::string& path);

// Whether a port a listing names is there to be opened (an extra port may name a pty not made
// yet, or a typo); where the system lists only ports that are there, always.
bool PortThere(const std::string& path);

// Whether the system would let this user open the device for reading and writing; a node that
// is not there is no matter of permission.
bool MayOpen(const std::string& path);

}  // namespace links::sys
