// pp_ctl's connections on Windows: COM ports by the names Windows lists, converters through
// ftd2xx.dll or their COM port.
#include "cli/OpenInterfaceSystem.h"

#include <cstring>

#include "links/ComPort.h"
#include "links/windows/ConverterPorts.h"
#include "links/windows/FtdiWindows.h"
#include "links/FtdiDriver.h"
#include "links/windows/Win32.h"
#include "texts/Texts.h"

namespace cli::sys {

std::string SerialPortPath(const std::string& port, std::string* error) {
    if (port.empty()) {
        *error = texts::Text(texts::Msg::OpenNoPortNamed);
        return {};
    }
    // "COM5:" is how DOS and the MODE command name the port; the device is COM5.
    std::string name = port;
    if (name.size() > 4 && name.back() == ':' && name.find(':') == name.size() - 1 && _strnicmp(name.c_str(), "COM", 3) == 0)
        name.pop_back();
    return links::ComPortPath(name);
}

std::string SerialPortShown(const std::string& path) {
    const std::string prefix = "\\\\.\\";
    return path.rfind(prefix, 0) == 0 && path.find('\\', prefix.size()) == std::string::npos ? path.substr(prefix.size()) : path;
}

// Windows names a port, not a device: an adapter plugged in again takes the same COM name, and a
// name can come and go from the system's namespace while its device stays. The handle held is
// what tells (ComPort::StillAttached): an unplugged adapter's port refuses it.
uint64_t SerialPortIdentity(const std::string&) { return 0; }

ExamplePorts PortExamples() { return {"COM3", "COM4", "COM3, COM12", "COM3, COM12 or \\\\.\\COM3"}; }

std::unique_ptr<links::FtdiDriver> MakeConverterDriver() { return links::MakeFtdiDriver(); }

std::string ConverterDriverAdvice(const links::FtdiDriver& driver) {
    const auto* windows = dynamic_cast<const links::WindowsFtdiDriver*>(&driver);
    if (!windows || windows->usesDriverLibrary()) return {};
    // Without the maker's library only converters whose COM port reports their description are
    // found; most are not, and "not found" alone sends people looking at the cable.
    const links::SysError& why = windows->libraryError();
    if (why.code == ERROR_MOD_NOT_FOUND || why.code == ERROR_FILE_NOT_FOUND || why.failure == links::SysFailure::NotFound)
        return texts::Text(texts::Msg::OpenDriverMissing);
    return texts::Text(texts::Msg::OpenDriverUnusable, {why.text()});
}

std::vector<SerialPortEntry> SerialPorts() {
    std::vector<SerialPortEntry> out;
    for (const std::string& name : links::EnumerateComPorts(links::PortSources::FromEnvironment()))
        out.push_back({name, name});
    return out;
}

// The converters' COM ports; with the maker's driver the same converters are reached by their
// description, so the listing serves either way.
std::vector<ConverterEntry> Converters() {
    std::vector<ConverterEntry> out;
    for (const links::ConverterPort& p : links::ListConverterPorts()) out.push_back({p.port, p.description, p.serial});
    return out;
}

}  // namespace cli::sys
