// pp_ctl's connections on Linux. PP_SYSFS_ROOT and PP_DEV_ROOT move the places where ports and
// converters are looked for (a fake tree in the tests); unset, they are /sys and /dev.
#include "cli/OpenInterfaceSystem.h"

#include <sys/stat.h>

#include <cstdlib>

#include "links/ComPort.h"
#include "links/FtdiDriver.h"

namespace cli::sys {

namespace {
std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
std::string SysRoot() { return EnvOr("PP_SYSFS_ROOT", "/sys"); }
std::string DevRoot() { return EnvOr("PP_DEV_ROOT", "/dev"); }
links::PortSources ConverterSources() {
    links::PortSources sources;
    sources.sysRoot = SysRoot();
    sources.devRoot = DevRoot();
    return sources;
}
}  // namespace

std::string SerialPortPath(const std::string& port, std::string* error) {
    std::string path = links::ComPortPath(port, DevRoot());
    if (path.empty()) *error = "the port name is too long to be a device";
    return path;
}

uint64_t SerialPortIdentity(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_rdev) + 1 : 0;
}

std::unique_ptr<links::FtdiDriver> MakeConverterDriver() { return links::MakeFtdiDriver(ConverterSources()); }

std::vector<SerialPortEntry> SerialPorts() {
    links::PortSources sources = links::PortSources::FromEnvironment();
    sources.sysRoot = SysRoot();
    sources.devRoot = DevRoot();
    std::vector<SerialPortEntry> out;
    for (const std::string& name : links::EnumerateComPorts(sources))
        out.push_back({name, links::ComPortPath(name, sources.devRoot)});
    return out;
}

std::vector<ConverterEntry> Converters() {
    std::vector<ConverterEntry> out;
    for (const links::FtdiDriver::DeviceEntry& d : links::MakeFtdiDriver(ConverterSources())->ListDevices())
        out.push_back({d.location, d.description, d.serialNumber});
    return out;
}

}  // namespace cli::sys
