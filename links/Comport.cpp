// Placeholder until the termios link lands.
#include "Comport.h"

namespace links {

PortSources PortSources::FromEnvironment() { return {}; }
std::vector<std::string> EnumerateComPorts(const PortSources&) { return {}; }
std::string ComPortPath(const std::string& name, const std::string& devRoot) {
    if (!name.empty() && name[0] == '/') return name;
    return devRoot + "/" + name;
}
ComPort::~ComPort() { CloseHandle(); }
bool ComPort::Open(const std::string&, int) { return false; }
void ComPort::CloseHandle() {}
void ComPort::Write(const uint8_t*, size_t) {}
size_t ComPort::Read(uint8_t*, size_t) { return 0; }
bool ComPort::Close() { return false; }

}  // namespace links
