/*
 * A pipe whose read end becomes ready for poll when another thread writes one byte to it, and a
 * ppoll wait whose timeout comes from an optional deadline on the bus clock.
 */
#include "sim/ServingThread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace sim {

// Already open counts as success, so calling open() twice keeps the same pipe.
bool WakePipe::open() { return fds_[0] >= 0 || ::pipe2(fds_, O_CLOEXEC) == 0; }

void WakePipe::wake() {
    const char c = 'x';
    while (::write(fds_[1], &c, 1) < 0 && errno == EINTR) {
    }
}

void WakePipe::close() {
    for (int& fd : fds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int PollUntil(pollfd* fds, nfds_t count, std::optional<SimBus::Clock::time_point> until) {
    timespec wait{};
    timespec* timeout = nullptr;
    if (until) {
        // A deadline already past becomes a zero timeout, so ppoll returns at once instead of
        // getting a negative time.
        const auto left = std::max(*until - SimBus::Clock::now(), SimBus::Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timeout = &wait;
    }
    return ::ppoll(fds, count, timeout, nullptr);
}

}  // namespace sim
