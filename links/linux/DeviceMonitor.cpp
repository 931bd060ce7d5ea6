// libudev monitor on the usb and tty subsystems: every add or remove wakes the event loop.
#include "links/DeviceMonitor.h"

#include <libudev.h>

#include "links/posix/Tty.h"  // ErrnoError

namespace links {

struct DeviceMonitor::Impl {
    struct Unref {
        void operator()(udev* u) const { udev_unref(u); }
        void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    };
    // The monitor goes first: it holds a reference of its own on the context anyway.
    std::unique_ptr<udev, Unref> context;
    std::unique_ptr<udev_monitor, Unref> monitor;
    SysError setupError;
};

DeviceMonitor::DeviceMonitor() : impl_(std::make_unique<Impl>()) {
    // Any step failing leaves fd() at -1: the tool then simply notices no removals.
    impl_->context.reset(udev_new());
    if (!impl_->context) {
        impl_->setupError = LastSysError("udev_new");
        return;
    }
    std::unique_ptr<udev_monitor, Impl::Unref> m(udev_monitor_new_from_netlink(impl_->context.get(), "udev"));
    if (!m) {
        impl_->setupError = LastSysError("udev_monitor_new_from_netlink");
        return;
    }
    // These return a negative errno.
    for (const char* subsystem : {"usb", "tty"}) {
        if (const int r = udev_monitor_filter_add_match_subsystem_devtype(m.get(), subsystem, nullptr); r < 0) {
            impl_->setupError = sys::ErrnoError(std::string("udev_monitor_filter_add_match ") + subsystem, -r);
            return;
        }
    }
    if (const int r = udev_monitor_enable_receiving(m.get()); r < 0) {
        impl_->setupError = sys::ErrnoError("udev_monitor_enable_receiving", -r);
        return;
    }
    impl_->monitor = std::move(m);
}

DeviceMonitor::~DeviceMonitor() = default;

int DeviceMonitor::fd() const { return impl_->monitor ? udev_monitor_get_fd(impl_->monitor.get()) : -1; }
void* DeviceMonitor::event() const { return nullptr; }  // the descriptor is what the loop waits on

const SysError& DeviceMonitor::setupError() const { return impl_->setupError; }

int DeviceMonitor::drain() {
    if (!impl_->monitor) return 0;
    // The monitor's socket is non-blocking, so this ends as soon as the queue is empty.
    int count = 0;
    while (udev_device* dev = udev_monitor_receive_device(impl_->monitor.get())) {
        udev_device_unref(dev);
        ++count;
    }
    return count;
}

}  // namespace links
