// Ctrl+C, Ctrl+Break and a closed console window only set an event that is looked at here, so
// a frame is never cut in half and the summary always comes.
#include "cli/StopSignals.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "links/windows/Win32.h"

namespace cli {

namespace {

// The handler runs on a thread of its own that the system starts.
HANDLE& StopEvent() {
    static HANDLE e = nullptr;
    return e;
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    if (StopEvent()) ::SetEvent(StopEvent());
    return TRUE;
}

}  // namespace

struct StopSignals::Held {};

StopSignals::StopSignals() {
    StopEvent() = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    if (StopEvent()) ::CloseHandle(std::exchange(StopEvent(), nullptr));
}

bool StopSignals::wait(double seconds) {
    if (!StopEvent()) return false;
    const double ms = std::max(0.0, seconds) * 1000.0;
    return ::WaitForSingleObject(StopEvent(), static_cast<DWORD>(std::ceil(ms))) == WAIT_OBJECT_0;
}

}  // namespace cli
