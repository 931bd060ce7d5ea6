// Serves a bus of simulated counters on a TCP listener, bytes as they are (what a serial device
// server's raw mode gives a client): the bytes a client sends reach the bus, the counters'
// answers go back to it. One client at a time, as one master on one bus: a second one that
// connects meanwhile is closed at once, which its side sees as the port gone, never as a
// silent counter. Runs inside a caller's poll loop (pp_sim) or on its own thread (tests).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/ServingThread.h"
#include "sim/SimBus.h"

namespace sim {

// "127.0.0.1:4000", "localhost:0", "[::1]:0": the host and the port. false for anything else
// (no port, a port past 65535, brackets not closed).
bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port);

class TcpServer {
public:
    explicit TcpServer(SimBus& bus);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on host:port (port 0: one the system picks). false, with the reason, when the
    // host is none or the port cannot be had.
    bool listen(const std::string& host, uint16_t port, std::string* error = nullptr);
    // The port listened on, the one picked when 0 was asked.
    uint16_t port() const { return port_; }
    // "tcp://127.0.0.1:41234", "tcp://[::1]:41234": what a client opens.
    std::string url() const;

    int listenFd() const { return listen_; }
    int clientFd() const { return client_; }  // -1 while nobody is connected

    // Call when listenFd() is readable: takes the waiting connection, or refuses it when a
    // client is already connected.
    void accept();
    // Call when clientFd() is readable or hung up: feeds what came to the bus and sends the
    // answers; a client that closed or failed is let go, and the next one may connect.
    void service();
    // Sends the answer bytes whose time has come (line timing); call at nextEvent().
    void tick();
    std::optional<SimBus::Time> nextEvent();

    // Connections taken, refused and ended, for the log: "client 127.0.0.1:5000 connected".
    std::function<void(const std::string&)> onEvent;

    // Background serving, for tests: accept() and service() as they are due until stop().
    void start();
    void stop();

    // The bus, safe against the serving thread.
    template <class F>
    auto withBus(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(bus_);
    }

private:
    void run();
    void send(const Bytes& out);
    void dropClient(const char* why);
    void tell(const std::string& what);

    SimBus& bus_;
    std::mutex mutex_;
    int listen_ = -1;
    int client_ = -1;
    std::string host_;  // as url() shows it: brackets around an IPv6 address
    std::string peer_;  // the connected client, for the log
    uint16_t port_ = 0;
    WakePipe wake_;
    std::thread thread_;
};

}  // namespace sim
