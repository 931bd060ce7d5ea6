// Ports on POSIX systems are device nodes: named under the device root, told apart by their
// device numbers, refused by their modes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "links/System.h"

namespace links::sys {

std::string NamedPortPath(const std::string& name, const std::string& devRoot, SysError* error) {
    std::string path = ComPortPath(name, devRoot);
    if (path.empty() && error) *error = Failure("open " + name.substr(0, 64), SysFailure::Other, "name too long");
    return path;
}

uint64_t PortIdentity(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_rdev) + 1 : 0;
}

std::string ShownPortPath(const std::string& name, const std::string& devRoot) { return ComPortPath(name, devRoot); }

std::string MessagePortName(const std::string& path) { return path; }

bool PortThere(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool MayOpen(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0 || errno != EACCES; }

}  // namespace links::sys
