// What a server's serving thread needs beside its own descriptors: a pipe that wakes it to stop,
// and a wait that ends when a descriptor is ready or the bus's next timed byte is due.
#pragma once

#include <poll.h>

#include <optional>

#include "sim/SimBus.h"

namespace sim {

class WakePipe {
public:
    WakePipe() = default;
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    ~WakePipe() { close(); }

    bool open();
    // Safe from another thread; the reading end becomes ready.
    void wake();
    void close();
    int readEnd() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

// ppoll() until a descriptor is ready or `until` (none: no limit); line timing needs sub-millisecond
// waits, hence ppoll. Its result, with errno set on -1.
int PollUntil(pollfd* fds, nfds_t count, std::optional<SimBus::Clock::time_point> until);

}  // namespace sim
