// The window's watch on the system's device add/remove notices: when a converter goes, the
// window must notice (WMDeviceChange). The event loop of whatever face shows the window
// watches fd() (on Windows waits on event()) and calls onReadable() when it can be read.
#pragma once

#include <memory>

namespace links {
class DeviceMonitor;
}

namespace ui {

class TForm1;

class DeviceWatch {
public:
    explicit DeviceWatch(TForm1& form);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

#ifdef _WIN32
    // The event (a HANDLE) the event loop waits on; null when the system gives no notices.
    void* event() const;
#else
    // -1 when the system gives no notices here: then nothing is noticed.
    int fd() const;
#endif
    // Takes every pending notice; a batch of any size makes the window check its converter once.
    void onReadable();

private:
    TForm1& form_;
    std::unique_ptr<links::DeviceMonitor> monitor_;
};

}  // namespace ui
