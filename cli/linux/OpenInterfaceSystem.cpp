// pp_ctl's connections on Linux. PP_SYSFS_ROOT and PP_DEV_ROOT move the places where ports and
// converters are looked for (a fake tree in the tests); unset, they are /sys and /dev.
#include "cli/OpenInterfaceSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "links/ComPort.h"
#include "links/FtdiDriver.h"
#include "texts/Texts.h"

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
// Whether this user may open the device for reading and writing; a node that is not there is
// no matter of permission.
bool Permitted(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0 || errno != EACCES; }
}  // namespace

std::string SerialPortPath(const std::string& port, std::string* error) {
    std::string path = links::ComPortPath(port, DevRoot());
    if (path.empty()) *error = texts::Text(texts::Msg::OpenPortNameTooLong);
    return path;
}

std::string SerialPortShown(const std::string& path) { return path; }

uint64_t SerialPortIdentity(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_rdev) + 1 : 0;
}

ExamplePorts PortExamples() { return {"ttyUSB0", "ttyUSB1", "ttyUSB0, pts/3", "ttyUSB0, pts/3 or /dev/ttyS0"}; }

std::unique_ptr<links::FtdiDriver> MakeConverterDriver() { return links::MakeFtdiDriver(ConverterSources()); }

// The kernel's own driver serves every converter: nothing to install.
std::string ConverterDriverAdvice(const links::FtdiDriver&) { return {}; }

std::vector<SerialPortEntry> SerialPorts() {
    links::PortSources sources = links::PortSources::FromEnvironment();
    sources.sysRoot = SysRoot();
    sources.devRoot = DevRoot();
    std::vector<SerialPortEntry> out;
    for (const std::string& name : links::EnumerateComPorts(sources)) {
        const std::string path = links::ComPortPath(name, sources.devRoot);
        // PP_EXTRA_PORTS may name a port that is not there (a pty not made yet, a typo): a
        // list of what could be opened leaves it out.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        out.push_back({name, path, Permitted(path)});
    }
    return out;
}

std::vector<ConverterEntry> Converters() {
    std::vector<ConverterEntry> out;
    for (const links::FtdiDriver::DeviceEntry& d : links::MakeFtdiDriver(ConverterSources())->ListDevices()) {
        ConverterEntry e{d.location, d.description, d.serialNumber};
        e.permitted = Permitted(DevRoot() + "/" + d.location);
        out.push_back(e);
    }
    return out;
}

}  // namespace cli::sys
