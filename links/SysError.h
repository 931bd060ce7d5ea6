// Why a system call failed, kept by the link that made it so a trace or a command-line tool
// can say "open /dev/ttyUSB0: Permission denied" and tell the usual cases apart.
#pragma once

#include <string>

namespace links {

// The cases a user can act on; everything else is Other.
enum class SysFailure {
    None,
    NotFound,      // no such device, or it went away
    Busy,          // held by another program (or another link of ours)
    NoPermission,  // the user may not open it
    NotATerminal,  // it opened, but it is a file or another device, not a serial port
    Other,
};

struct SysError {
    std::string call;     // the call and what it was made on, e.g. "open /dev/ttyUSB0"
    int code = 0;         // errno here; GetLastError() on Windows; 0 when no system call failed
    std::string message;  // the system's text for code, or ours when code is 0
    SysFailure failure = SysFailure::None;

    bool failed() const { return failure != SysFailure::None; }
    // "call: message", empty when nothing failed.
    std::string text() const { return failed() ? call + ": " + message : std::string(); }
};

// The error the calling thread's last system call left (errno / GetLastError), classified.
// Takes a plain text so that nothing runs between the failed call and the reading of its
// error. Each system's folder implements it.
SysError LastSysError(const char* call);
// A failure of ours that no system call reported, e.g. no converter with that description.
inline SysError Failure(std::string call, SysFailure failure, std::string message) {
    return SysError{std::move(call), 0, std::move(message), failure};
}

}  // namespace links
