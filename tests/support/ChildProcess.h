// A program of ours run as a child process, as a script or a desktop starts it: its arguments,
// its environment, where its standard streams go, and its end. The tests that need a real
// binary (pp_sim, pp_ctl, pp_conf) build on this.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testing_support {

// The environment the child gets: this process's own with `given` put over it (a variable
// named in `given` is taken from there), and the variables named in `dropped` left out.
inline std::vector<std::string> ChildEnvironment(const std::vector<std::string>& given,
                                                 const std::vector<std::string>& dropped = {}) {
    std::vector<std::string> vars = given;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string key = v.substr(0, v.find('=') + 1);
        bool replaced = false;
        for (const std::string& g : given) replaced = replaced || g.rfind(key, 0) == 0;
        for (const std::string& d : dropped) replaced = replaced || key == d + "=";
        if (!replaced) vars.push_back(v);
    }
    return vars;
}

class ChildProcess {
public:
    // Where a standard stream goes: a pipe this side reads or writes, /dev/null, or a file
    // (standard input reads it; the others write it from its start).
    struct Stream {
        enum Kind { Inherit, Pipe, Null, File };
        Stream(Kind k = Inherit, std::string f = {}) : kind(k), file(std::move(f)) {}
        Kind kind;
        std::string file;
    };
    struct Setup {
        std::vector<std::string> args;  // after the program's name
        std::vector<std::string> env;   // the whole environment; see ChildEnvironment
        Stream in, out, err;
        std::string workDir;  // empty: this process's own
    };

    ChildProcess(const char* binary, Setup setup) {
        Stream* streams[3] = {&setup.in, &setup.out, &setup.err};
        int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
        for (int i = 0; i < 3; ++i) {
            if (streams[i]->kind == Stream::Pipe && !MakePipe(pipes[i])) {
                for (auto& p : pipes)
                    for (int end : p)
                        if (end >= 0) ::close(end);
                return;
            }
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (!setup.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, setup.workDir.c_str());
        for (int i = 0; i < 3; ++i) {
            switch (streams[i]->kind) {
            case Stream::Inherit: break;
            case Stream::Pipe: posix_spawn_file_actions_adddup2(&fa, pipes[i][i == 0 ? 0 : 1], i); break;
            case Stream::Null: posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0); break;
            case Stream::File:
                // Standard input reads the file; the others write it afresh.
                posix_spawn_file_actions_addopen(&fa, i, streams[i]->file.c_str(), i == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
                break;
            }
        }
        setup.args.insert(setup.args.begin(), binary);
        std::vector<char*> argv, envp;
        for (std::string& a : setup.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : setup.env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, binary, &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // This side keeps the write end of the child's input and the read ends of its output.
        for (int i = 0; i < 3; ++i) {
            if (pipes[i][0] < 0) continue;
            ::close(pipes[i][i == 0 ? 0 : 1]);
            fds_[i] = pipes[i][i == 0 ? 1 : 0];
        }
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // While it runs; -1 once it has ended or never started.
    pid_t pid() const { return pid_; }
    // This side's end of a piped stream (0, 1, 2); -1 when it is no pipe.
    int fd(int stream) const { return fds_[stream]; }
    void closeStdin() {
        if (fds_[0] >= 0) ::close(fds_[0]);
        fds_[0] = -1;
    }

    // Only while it runs: a pid of -1 would signal every process we may signal.
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    // Looks once whether the child has ended: its exit code, or -1 when it died of a signal;
    // false while it runs.
    bool ended(int* code) {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    // The exit code, or -1 when it died of a signal or did not end in time.
    int waitExit(int timeoutMs, int pollMs = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int code = -1;
            if (ended(&code)) return code;
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        }
        return -1;
    }

private:
    // A pipe whose ends the child does not inherit but through the dup2 above.
    static bool MakePipe(int p[2]) {
        if (::pipe(p) != 0) return false;
        ::fcntl(p[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(p[1], F_SETFD, FD_CLOEXEC);
        return true;
    }

    pid_t pid_ = -1;
    int fds_[3] = {-1, -1, -1};
};

}  // namespace testing_support
