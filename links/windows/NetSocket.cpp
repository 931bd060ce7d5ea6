// The remote port's TCP connection over Winsock: a non-blocking socket, select() for every
// wait (WSAPoll does not tell a refused connection on every Windows).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "links/NetSocket.h"
#include "links/windows/Win32.h"

#include <algorithm>
#include <mutex>

namespace links::sys {

namespace {

// Winsock is started once for the process and left running to its end.
bool StartWinsock(SysError* error) {
    // The once flag makes WSAStartup run a single time even when several threads connect at once,
    // and the saved code makes every later call report the same result.
    static std::once_flag once;
    static int code = 0;
    std::call_once(once, [] {
        WSADATA data;
        code = ::WSAStartup(MAKEWORD(2, 2), &data);
    });
    // A failed start is reported again on each call, and only when the caller passed somewhere to
    // put it.
    if (code != 0 && error) *error = Win32Error("WSAStartup", static_cast<DWORD>(code));
    return code == 0;
}

SOCKET S(intptr_t h) { return static_cast<SOCKET>(h); }

// Refused, unreachable and unknown-host codes become NotFound, so callers treat a server that is
// not there like a missing port rather than an ordinary fault.
SysError NetError(const std::string& call, int code) {
    SysError e = Win32Error(call, static_cast<DWORD>(code));
    if (code == WSAECONNREFUSED || code == WSAEHOSTUNREACH || code == WSAENETUNREACH || code == WSAHOST_NOT_FOUND ||
        code == WSANO_DATA)
        e.failure = SysFailure::NotFound;
    return e;
}

// The remaining time, never negative, is rounded up to whole microseconds so a sliver of time left
// still waits briefly instead of polling; for example 2.5 s gives tv_sec 2 and tv_usec 500000, and
// seconds are capped at 2^30 to fit a long.
timeval Until(NetClock::time_point deadline) {
    const auto left = std::max(deadline - NetClock::now(), NetClock::duration::zero());
    const long long us = std::chrono::ceil<std::chrono::microseconds>(left).count();
    timeval tv;
    tv.tv_sec = static_cast<long>(std::min<long long>(us / 1000000, 1 << 30));
    tv.tv_usec = static_cast<long>(us % 1000000);
    return tv;
}

// 1 when ready, 0 on the deadline, -1 on an error.
int Wait(SOCKET s, bool write, NetClock::time_point deadline) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval tv = Until(deadline);
    // Winsock ignores the first argument; a pending connect that fails shows up in the except set,
    // not as writable.
    const int k = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &tv);
    if (k < 0) return -1;
    if (k == 0) return 0;
    // When the socket is both ready and in the except set, readiness wins; the except set alone
    // counts as an error.
    return FD_ISSET(s, &failed) && !FD_ISSET(s, &ready) ? -1 : 1;
}

SOCKET ConnectOne(const addrinfo* a, NetClock::time_point deadline, const std::string& what, SysError* error) {
    SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
        *error = NetError("socket " + what, ::WSAGetLastError());
        return INVALID_SOCKET;
    }
    // Non-blocking, so connect returns at once with WSAEWOULDBLOCK and the wait below is bounded
    // by the deadline.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
        const int code = ::WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            *error = NetError("connect " + what, code);
            ::closesocket(s);
            return INVALID_SOCKET;
        }
        // Writability only means the attempt finished; SO_ERROR tells whether it succeeded, and a
        // wait that hit the deadline becomes NotFound with "no answer in time".
        const int k = Wait(s, true, deadline);
        int soError = 0;
        int len = sizeof soError;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
        if (k <= 0 || soError != 0) {
            *error = k == 0 ? Failure("connect " + what, SysFailure::NotFound, "no answer in time")
                            : NetError("connect " + what, soError ? soError : ::WSAGetLastError());
            ::closesocket(s);
            return INVALID_SOCKET;
        }
    }
    // Each request is a few bytes that must go at once.
    BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
}

}  // namespace

void NetSocket::close() {
    if (handle_ != kNone) ::closesocket(S(handle_));
    handle_ = kNone;
}

NetSocket NetSocket::Connect(const std::string& host, const std::string& port, NetClock::time_point deadline,
                             SysError* error) {
    // An IPv6 literal is bracketed for messages, so host "::1" with port "5000" reads
    // "[::1]:5000".
    const std::string what = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
    if (!StartWinsock(error)) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (code != 0) {
        *error = NetError("resolve " + what, code);
        return {};
    }
    // The starting reason covers an empty address list or a deadline already past; each failed
    // attempt overwrites it, so the last address's failure is the one reported.
    SysError why = Failure("connect " + what, SysFailure::NotFound, "no address");
    SOCKET s = INVALID_SOCKET;
    for (const addrinfo* a = found; a && s == INVALID_SOCKET; a = a->ai_next) {
        // One deadline covers all addresses together, not each attempt.
        if (NetClock::now() >= deadline) break;
        s = ConnectOne(a, deadline, what, &why);
    }
    ::freeaddrinfo(found);
    if (s == INVALID_SOCKET) {
        *error = why;
        return {};
    }
    return NetSocket(static_cast<intptr_t>(s));
}

NetResult NetSocket::send(const uint8_t* data, size_t n, NetClock::time_point deadline) {
    NetResult r;
    if (!isOpen()) {
        r.closed = true;
        return r;
    }
    while (r.count < n) {
        // At most 1 MiB per call, so the length fits the int that send takes.
        const int chunk = static_cast<int>(std::min<size_t>(n - r.count, 1 << 20));
        const int w = ::send(S(handle_), reinterpret_cast<const char*>(data + r.count), chunk, 0);
        if (w > 0) {
            r.count += static_cast<size_t>(w);
            continue;
        }
        const int code = ::WSAGetLastError();
        // A full send buffer waits for room until the deadline; reaching the deadline ends the
        // loop with a partial count and the socket still open.
        if (w < 0 && code != WSAEWOULDBLOCK) {
            r.closed = true;
            r.error = NetError("send", code);
            break;
        }
        if (Wait(S(handle_), true, deadline) <= 0) break;
    }
    return r;
}

NetResult NetSocket::receive(uint8_t* data, size_t n, NetClock::time_point deadline) {
    NetResult r;
    if (!isOpen()) {
        r.closed = true;
        return r;
    }
    for (;;) {
        // The first read that gets any bytes returns, so the count may be less than n.
        const int got = ::recv(S(handle_), reinterpret_cast<char*>(data), static_cast<int>(std::min<size_t>(n, 1 << 20)), 0);
        if (got > 0) {
            r.count = static_cast<size_t>(got);
            return r;
        }
        // A zero-byte read is the peer's orderly shutdown.
        if (got == 0) {
            r.closed = true;
            r.error = Failure("recv", SysFailure::NotFound, "the server closed the connection");
            return r;
        }
        const int code = ::WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            r.closed = true;
            r.error = NetError("recv", code);
            return r;
        }
        // Past the deadline, the result has count 0 and is not closed, which the caller sees as a
        // time-out.
        if (NetClock::now() >= deadline) return r;
        const int k = Wait(S(handle_), false, deadline);
        if (k == 0) return r;
        if (k < 0) {
            r.closed = true;
            r.error = NetError("select", ::WSAGetLastError());
            return r;
        }
    }
}

bool NetSocket::peerClosed() {
    if (!isOpen()) return true;
    // A zero time-out only polls; nothing readable means the connection is idle, not closed.
    if (Wait(S(handle_), false, NetClock::now()) <= 0) return false;
    char b = 0;
    // Peeking leaves any waiting byte for the next receive; zero bytes means the peer shut down.
    const int k = ::recv(S(handle_), &b, 1, MSG_PEEK);
    return k == 0 || (k < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK);
}

}  // namespace links::sys
