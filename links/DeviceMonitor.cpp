// libudev monitor on the usb and tty subsystems: every add or remove wakes the event loop.
#include "DeviceMonitor.h"

#include <libudev.h>

namespace links {

struct DeviceMonitor::Impl {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    ~Impl() {
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }
};

DeviceMonitor::DeviceMonitor() : impl_(new Impl) {
    // Any step failing leaves fd() at -1: the tool then simply notices no removals.
    impl_->context = udev_new();
    if (!impl_->context) return;
    udev_monitor* m = udev_monitor_new_from_netlink(impl_->context, "udev");
    if (!m) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(m, "usb", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(m, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(m) < 0) {
        udev_monitor_unref(m);
        return;
    }
    impl_->monitor = m;
}

DeviceMonitor::~DeviceMonitor() { delete impl_; }

int DeviceMonitor::fd() const { return impl_->monitor ? udev_monitor_get_fd(impl_->monitor) : -1; }

int DeviceMonitor::drain() {
    if (!impl_->monitor) return 0;
    // The monitor's socket is non-blocking, so this ends as soon as the queue is empty.
    int count = 0;
    while (udev_device* dev = udev_monitor_receive_device(impl_->monitor)) {
        udev_device_unref(dev);
        ++count;
    }
    return count;
}

}  // namespace links
