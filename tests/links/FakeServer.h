// A serial device server of our own, in the test's process, for what a real one will not do:
// refuse the COM-port option, leave a setting unanswered, close in the middle of an answer,
// put Telnet commands between data bytes, answer slowly. It listens on a free loopback port
// and runs a script against the first client that connects.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace linktest {

// The server's end of one connection.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}
    void send(const std::vector<uint8_t>& b) {
        size_t at = 0;
        while (at < b.size()) {
            const ssize_t w = ::send(fd_, b.data() + at, b.size() - at, MSG_NOSIGNAL);
            if (w <= 0) return;
            at += static_cast<size_t>(w);
        }
    }
    void send(const std::string& s) { send(std::vector<uint8_t>(s.begin(), s.end())); }
    // Reads until what came holds `wanted` (kept for later calls past it) or the time is up;
    // true when it came.
    bool await(const std::vector<uint8_t>& wanted, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto at = std::search(heard_.begin() + static_cast<std::ptrdiff_t>(seen_), heard_.end(), wanted.begin(), wanted.end());
            if (at != heard_.end()) {
                seen_ = static_cast<size_t>(at - heard_.begin()) + wanted.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !take(static_cast<int>(left))) return false;
        }
    }
    // Everything the client sent so far (waiting up to timeoutMs for more).
    const std::vector<uint8_t>& heard(int timeoutMs = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (take(0)) {
        }
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (!take(static_cast<int>(std::max<long long>(left, 0)))) break;
        }
        return heard_;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Until the client closes its end, at most timeoutMs.
    void awaitClose(int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (fd_ >= 0 && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t b[256];
            if (::recv(fd_, b, sizeof b, 0) <= 0) return;
        }
    }

private:
    bool take(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&p, 1, waitMs) <= 0) return false;
        uint8_t b[512];
        const ssize_t k = ::recv(fd_, b, sizeof b, 0);
        if (k <= 0) return false;
        heard_.insert(heard_.end(), b, b + k);
        return true;
    }
    int fd_;
    std::vector<uint8_t> heard_;
    size_t seen_ = 0;
};

class FakeServer {
public:
    using Script = std::function<void(Peer&)>;

    // ipv6: on ::1 instead of 127.0.0.1.
    explicit FakeServer(Script script, bool ipv6 = false) : ipv6_(ipv6) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            socklen_t len = sizeof a;
            ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
            port_ = ntohs(a.sin6_port);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
            port_ = ntohs(a.sin_port);
        }
        // Listening before the constructor returns: a client may connect at once.
        ok_ = ok_ && ::listen(fd_, 4) == 0;
        thread_ = std::thread([this, script = std::move(script)] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                Peer peer(c);
                script(peer);
                peer.close();
                done_ = true;
                return;
            }
        });
    }
    ~FakeServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    std::string url(const char* scheme) const {
        return std::string(scheme) + "://" + (ipv6_ ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port_);
    }
    // The script has run to its end.
    bool done() const { return done_; }

private:
    bool ipv6_;
    int fd_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false}, done_{false};
    std::thread thread_;
};

}  // namespace linktest
