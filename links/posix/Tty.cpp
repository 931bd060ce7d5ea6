#include "Tty.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace links {

SysError LastSysError(const char* call) {
    const int code = errno;
    return sys::ErrnoError(call, code);
}

namespace sys {

namespace {

// The system's text for an errno value, safe on any thread (strerror's buffer is shared by all
// of them, and the C library may run links on several threads at once). strerror_r has two
// forms: the XSI one returns 0 and fills the buffer, the GNU one returns the text.
[[maybe_unused]] std::string ErrnoText(int result, const char* buffer, int code) {
    return result == 0 ? std::string(buffer) : "error " + std::to_string(code);
}
[[maybe_unused]] std::string ErrnoText(const char* text, const char*, int) { return text; }

std::string ErrnoText(int code) {
    char buffer[256] = "";
    return ErrnoText(strerror_r(code, buffer, sizeof buffer), buffer, code);
}

}  // namespace

SysError ErrnoError(std::string call, int code) {
    SysFailure f = SysFailure::Other;
    switch (code) {
    case 0: f = SysFailure::None; break;
    case ENOENT:
    case ENODEV:
    case ENXIO: f = SysFailure::NotFound; break;
    case EBUSY:
    case EWOULDBLOCK: f = SysFailure::Busy; break;  // flock with LOCK_NB, or TIOCEXCL
    case EACCES:
    case EPERM: f = SysFailure::NoPermission; break;
    default: break;
    }
    return SysError{std::move(call), code, code ? ErrnoText(code) : "", f};
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Tty Tty::Open(const std::string& path, SysError* error, SysError* warning) {
    Tty t;
    // Non-blocking from the start: open must not wait for carrier, and every transfer is
    // bounded by poll() anyway.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        const int code = errno;
        if (error) *error = ErrnoError("open " + path, code);
        return t;
    }
    // TIOCEXCL keeps other openers out, but not root; the lock also holds against root and
    // refuses a tty that another program (or another link of ours) already holds.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (error) *error = ErrnoError("lock " + path, code);
        return t;
    }
    // Only a terminal is a port. A regular file, a FIFO or /dev/zero offered by mistake would
    // take our requests into its contents and hand its own bytes back as answers.
    termios tio{};
    if (::tcgetattr(fd.get(), &tio) != 0) {
        const int code = errno;
        if (error)
            *error = code == ENOTTY ? Failure("open " + path, SysFailure::NotATerminal, "not a serial port (no terminal settings)")
                                    : ErrnoError("tcgetattr " + path, code);
        return t;
    }
    ::ioctl(fd.get(), TIOCEXCL);
    t.fd_ = std::move(fd);

    // Raw: no echo, no line editing, no CR/LF mapping; CR and LF occur in frames as data.
    {
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(t.fd(), TCSANOW, &tio) != 0) {
            const int code = errno;
            if (warning) *warning = ErrnoError("tcsetattr " + path, code);
        }
    }
    ::tcflush(t.fd(), TCIOFLUSH);
    return t;
}

void Tty::close() {
    if (!fd_) return;
    // Exclusive mode belongs to the tty, not to our descriptor: it would outlive us while
    // anyone else keeps the device open.
    ::ioctl(fd_.get(), TIOCNXCL);
    fd_.reset();
}

}  // namespace sys
}  // namespace links
