// pp_ctl run as a child process, the way a script runs it: arguments, extra environment, its
// output and its exit code. PP_CTL_BINARY names it; the test target defines it.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace clitest {

struct CtlResult {
    int code = -1;  // -1: did not end in time, or died of a signal
    std::string out;
    std::string err;
};

class CtlProcess {
public:
    // The environment given wins over the inherited one. input: a file for standard input;
    // none: nothing comes there.
    CtlProcess(std::vector<std::string> args, const std::vector<std::string>& env = {}, const std::string& input = {})
        : child_(PP_CTL_BINARY, {std::move(args), testing_support::ChildEnvironment(WithLanguage(env)),
                                 input.empty() ? Stream(Stream::Null) : Stream(Stream::File, input), {Stream::Pipe}, {Stream::Pipe}, {}}) {}

    // Standard input on a pipe this side writes, as a script driving pp_ctl has it.
    struct PipedInput {};
    CtlProcess(std::vector<std::string> args, const std::vector<std::string>& env, PipedInput)
        : child_(PP_CTL_BINARY, {std::move(args), testing_support::ChildEnvironment(WithLanguage(env)), {Stream::Pipe},
                                 {Stream::Pipe}, {Stream::Pipe}, {}}) {}

    void signal(int sig) { child_.signal(sig); }
    // Writes to standard input (PipedInput); true when all of it went.
    bool type(const std::string& text) {
        return ::write(child_.fd(0), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void closeStdin() { child_.closeStdin(); }

    // As awaitOutput, on standard error.
    bool awaitError(const std::string& wanted, int timeoutMs = 5000, size_t times = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Occurrences(result_.err, wanted) < times) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pump(50);
        }
        return true;
    }
    const CtlResult& sofar() const { return result_; }

    // Reads what comes until `wanted` shows on standard output (`times` times) or the time is up.
    bool awaitOutput(const std::string& wanted, int timeoutMs = 5000, size_t times = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Occurrences(result_.out, wanted) < times) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pump(50);
        }
        return true;
    }

    // Waits for the end; the output and the exit code.
    const CtlResult& finish(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (child_.started() && std::chrono::steady_clock::now() < end) {
            pump(20);
            child_.ended(&result_.code);
        }
        while (pump(0)) {
        }
        return result_;
    }

private:
    using Stream = testing_support::ChildProcess::Stream;

    static size_t Occurrences(const std::string& text, const std::string& piece) {
        if (piece.empty()) return static_cast<size_t>(-1);  // shows any number of times
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
        return n;
    }

    // pp_ctl's words follow the locale: a case hears its own English unless it sets one.
    static std::vector<std::string> WithLanguage(std::vector<std::string> env) {
        for (const std::string& v : env)
            if (v.rfind("LC_ALL=", 0) == 0 || v.rfind("LC_MESSAGES=", 0) == 0 || v.rfind("LANG=", 0) == 0) return env;
        env.push_back("LC_ALL=C");
        return env;
    }

    // true when something was read.
    bool pump(int waitMs) {
        pollfd p[2] = {{child_.fd(1), POLLIN, 0}, {child_.fd(2), POLLIN, 0}};
        if (::poll(p, 2, waitMs) <= 0) return false;
        std::string* sinks[2] = {&result_.out, &result_.err};
        bool got = false;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t k = ::read(p[i].fd, buf, sizeof buf);
            if (k > 0) {
                sinks[i]->append(buf, static_cast<size_t>(k));
                got = true;
            }
        }
        return got;
    }

    testing_support::ChildProcess child_;
    CtlResult result_;
};

// Runs pp_ctl to its end.
inline CtlResult RunCtl(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    CtlProcess p(args, env);
    return p.finish();
}

}  // namespace clitest
