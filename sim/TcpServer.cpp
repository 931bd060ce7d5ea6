/*
 * Serves one simulated bus to a single TCP client at a time. listen binds a non-blocking socket to
 * the first address that works and records the numeric host and port actually bound. start runs a
 * poll loop on its own thread that accepts connections, feeds received bytes into the bus, sends
 * back its output and wakes for the bus's next timed event. All bus access happens under mutex_.
 * stop signals the loop through wake_ and joins it, and the destructor stops the loop before
 * closing both sockets.
 */
#include "TcpServer.h"

#include <arpa/inet.h>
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

namespace sim {

namespace {

// The numeric address and port of a socket address, "127.0.0.1" / "::1" and its port.
bool Numeric(const sockaddr* a, socklen_t len, std::string* host, uint16_t* port) {
    char h[NI_MAXHOST], p[NI_MAXSERV];
    // The numeric flags keep this from doing any name lookup.
    if (::getnameinfo(a, len, h, sizeof h, p, sizeof p, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return false;
    *host = a->sa_family == AF_INET6 ? std::string("[") + h + "]" : std::string(h);
    *port = static_cast<uint16_t>(std::strtoul(p, nullptr, 10));
    return true;
}

void CloseFd(int& fd) {
    // Leaves fd at -1, so a second call does nothing.
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port) {
    std::string h, p;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // The port must follow the closing bracket directly: "[::1]:5000" gives "::1" and "5000".
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        // The last colon splits the text, as in "localhost:5000".
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        // An IPv6 address needs its brackets, or its last group would be taken for the port.
        if (h.find(':') != std::string::npos) return false;
    }
    // Digits only and at most five of them. "99999" passes this test but fails the 65535 check
    // below.
    if (h.empty() || p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long v = std::strtoul(p.c_str(), nullptr, 10);
    if (v > 65535) return false;
    *host = h;
    *port = static_cast<uint16_t>(v);
    return true;
}

TcpServer::TcpServer(SimBus& bus) : bus_(bus) {}

TcpServer::~TcpServer() {
    stop();
    CloseFd(client_);
    CloseFd(listen_);
}

bool TcpServer::listen(const std::string& host, uint16_t port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV fits because the service is always a decimal port.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        if (error) *error = host + ": " + ::gai_strerror(r);
        return false;
    }
    std::string why = "no address";
    // Stops at the first address that binds; why keeps the message of the last failure.
    for (addrinfo* a = found; a && listen_ < 0; a = a->ai_next) {
        // Non-blocking, so the accept loop ends on EAGAIN instead of hanging.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            why = std::string("socket: ") + std::strerror(errno);
            continue;
        }
        // A simulator started again at once takes its port back.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 8) != 0) {
            why = std::string("bind: ") + std::strerror(errno);
            ::close(fd);
            continue;
        }
        listen_ = fd;
    }
    ::freeaddrinfo(found);
    if (listen_ < 0) {
        if (error) *error = host + ":" + service + ": " + why;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // getsockname gives the real port, which differs from the one asked for when port 0 was
    // requested.
    if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len) != 0 ||
        !Numeric(reinterpret_cast<sockaddr*>(&bound), len, &host_, &port_)) {
        if (error) *error = std::string("getsockname: ") + std::strerror(errno);
        CloseFd(listen_);
        return false;
    }
    return true;
}

std::string TcpServer::url() const { return "tcp://" + host_ + ":" + std::to_string(port_); }

void TcpServer::tell(const std::string& what) {
    if (onEvent) onEvent(what);
}

void TcpServer::accept() {
    while (true) {
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        // Loops until every pending connection has been taken.
        int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting (EAGAIN), or no descriptor left: the next poll tries again
        }
        std::string host;
        uint16_t port = 0;
        const std::string who = Numeric(reinterpret_cast<sockaddr*>(&from), len, &host, &port)
                                    ? host + ":" + std::to_string(port)
                                    : std::string("?");
        if (client_ >= 0) {
            // One master on one bus: a second one would have its requests answered to the
            // first, or mixed into its frames.
            ::close(fd);
            tell("client " + who + " refused: " + peer_ + " is connected");
            continue;
        }
        // Answers go out as they are made, not held back to fill a segment.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Ownership of fd passes to client_, which dropClient or the destructor closes.
        client_ = fd;
        peer_ = who;
        tell("client " + who + " connected");
    }
}

void TcpServer::dropClient(const char* why) {
    CloseFd(client_);
    // peer_ is still set here so the message can name the client; it is cleared afterwards.
    tell("client " + peer_ + " " + why);
    peer_.clear();
}

void TcpServer::service() {
    if (client_ < 0) return;
    uint8_t buf[512];
    // poll reported readiness once, so the loop reads until recv would block, staying on a socket
    // that is still open.
    while (client_ >= 0) {
        const ssize_t k = ::recv(client_, buf, sizeof buf, 0);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // A zero-length read means the client closed the connection in order.
        if (k == 0) return dropClient("left");
        if (k < 0) return dropClient("failed");
        Bytes out;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A TCP stream has no line speed: each counter hears at its own.
            const auto now = SimBus::Clock::now();
            bus_.receive(buf, static_cast<size_t>(k), 0, now);
            // Output is taken with the same timestamp the request was fed with.
            out = bus_.takeOutput(now);
        }
        // Sent after the lock is released, so a slow send never holds the bus.
        send(out);
    }
}

void TcpServer::tick() {
    Bytes out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Collects output that has become due with time alone, without a new request.
        out = bus_.takeOutput(SimBus::Clock::now());
    }
    send(out);
}

std::optional<SimBus::Time> TcpServer::nextEvent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bus_.nextEvent();
}

void TcpServer::send(const Bytes& out) {
    size_t sent = 0;
    // Stops as soon as dropClient has reset client_ to -1.
    while (client_ >= 0 && sent < out.size()) {
        const ssize_t w = ::send(client_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (w > 0) {
            sent += static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client reads nothing and its queue is full: the rest is lost, as on a wire.
            return;
        } else {
            // Other errors, EPIPE among them (MSG_NOSIGNAL avoids SIGPIPE), drop the client, which
            // ends the loop.
            dropClient("failed");
        }
    }
}

void TcpServer::start() {
    // Does nothing if the loop is already running or listen has not succeeded.
    if (thread_.joinable() || listen_ < 0) return;
    // No thread is started when the wake channel cannot be opened, because stop could not end it.
    if (!wake_.open()) return;
    thread_ = std::thread([this] { run(); });
}

void TcpServer::stop() {
    if (!thread_.joinable()) return;
    wake_.wake();
    thread_.join();
    wake_.close();
}

void TcpServer::run() {
    while (true) {
        // poll ignores a negative descriptor, so client_ at -1 simply takes no part.
        pollfd p[3] = {{listen_, POLLIN, 0}, {client_, POLLIN, 0}, {wake_.readEnd(), POLLIN, 0}};
        // The bus's next event, when there is one, bounds the wait, so timed output goes out on
        // time.
        const int r = PollUntil(p, 3, nextEvent());
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A wake-up from stop ends the thread before any more bus work.
        if (p[2].revents) return;
        // The client first: one that left makes room for the one that connects next.
        if (p[1].revents) service();
        if (p[0].revents) accept();
        // Runs on every pass, whether the wake came from data or from the deadline.
        tick();
    }
}

}  // namespace sim
