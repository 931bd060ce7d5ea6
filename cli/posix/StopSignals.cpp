// SIGINT and SIGTERM blocked for the command's length and taken with sigtimedwait between
// exchanges.
#include "cli/StopSignals.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>

namespace cli {

struct StopSignals::Held {
    sigset_t set{}, old{};
    std::atomic<bool> stopped{false};  // a fleet's lines ask from threads of their own
};

StopSignals::StopSignals() : held_(std::make_unique<Held>()) {
    sigemptyset(&held_->set);
    sigaddset(&held_->set, SIGINT);
    sigaddset(&held_->set, SIGTERM);
    sigprocmask(SIG_BLOCK, &held_->set, &held_->old);
}

StopSignals::~StopSignals() { sigprocmask(SIG_SETMASK, &held_->old, nullptr); }

bool StopSignals::wait(double seconds) {
    if (held_->stopped) return true;
    seconds = std::max(0.0, seconds);
    timespec t{static_cast<time_t>(seconds), static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
    while (true) {
        const int sig = sigtimedwait(&held_->set, nullptr, &t);
        if (sig > 0) return held_->stopped = true;
        if (errno != EINTR) return false;  // EAGAIN: the time is up
    }
}

}  // namespace cli
