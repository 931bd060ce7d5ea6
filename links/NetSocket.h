// A TCP connection to a remote serial port: what each system's folder gives the remote link
// (links/posix/NetSocket.cpp over BSD sockets, links/windows/NetSocket.cpp over Winsock).
// Every call ends on time; none waits on a fixed sleep.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "links/SysError.h"

namespace links::sys {

using NetClock = std::chrono::steady_clock;

struct NetResult {
    size_t count = 0;     // bytes moved
    bool closed = false;  // the peer closed or the connection failed: the port is gone
    SysError error;       // why, when closed by a failure
};

class NetSocket {
public:
    NetSocket() = default;
    ~NetSocket();
    NetSocket(NetSocket&& other) noexcept;
    NetSocket& operator=(NetSocket&& other) noexcept;
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Resolves host (a name, an IPv4 or IPv6 address) and connects to the first address that
    // takes the connection before the deadline, Nagle off. Not open, with *error, otherwise.
    static NetSocket Connect(const std::string& host, const std::string& port, NetClock::time_point deadline,
                             SysError* error);

    bool isOpen() const { return handle_ != kNone; }
    void close();

    // Until all n bytes are handed to the system or the deadline has passed.
    NetResult send(const uint8_t* data, size_t n, NetClock::time_point deadline);
    // What has arrived, up to n bytes, once something has or the deadline has passed; a
    // deadline already past takes only what is there.
    NetResult receive(uint8_t* data, size_t n, NetClock::time_point deadline);
    // Whether the peer has closed, without waiting and without taking data.
    bool peerClosed();

private:
    static constexpr intptr_t kNone = -1;
    explicit NetSocket(intptr_t handle) : handle_(handle) {}
    intptr_t handle_ = kNone;
};

}  // namespace links::sys
