/*
 * Moves bytes through a non-blocking descriptor until a count is reached or a deadline passes,
 * waiting in poll() rather than sleeping, then turns the outcome into a SysError. WriteUntil and
 * ReadUntil each loop the same way: try the transfer or wait for readiness, and work out the
 * remaining time afresh through MsUntil on every pass. Each loop stops on completion, on a zero
 * wait, or on a failure recorded in IoResult. CheckAttached polls with no events and no wait to
 * see a hang-up, and TransferError maps a failed IoResult to its errno or to NotFound.
 */
#include "PollIo.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "links/posix/Tty.h"

namespace links::sys {

namespace {
// Milliseconds until the deadline, rounded up so that poll() never wakes before it.
int MsUntil(IoClock::time_point deadline) {
    const auto left = deadline - IoClock::now();
    if (left <= IoClock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // The cap keeps the count inside poll()'s int timeout, and ceil rounds up, so a deadline 3.2
    // ms away gives 4.
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}
}  // namespace

IoResult WriteUntil(int fd, const uint8_t* data, size_t n, IoClock::time_point deadline) {
    IoResult r;
    while (r.count < n) {
        const ssize_t w = ::write(fd, data + r.count, n - r.count);
        if (w > 0) {
            r.count += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        // A zero-byte write, EAGAIN or EWOULDBLOCK falls past here to wait for POLLOUT; other
        // errors end the loop with errno kept.
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            r.failed = true;
            r.error = errno;
            break;
        }
        const int wait = MsUntil(deadline);
        // The deadline has passed: a time-out, returned with failed still false and count short of
        // n.
        if (wait == 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int k = ::poll(&p, 1, wait);
        if (k < 0 && errno != EINTR) {
            r.failed = true;
            r.error = errno;
            break;
        }
        if (k > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            r.failed = true;
            break;
        }
    }
    return r;
}

IoResult ReadUntil(int fd, uint8_t* data, size_t n, IoClock::time_point deadline, std::chrono::milliseconds interval) {
    IoResult r;
    IoClock::time_point lastByte{};
    while (r.count < n) {
        auto until = deadline;
        // The interval clock starts with the first byte and restarts with each one.
        if (r.count > 0 && interval.count() > 0) until = std::min(until, lastByte + interval);
        const int wait = MsUntil(until);
        if (wait == 0) break;
        pollfd p{fd, POLLIN, 0};
        const int k = ::poll(&p, 1, wait);
        if (k < 0) {
            if (errno == EINTR) continue;
            r.failed = true;
            r.error = errno;
            break;
        }
        if (k == 0) continue;  // the loop head sees which time-out ended it
        if (p.revents & POLLIN) {
            const ssize_t got = ::read(fd, data + r.count, n - r.count);
            if (got > 0) {
                r.count += static_cast<size_t>(got);
                lastByte = IoClock::now();
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            r.failed = true;  // end of file or an error: the device went away
            r.error = got < 0 ? errno : 0;
            break;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            r.failed = true;
            break;
        }
    }
    return r;
}

SysError CheckAttached(int fd, const std::string& path) {
    // With no events asked for, poll still reports POLLHUP, POLLERR and POLLNVAL, and a zero
    // timeout returns at once.
    pollfd p{fd, 0, 0};
    if (::poll(&p, 1, 0) < 0) {
        const int code = errno;
        return ErrnoError("poll " + path, code);
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return Failure("poll " + path, SysFailure::NotFound, "device hung up");
    return {};
}

SysError TransferError(std::string call, const IoResult& r) {
    // r.error is 0 when ReadUntil hit end of file or either loop saw a poll error flag, so that
    // case reads as a hang-up.
    if (r.error) return ErrnoError(std::move(call), r.error);
    return Failure(std::move(call), SysFailure::NotFound, "device hung up");
}

}  // namespace links::sys
