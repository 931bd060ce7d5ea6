// pp_sim, the simulated counter, run as a child process for the tests that need the real
// binary. PP_SIM_BINARY names it; the test target defines it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testing_support {

// pp_sim as a child with its three standard streams on pipes.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args, const char* binary = PP_SIM_BINARY)
        : child_(binary, {std::move(args), ChildEnvironment({}), {ChildProcess::Stream::Pipe},
                          {ChildProcess::Stream::Pipe}, {ChildProcess::Stream::Pipe}, {}}) {
        if (child_.fd(2) >= 0) ::fcntl(child_.fd(2), F_SETFL, O_NONBLOCK);
    }

    bool started() const { return child_.started(); }

    // The first line of standard output.
    std::string firstLine(int timeoutMs = 5000) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{child_.fd(1), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(child_.fd(1), &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    // The next whole line of standard output, if one comes within timeoutMs; a part of a line
    // is kept for the next call.
    std::optional<std::string> nextLine(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            pollfd p{child_.fd(1), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char c;
            if (::read(child_.fd(1), &c, 1) != 1) break;
            if (c == '\n') return std::exchange(partial_, {});
            partial_ += c;
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }

    void say(const std::string& text) {
        EXPECT_EQ(::write(child_.fd(0), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeStdin() { child_.closeStdin(); }

    // Everything written to standard error so far; waits up to timeoutMs for `wanted`.
    const std::string& log(const std::string& wanted = "", int timeoutMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            char buf[4096];
            ssize_t k;
            while ((k = ::read(child_.fd(2), buf, sizeof buf)) > 0) err_.append(buf, static_cast<size_t>(k));
            if (wanted.empty() || err_.find(wanted) != std::string::npos || std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return err_;
    }

    void signal(int sig) { child_.signal(sig); }

    // The exit code, or -1 when it did not end in time (or died of a signal).
    int waitExit(int timeoutMs = 5000) { return child_.waitExit(timeoutMs); }

private:
    ChildProcess child_;
    std::string err_;
    std::string partial_;
};

}  // namespace testing_support
