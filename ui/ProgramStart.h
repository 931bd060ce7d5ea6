// The start both window programs share once their options are read: the frame trace they were
// asked for, and the form over the system's converter driver with its device watch. What is
// each program's own (the view, the error box, where a message goes) stays in its main.cpp.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "protocol/Clock.h"
#include "protocol/FrameObserver.h"

namespace links {
class FtdiDriver;
}

namespace ui {

class TForm1;
class DeviceWatch;

// --trace: every frame appended to a file, or written to standard error for "-".
class FrameTrace {
public:
    // name as given ("-", or empty for no trace); file is the same name as the system opens it.
    // false when the file cannot be opened (errno says why where the system keeps it).
    bool open(const std::string& name, const std::filesystem::path& file);
    // null when no trace was asked for.
    proto::FrameObserver* observer() const { return writer_.get(); }

private:
    std::ofstream file_;
    std::unique_ptr<proto::TraceWriter> writer_;
};

// The window's form as both programs make it: the system's converter driver and clock, the
// ports named in the environment, Config.ini where --user-config keeps it, the trace.
class WindowParts {
public:
    // Throws what the form's start throws; ftdi and trace outlive the parts.
    WindowParts(links::FtdiDriver& ftdi, bool userConfig, const FrameTrace& trace);
    ~WindowParts();
    WindowParts(const WindowParts&) = delete;
    WindowParts& operator=(const WindowParts&) = delete;

    TForm1& form() { return *form_; }
    // The device watch, made once the view is there to listen to it.
    DeviceWatch& watchDevices();

private:
    proto::SystemClock clock_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<DeviceWatch> devices_;  // goes before the form it reports to
};

}  // namespace ui
