#include "ProgramStart.h"

#include <iostream>

#include "links/ComPort.h"
#include "ui/ConfigLocation.h"
#include "ui/DeviceWatch.h"
#include "ui/PP_Conf.h"

namespace ui {

bool FrameTrace::open(const std::string& name, const std::filesystem::path& file) {
    if (name.empty()) return true;
    if (name != "-") {
        file_.open(file, std::ios::app);
        if (!file_) return false;
    }
    writer_ = std::make_unique<proto::TraceWriter>(file_.is_open() ? static_cast<std::ostream&>(file_) : std::cerr);
    return true;
}

WindowParts::WindowParts(links::FtdiDriver& ftdi, bool userConfig, const FrameTrace& trace)
    : form_(std::make_unique<TForm1>(
          Environment{ftdi, clock_, links::PortSources::FromEnvironment(), ConfigIniPath(userConfig)})) {
    if (trace.observer()) form_->setFrameObserver(trace.observer());
}

WindowParts::~WindowParts() = default;

DeviceWatch& WindowParts::watchDevices() {
    if (!devices_) devices_ = std::make_unique<DeviceWatch>(*form_);
    return *devices_;
}

}  // namespace ui
