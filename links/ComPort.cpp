// The serial port link's portable half: the extra ports, the device paths and the time-out
// arithmetic. The system's half opens, moves bytes and lists the system's own ports.
#include "ComPort.h"

#include <cstdlib>
#include <filesystem>

#include "links/System.h"

namespace links {

namespace {
// Longest device path we accept; PATH_MAX less the terminator.
constexpr size_t kMaxPath = 4095;
}  // namespace

// An unset PP_EXTRA_PORTS leaves extraPorts empty, and EnumerateComPorts then adds no extra ports.
PortSources PortSources::FromEnvironment() {
    PortSources s;
    if (const char* extra = std::getenv("PP_EXTRA_PORTS")) s.extraPorts = extra;
    return s;
}

// The system's half lists its own ports first; the counter's link, the extra ports and the remote
// ports follow, in that order.
std::vector<std::string> EnumerateComPorts(const PortSources& sources) {
    std::vector<std::string> ports = sys::ListSystemPorts(sources);
    // The counter's own converter under the stable name the installed udev rule gives it.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(sources.devRoot) / kCounterLink, ec)) ports.push_back(kCounterLink);

    const std::string devPrefix = sources.devRoot + "/";
    size_t from = 0;
    const std::string& extra = sources.extraPorts;
    // The "<=" lets the piece after the last colon be taken. For example, "ttyUSB0::/dev/pts/3"
    // yields "ttyUSB0", then an empty piece that is skipped, then "pts/3".
    while (from <= extra.size()) {
        size_t to = extra.find(':', from);
        if (to == std::string::npos) to = extra.size();
        std::string path = extra.substr(from, to - from);
        from = to + 1;
        if (path.empty() || path.size() > kMaxPath) continue;
        // The strict ">" keeps a bare "/dev/" whole rather than stripping it to an empty name.
        if (path.size() > devPrefix.size() && path.compare(0, devPrefix.size(), devPrefix) == 0)
            path.erase(0, devPrefix.size());
        // An empty device path means the name is too long to open, so it is left out of the list.
        if (ComPortPath(path, sources.devRoot).empty()) continue;
        ports.push_back(path);
    }
    ports.insert(ports.end(), sources.remotePorts.begin(), sources.remotePorts.end());
    return ports;
}

std::string ComPortPath(const std::string& name, const std::string& devRoot) { return sys::DevicePath(name, devRoot); }

bool ComPort::Open(const std::string& devicePath, int baud) {
    CloseHandle();
    // Every Open restores the 20 ms time-outs, which undoes any SetTimeouts made before it.
    timeouts_ = {20, 20, 20, 20, 20};
    lastError_ = {};
    if (devicePath.empty()) {
        lastError_ = Failure("open", SysFailure::NotFound, "no port named");
        return false;
    }
    return openSystem(devicePath, baud);
}

bool ComPort::Close() {
    if (!IsOpen()) return false;
    CloseHandle();
    return true;
}

void ComPort::Write(const uint8_t* data, size_t n) {
    if (!IsOpen() || n == 0) return;
    // The bound is computed in long long, so the multiplier times n does not wrap. With the
    // defaults and n = 10, the bound is 20 * 10 + 20 = 220 ms.
    const auto limit = static_cast<long long>(timeouts_.WriteTotalTimeoutMultiplier) * static_cast<long long>(n) +
                       timeouts_.WriteTotalTimeoutConstant;
    writeSystem(data, n, std::chrono::milliseconds(limit));
}

size_t ComPort::Read(uint8_t* data, size_t n) {
    if (!IsOpen() || n == 0) return 0;
    const auto limit = static_cast<long long>(timeouts_.ReadTotalTimeoutMultiplier) * static_cast<long long>(n) +
                       timeouts_.ReadTotalTimeoutConstant;
    // The interval goes separately, so a pause between bytes can end the read before the total
    // bound.
    return readSystem(data, n, std::chrono::milliseconds(limit), std::chrono::milliseconds(timeouts_.ReadIntervalTimeout));
}

std::vector<uint8_t> ComPort::DiscardInput() {
    if (!IsOpen()) return {};
    return discardSystem();
}

}  // namespace links
