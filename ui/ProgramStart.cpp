/*
 * Holds the start both window programs share. FrameTrace opens an optional trace sink. WindowParts
 * builds the form from the configuration path, the port sources and its own clock, then attaches
 * the trace. It makes the device watch when first asked.
 */
#include "ProgramStart.h"

#include <iostream>

#include "links/ComPort.h"
#include "links/RemotePortsFile.h"
#include "ui/ConfigLocation.h"
#include "ui/DeviceWatch.h"
#include "ui/PP_Conf.h"

namespace ui {

bool FrameTrace::open(const std::string& name, const std::filesystem::path& file) {
    // No trace asked for: writer_ stays null, so observer() is null, and this counts as success.
    if (name.empty()) return true;
    if (name != "-") {
        file_.open(file, std::ios::app);
        if (!file_) return false;
    }
    // For "-" file_ stays closed and the writer goes to standard error.
    writer_ = std::make_unique<proto::TraceWriter>(file_.is_open() ? static_cast<std::ostream&>(file_) : std::cerr);
    return true;
}

namespace {
// Where ports are looked for, with the remote ports the user listed beside Config.ini.
links::PortSources PortsBeside(const std::string& configPath) {
    links::PortSources sources = links::PortSources::FromEnvironment();
    sources.remotePorts = links::ReadRemotePortsFile(links::RemotePortsFileBeside(configPath));
    return sources;
}
}  // namespace

WindowParts::WindowParts(links::FtdiDriver& ftdi, bool userConfig, const FrameTrace& trace) {
    const std::string configPath = ConfigIniPath(userConfig);
    // clock_ is declared before form_, so it exists when the form takes its reference.
    form_ = std::make_unique<TForm1>(Environment{ftdi, clock_, PortsBeside(configPath), configPath});
    if (trace.observer()) form_->setFrameObserver(trace.observer());
}

WindowParts::~WindowParts() = default;

DeviceWatch& WindowParts::watchDevices() {
    // Made on the first call; later calls return the same watch.
    if (!devices_) devices_ = std::make_unique<DeviceWatch>(*form_);
    return *devices_;
}

}  // namespace ui
