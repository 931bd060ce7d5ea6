// Ports on Windows are names in the system's namespace (COM3), not devices.
#include <cstring>

#include "links/System.h"

namespace links::sys {

std::string NamedPortPath(const std::string& name, const std::string&, SysError* error) {
    if (name.empty()) {
        if (error) *error = Failure("open", SysFailure::NotFound, "no port named");
        return {};
    }
    // "COM5:" is how DOS and the MODE command name the port; the device is COM5.
    std::string port = name;
    if (port.size() > 4 && port.back() == ':' && port.find(':') == port.size() - 1 && _strnicmp(port.c_str(), "COM", 3) == 0)
        port.pop_back();
    return ComPortPath(port);
}

// Windows names a port, not a device: an adapter plugged in again takes the same COM name, and
// a name can come and go from the system's namespace while its device stays. The handle held is
// what tells (ComPort::StillAttached): an unplugged adapter's port refuses it.
uint64_t PortIdentity(const std::string&) { return 0; }

// A listing shows the name as the user types it.
std::string ShownPortPath(const std::string& name, const std::string&) { return name; }

std::string MessagePortName(const std::string& path) {
    const std::string prefix = "\\\\.\\";
    return path.rfind(prefix, 0) == 0 && path.find('\\', prefix.size()) == std::string::npos ? path.substr(prefix.size()) : path;
}

// The system's serial-port map lists the ports that are there; an extra port is opened as named.
bool PortThere(const std::string&) { return true; }

// Windows refuses a port only while another program holds it, which a listing cannot tell.
bool MayOpen(const std::string&) { return true; }

}  // namespace links::sys
