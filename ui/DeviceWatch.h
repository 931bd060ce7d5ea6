// The window's watch on the system's device add/remove notices: when a converter goes, the
// window must notice (WMDeviceChange). The event loop of whatever face shows the window waits
// on monitor()'s handle, as that system gives it (see links/DeviceMonitor.h), and calls
// onReadable() when it is signalled.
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

    // The system's watch; where it gives no notices, nothing is noticed.
    const links::DeviceMonitor& monitor() const { return *monitor_; }
    // Takes every pending notice; a batch of any size makes the window check its converter once.
    void onReadable();

private:
    TForm1& form_;
    std::unique_ptr<links::DeviceMonitor> monitor_;
};

}  // namespace ui
