// The remote port's TCP connection over BSD sockets: a non-blocking socket, poll() for every
// wait.
#include "links/NetSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "links/posix/Tty.h"

namespace links::sys {

namespace {

// Milliseconds left for poll(). They are rounded up, so 0.3 ms left still polls for 1 ms instead
// of spinning at 0. The result is 0 once the deadline has passed and is capped at 2^30, so the int
// cast cannot overflow on a far deadline.
int MsUntil(NetClock::time_point deadline) {
    const auto left = deadline - NetClock::now();
    if (left <= NetClock::duration::zero()) return 0;
    return static_cast<int>(std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
}

// getaddrinfo codes are not errno values, so the text comes from gai_strerror. Only an unknown
// name counts as not found.
SysError ResolveError(const std::string& what, int code) {
    SysError e{"resolve " + what, code, ::gai_strerror(code), SysFailure::Other};
    if (code == EAI_NONAME) e.failure = SysFailure::NotFound;
    return e;
}

// Refused or unreachable means nothing is listening there, so these map to NotFound like a missing
// device. Every other errno stays Other.
SysError NetError(const std::string& call, int code) {
    SysError e = ErrnoError(call, code);
    if (code == ECONNREFUSED || code == EHOSTUNREACH || code == ENETUNREACH) e.failure = SysFailure::NotFound;
    return e;
}

// One address, non-blocking, until connected or the deadline.
int ConnectOne(const addrinfo* a, NetClock::time_point deadline, const std::string& what, SysError* error) {
    // The socket is non-blocking from the start, so connect returns at once and the deadline
    // governs the wait.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
        *error = NetError("socket " + what, errno);
        return -1;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        // EINPROGRESS, or an interrupted connect that carries on in the background, means the
        // handshake is under way. Any other errno fails this address.
        if (errno != EINPROGRESS && errno != EINTR) {
            *error = NetError("connect " + what, errno);
            ::close(fd);
            return -1;
        }
        for (;;) {
            const int wait = MsUntil(deadline);
            pollfd p{fd, POLLOUT, 0};
            // With no time left, poll is skipped and k = 0 is taken as a time-out.
            const int k = wait > 0 ? ::poll(&p, 1, wait) : 0;
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) {
                *error = k == 0 ? Failure("connect " + what, SysFailure::NotFound, "no answer in time") : NetError("connect " + what, errno);
                ::close(fd);
                return -1;
            }
            break;
        }
        // Being writable only says the attempt ended. SO_ERROR says whether it succeeded, for
        // example ECONNREFUSED showing up after the poll.
        int code = 0;
        socklen_t len = sizeof code;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len) != 0) code = errno;
        if (code != 0) {
            *error = NetError("connect " + what, code);
            ::close(fd);
            return -1;
        }
    }
    // Each request is a few bytes that must go at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

void NetSocket::close() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

NetSocket NetSocket::Connect(const std::string& host, const std::string& port, NetClock::time_point deadline,
                             SysError* error) {
    // An IPv6 literal is bracketed in messages, for example [::1]:5000, so its colons do not read
    // as the port separator.
    const std::string what = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (code == EAI_NONAME || code == EAI_ADDRFAMILY) {
        // AI_ADDRCONFIG hides ::1 where no interface has an IPv6 address but loopback.
        hints.ai_flags = 0;
        code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    }
    if (code != 0) {
        *error = code == EAI_SYSTEM ? NetError("resolve " + what, errno) : ResolveError(what, code);
        return {};
    }
    SysError why = Failure("connect " + what, SysFailure::NotFound, "no address");
    int fd = -1;
    // Addresses are tried in getaddrinfo's order until one connects, all sharing one deadline. why
    // keeps the last failure.
    for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        if (MsUntil(deadline) == 0) break;
        fd = ConnectOne(a, deadline, what, &why);
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        *error = why;
        return {};
    }
    return NetSocket(fd);
}

// Sends until all n bytes are out, the deadline passes, or the socket fails. A time-out gives a
// short count with closed still false. MSG_NOSIGNAL makes a broken connection return EPIPE instead
// of raising SIGPIPE.
NetResult NetSocket::send(const uint8_t* data, size_t n, NetClock::time_point deadline) {
    NetResult r;
    if (!isOpen()) {
        r.closed = true;
        return r;
    }
    const int fd = static_cast<int>(handle_);
    while (r.count < n) {
        const ssize_t w = ::send(fd, data + r.count, n - r.count, MSG_NOSIGNAL);
        if (w > 0) {
            r.count += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            r.closed = true;
            r.error = NetError("send", errno);
            break;
        }
        const int wait = MsUntil(deadline);
        if (wait == 0) break;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR) break;
    }
    return r;
}

// Returns as soon as any bytes arrive, up to n, not when all n are in. An open result with count 0
// means the deadline passed.
NetResult NetSocket::receive(uint8_t* data, size_t n, NetClock::time_point deadline) {
    NetResult r;
    if (!isOpen()) {
        r.closed = true;
        return r;
    }
    const int fd = static_cast<int>(handle_);
    for (;;) {
        const ssize_t got = ::recv(fd, data, n, 0);
        if (got > 0) {
            r.count = static_cast<size_t>(got);
            return r;
        }
        if (got == 0) {
            r.closed = true;
            r.error = Failure("recv", SysFailure::NotFound, "the server closed the connection");
            return r;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            r.closed = true;
            r.error = NetError("recv", errno);
            return r;
        }
        const int wait = MsUntil(deadline);
        if (wait == 0) return r;
        pollfd p{fd, POLLIN, 0};
        // A poll time-out also loops back: recv then gets EAGAIN, MsUntil gives 0, and the call
        // returns.
        const int k = ::poll(&p, 1, wait);
        if (k < 0 && errno != EINTR) {
            r.closed = true;
            r.error = NetError("poll", errno);
            return r;
        }
    }
}

// Waits for nothing. Waiting data is only peeked, never consumed, so a socket with bytes pending
// still counts as open. Only a peek of 0 (orderly shutdown) or a hard error counts as closed.
bool NetSocket::peerClosed() {
    if (!isOpen()) return true;
    pollfd p{static_cast<int>(handle_), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
    if (!(p.revents & POLLIN)) return false;
    uint8_t b = 0;
    const ssize_t k = ::recv(static_cast<int>(handle_), &b, 1, MSG_PEEK);
    return k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace links::sys
