// Ctrl+C and SIGTERM held while an exchange runs and taken only between exchanges, so a frame
// is never cut in half and a command always ends with its summary.
#pragma once

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace cli {

class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigprocmask(SIG_BLOCK, &set_, &old_);
    }
    ~StopSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits up to `seconds` (0: just looks); true when asked to stop.
    bool wait(double seconds) {
        if (stopped_) return true;
        seconds = std::max(0.0, seconds);
        timespec t{static_cast<time_t>(seconds), static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
        while (true) {
            const int sig = sigtimedwait(&set_, nullptr, &t);
            if (sig > 0) return stopped_ = true;
            if (errno != EINTR) return false;  // EAGAIN: the time is up
        }
    }

private:
    sigset_t set_{}, old_{};
    bool stopped_ = false;
};

}  // namespace cli
