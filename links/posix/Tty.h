// What the POSIX links share about ttys: an owned descriptor, the exclusive raw open, errno kept
// as a SysError. Written once here for the serial port and the USB-serial converters.
#pragma once

#include <string>
#include <utility>

#include "links/SysError.h"

namespace links::sys {

// errno as the portable SysError.
SysError ErrnoError(std::string call, int code);

// A file descriptor closed exactly once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A tty held by one link: opened non-blocking, locked against every other opener, raw 8N1
// without flow control, reads returning at once, both queues purged.
class Tty {
public:
    Tty() = default;
    ~Tty() { close(); }
    Tty(Tty&&) noexcept = default;
    Tty& operator=(Tty&& o) noexcept {
        if (this != &o) {
            close();
            fd_ = std::move(o.fd_);
        }
        return *this;
    }

    // An empty Tty and the reason when the device cannot be had: missing (NotFound), held by
    // someone else (Busy), not ours to open (NoPermission), or no terminal at all (Other). A
    // tty whose settings cannot be applied still opens; *warning then says why.
    static Tty Open(const std::string& path, SysError* error, SysError* warning = nullptr);

    bool isOpen() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    void close();

private:
    UniqueFd fd_;
};

}  // namespace links::sys
