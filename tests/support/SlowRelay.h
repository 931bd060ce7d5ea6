// A relay that holds every chunk for a while in each direction, as a far network does: a
// client connects to it on a free loopback port and is put through to a server. Tests run it
// on a thread of their own; bench/ runs it as the program pp_slow_relay.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class SlowRelay {
public:
    using Clock = std::chrono::steady_clock;

    // Puts clients through to host:port, each chunk delivered `delay` after it came.
    SlowRelay(std::string host, int port, std::chrono::milliseconds delay) : host_(std::move(host)), port_(port), delay_(delay) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0 && ::listen(listen_, 4) == 0;
        listenPort_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~SlowRelay() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    bool ok() const { return ok_; }
    int port() const { return listenPort_; }

    // Serves one client after another until destroyed.
    void run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = Connect(host_, port_);
            if (server >= 0) relay(client, server);
            ::close(client);
            if (server >= 0) ::close(server);
        }
    }

private:
    struct Chunk {
        Clock::time_point due;
        int to;
        std::vector<uint8_t> bytes;  // empty: the other side closed
    };

    static int Connect(const std::string& host, int port) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
        int fd = -1;
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd >= 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        return fd;
    }

    void relay(int client, int server) {
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::deque<Chunk> queue;
        bool open[2] = {true, true};
        const int fds[2] = {client, server};
        while (!stop_) {
            // What is due goes out; a close is passed on as a close of the writing side.
            while (!queue.empty() && queue.front().due <= Clock::now()) {
                Chunk c = std::move(queue.front());
                queue.pop_front();
                if (c.bytes.empty()) {
                    ::shutdown(c.to, SHUT_WR);
                    if (!open[0] && !open[1]) return;
                    continue;
                }
                ::send(c.to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
            }
            if (!open[0] && !open[1] && queue.empty()) return;
            pollfd p[2] = {{fds[0], static_cast<short>(open[0] ? POLLIN : 0), 0}, {fds[1], static_cast<short>(open[1] ? POLLIN : 0), 0}};
            int wait = 20;
            if (!queue.empty())
                wait = static_cast<int>(std::clamp<long long>(
                    std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - Clock::now()).count(), 0, 20));
            if (::poll(p, 2, wait) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                uint8_t buf[4096];
                const ssize_t k = ::recv(fds[i], buf, sizeof buf, 0);
                if (k <= 0) open[i] = false;
                queue.push_back({Clock::now() + delay_, fds[1 - i], k > 0 ? std::vector<uint8_t>(buf, buf + k) : std::vector<uint8_t>{}});
            }
        }
    }

    std::string host_;
    int port_;
    std::chrono::milliseconds delay_;
    int listen_ = -1;
    int listenPort_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testing_support
