// Device add/remove notifications (USB and tty subsystems) from a libudev monitor. The event
// loop watches fd() and calls drain() when it becomes readable.
#pragma once

namespace links {

class DeviceMonitor {
public:
    DeviceMonitor();
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // -1 when no monitor could be set up (no udev on this machine): then nothing is noticed.
    int fd() const;
    // Takes every pending event off the monitor; returns how many there were.
    int drain();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace links
