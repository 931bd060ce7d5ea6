// Ctrl+C and SIGTERM held while an exchange runs and taken only between exchanges, so a frame
// is never cut in half and a command always ends with its summary.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <time.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

namespace cli {

#ifdef _WIN32
// Ctrl+C, Ctrl+Break and a closed console window only set an event that is looked at here, so
// a frame is never cut in half and the summary always comes.
class StopSignals {
public:
    StopSignals() {
        event() = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::SetConsoleCtrlHandler(&StopSignals::handler, TRUE);
    }
    ~StopSignals() {
        ::SetConsoleCtrlHandler(&StopSignals::handler, FALSE);
        if (event()) ::CloseHandle(std::exchange(event(), nullptr));
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Waits up to `seconds` (0: just looks); true when asked to stop.
    bool wait(double seconds) {
        if (!event()) return false;
        const double ms = std::max(0.0, seconds) * 1000.0;
        return ::WaitForSingleObject(event(), static_cast<DWORD>(std::ceil(ms))) == WAIT_OBJECT_0;
    }

private:
    // The handler runs on a thread of its own that the system starts.
    static HANDLE& event() {
        static HANDLE e = nullptr;
        return e;
    }
    static BOOL WINAPI handler(DWORD type) {
        if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
        if (event()) ::SetEvent(event());
        return TRUE;
    }
};
#else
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
#endif

}  // namespace cli
