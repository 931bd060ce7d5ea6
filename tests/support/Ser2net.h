// Debian's ser2net run as a child process serving one device (a pty's slave side) on a free
// loopback port, raw or by RFC 2217, with its configuration in a temporary folder. The tests
// of the remote ports reach a real serial device server through it. Linux only.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Timing.h"

namespace testing_support {

inline const char* Ser2netBinary() { return "/usr/sbin/ser2net"; }
inline bool Ser2netInstalled() { return ::access(Ser2netBinary(), X_OK) == 0; }

// A loopback port nobody listens on now: the system's pick for a socket bound to port 0.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Whether something listens on the loopback port, as the kernel's table of TCP sockets says
// (a connection to ask would make ser2net open the device).
inline bool Listening(int port) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const size_t colon = local.rfind(':');
            if (colon == std::string::npos || state != "0A") continue;
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) return true;
        }
    }
    return false;
}

class Ser2net {
public:
    enum class Mode { Raw, Rfc2217 };

    // Serves the device at 19200 8N1; a port another run took first is given up for another.
    Ser2net(const std::string& device, Mode mode) : mode_(mode) {
        char pattern[] = "/tmp/pp-ser2net-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir_ = pattern;
        for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
            port_ = FreeLoopbackPort();
            const std::string config = dir_ + "/ser2net.yaml";
            std::ofstream(config) << "connection: &bench\n"
                                  << "  accepter: " << (mode == Mode::Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1,"
                                  << port_ << "\n"
                                  << "  connector: serialdev," << device << ",19200n81,local\n";
            child_ = std::make_unique<ChildProcess>(
                Ser2netBinary(), ChildProcess::Setup{{"-n", "-c", config, "-P", dir_ + "/ser2net.pid"}, ChildEnvironment({}),
                                                     {ChildProcess::Stream::Null}, {ChildProcess::Stream::Null},
                                                     {ChildProcess::Stream::Null}, {}});
            int code = 0;
            ready_ = WaitUntil([&] { return Listening(port_) || child_->ended(&code); }) && Listening(port_);
        }
    }
    ~Ser2net() {
        stop();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::string url() const { return std::string(mode_ == Mode::Rfc2217 ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port_); }
    // The server ends, closing every connection it had.
    void stop() {
        if (!child_) return;
        child_->signal(SIGTERM);
        if (child_->waitExit(5000) == -1) child_->signal(SIGKILL);
        child_.reset();
    }

private:
    Mode mode_;
    std::string dir_;
    int port_ = 0;
    bool ready_ = false;
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace testing_support
