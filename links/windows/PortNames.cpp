// Ports on Windows are names in the system's namespace (COM3), not devices.
#include "links/System.h"

namespace links::sys {

std::string NamedPortPath(const std::string& name, const std::string&, SysError* error) {
    if (name.empty()) {
        if (error) *error = Failure("open", SysFailure::NotFound, "no port named");
        return {};
    }
    return ComPortPath(name);
}

// Windows names a port, not a device: an adapter plugged in again takes the same COM name, and
// a name can come and go from the system's namespace while its device stays. The handle held is
// what tells (ComPort::StillAttached): an unplugged adapter's port refuses it.
uint64_t PortIdentity(const std::string&) { return 0; }

// A listing shows the name as the user types it.
std::string ShownPortPath(const std::string& name, const std::string&) { return name; }

// Windows refuses a port only while another program holds it, which a listing cannot tell.
bool MayOpen(const std::string&) { return true; }

}  // namespace links::sys
