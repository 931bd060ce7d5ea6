// The device-change watch: wakes the event loop on every device added or removed (USB and
// serial devices), the way the window hears of a converter unplugged. The event loop waits on
// the watch's handle and calls drain() when it is signalled. Each system's folder implements it.
#pragma once

#include <memory>

#include "links/SysError.h"

namespace links {

class DeviceMonitor {
public:
    DeviceMonitor();
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // What the event loop waits on is the system's own kind of thing; each system gives the one
    // it has and leaves the other empty.
    // POSIX: the descriptor to watch for reading (a libudev monitor on Linux); -1 where the
    // system watches through an event, or when no watch could be set up, and then nothing is
    // noticed and setupError() says why.
    int fd() const;
    // Windows: the event handle (a HANDLE) to wait on, signalled from a device's arrival or
    // removal until drain(); null where the system watches through a descriptor, or when no
    // watch could be set up, and then setupError() says why.
    void* event() const;
    // Takes every pending event off the watch without waiting; returns how many there were.
    int drain();
    // Why the watch could not be set up; empty when it was.
    const SysError& setupError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace links
