// The port listing and the converters by their USB product strings, both from the kernel's tty
// class.
#include "Sysfs.h"

#include <strings.h>

#include <algorithm>
#include <fstream>

#include "links/System.h"

namespace links::sys {

namespace {

// sysfs attributes are short; anything longer is not a product or serial string.
constexpr std::streamsize kMaxAttribute = 256;

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;  // a fixed order also for names differing only in case
}

}  // namespace

bool TtyHasDevice(const fs::path& ttyEntry) {
    std::error_code ec;
    return fs::exists(ttyEntry / "device", ec);
}

bool IsEmptyUartSlot(const fs::path& ttyEntry) {
    std::ifstream in(ttyEntry / "type");
    int type = -1;
    return in && (in >> type) && type == 0;
}

bool UsbDeviceDir(const fs::path& ttyEntry, fs::path* usbDir) {
    std::error_code ec;
    const fs::path port = fs::canonical(ttyEntry / "device", ec);
    if (ec) return false;
    const fs::path device = port.parent_path().parent_path();
    if (device.empty() || !fs::is_directory(device, ec)) return false;
    *usbDir = device;
    return true;
}

bool ReadAttribute(const fs::path& file, std::string* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string s(static_cast<size_t>(kMaxAttribute), '\0');
    in.read(s.data(), kMaxAttribute);
    s.resize(static_cast<size_t>(in.gcount()));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    *out = std::move(s);
    return true;
}

std::vector<std::string> ListSystemPorts(const PortSources& sources) {
    std::vector<std::string> ports;
    std::error_code ec;
    for (fs::directory_iterator it(TtyClassDir(sources.sysRoot), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ComPortPath(name, sources.devRoot).empty()) continue;
        if (!TtyHasDevice(it->path()) || IsEmptyUartSlot(it->path())) continue;
        ports.push_back(name);
    }
    std::sort(ports.begin(), ports.end(), LessIgnoringCase);
    return ports;
}

std::vector<FtdiDriver::DeviceEntry> ListConverters(const PortSources& sources, SysError*) {
    // The converters the kernel's USB-serial driver serves are its ttyUSB devices.
    std::vector<FtdiDriver::DeviceEntry> out;
    std::error_code ec;
    for (fs::directory_iterator it(TtyClassDir(sources.sysRoot), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyUSB", 0) != 0) continue;
        fs::path usbDir;
        FtdiDriver::DeviceEntry e{name, {}, {}};
        if (!UsbDeviceDir(it->path(), &usbDir) || !ReadAttribute(usbDir / "product", &e.description)) continue;
        ReadAttribute(usbDir / "serial", &e.serialNumber);
        out.push_back(std::move(e));
    }
    // The same converter comes first every time.
    std::sort(out.begin(), out.end(), [](const FtdiDriver::DeviceEntry& a, const FtdiDriver::DeviceEntry& b) {
        return a.location < b.location;
    });
    return out;
}

SysError CheckConverterListed(const std::string& location, const PortSources& sources) {
    // An unplugged converter's tty loses the device behind it.
    if (!TtyHasDevice(TtyClassDir(sources.sysRoot) / location))
        return Failure("converter " + location, SysFailure::NotFound, "removed");
    return {};
}

}  // namespace links::sys
