// pp_ctl run as a child process, the way a script runs it: arguments, extra environment, its
// output and its exit code. PP_CTL_BINARY names it; the test target defines it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace clitest {

struct CtlResult {
    int code = -1;  // -1: did not end in time, or died of a signal
    std::string out;
    std::string err;
};

class CtlProcess {
public:
    CtlProcess(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        args.insert(args.begin(), PP_CTL_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The environment given wins over the inherited one.
        std::vector<std::string> vars = env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            const std::string key = v.substr(0, v.find('=') + 1);
            bool overridden = false;
            for (const std::string& g : env) overridden = overridden || g.rfind(key, 0) == 0;
            if (!overridden) vars.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, PP_CTL_BINARY, &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~CtlProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0) ::close(fd);
    }

    void signal(int sig) { ::kill(pid_, sig); }

    // Reads what comes until `wanted` shows on standard output or the time is up.
    bool awaitOutput(const std::string& wanted, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (result_.out.find(wanted) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pump(50);
        }
        return true;
    }

    // Waits for the end; the output and the exit code.
    const CtlResult& finish(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            pump(20);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                result_.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        while (pump(0)) {
        }
        return result_;
    }

private:
    // true when something was read.
    bool pump(int waitMs) {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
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

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    CtlResult result_;
};

// Runs pp_ctl to its end.
inline CtlResult RunCtl(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    CtlProcess p(args, env);
    return p.finish();
}

}  // namespace clitest
