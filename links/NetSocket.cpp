// What a connection's handle does the same on every system; opening, closing and the traffic
// are each system's own (links/posix/NetSocket.cpp, links/windows/NetSocket.cpp).
#include "links/NetSocket.h"

namespace links::sys {

NetSocket::~NetSocket() { close(); }
NetSocket::NetSocket(NetSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = kNone;
    }
    return *this;
}

}  // namespace links::sys
