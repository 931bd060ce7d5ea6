// The real pp_conf on Qt's offscreen platform: where it keeps Config.ini, and that a terminating
// signal ends it through the window's close, which writes the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SignalCase {
    const char* name;
    int signal;
    bool userConfig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class PpConfProcess : public ::testing::TestWithParam<SignalCase> {
protected:
    TempDir tmp;
    fs::path work = tmp.path() / "work";
    fs::path xdg = tmp.path() / "xdg";
    fs::path log = tmp.path() / "stderr.txt";
    pid_t pid = -1;

    void SetUp() override { fs::create_directories(work); }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Started in `work`, with its own XDG_CONFIG_HOME and HOME and no extra ports.
    void start(std::vector<std::string> args) {
        std::vector<std::string> env;
        const std::vector<std::string> replaced{"QT_QPA_PLATFORM=", "XDG_CONFIG_HOME=", "HOME=", "PP_EXTRA_PORTS="};
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (std::none_of(replaced.begin(), replaced.end(), [&](const std::string& r) { return v.rfind(r, 0) == 0; }))
                env.push_back(v);
        }
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_CONFIG_HOME=" + xdg.string());
        env.push_back("HOME=" + (tmp.path() / "home").string());
        args.insert(args.begin(), PP_CONF_BINARY);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, work.c_str());
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, PP_CONF_BINARY, &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }

    // FormCreate writes the default file, after the signals are caught: the window is up.
    bool waitFor(const fs::path& file, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::error_code ec;
        while (!fs::exists(file, ec)) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The exit code, or -1 when it died of a signal or did not end in time.
    int waitExit(int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
};

TEST_P(PpConfProcess, ASignalClosesTheWindowWhichWritesConfigIni) {
    const SignalCase& c = GetParam();
    start(c.userConfig ? std::vector<std::string>{"--user-config"} : std::vector<std::string>{});
    ASSERT_GT(pid, 0);
    const fs::path kept = c.userConfig ? xdg / "pp_conf" / "Config.ini" : work / "Config.ini";
    const fs::path other = c.userConfig ? work / "Config.ini" : xdg;
    ASSERT_TRUE(waitFor(kept)) << ReadAll(log);
    struct stat before {};
    ASSERT_EQ(::stat(kept.c_str(), &before), 0);

    ::kill(pid, c.signal);
    EXPECT_EQ(waitExit(), 0) << ReadAll(log);
    // The close replaces the file through a new one: another inode means it was written again.
    struct stat after {};
    ASSERT_EQ(::stat(kept.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadAll(kept).rfind("Interface=0\r\nBaudRateConnect=0\r\nAdrConn=250\r\nPort=", 0), 0u);
    EXPECT_FALSE(fs::exists(other));
}

INSTANTIATE_TEST_SUITE_P(Signals, PpConfProcess,
                         ::testing::Values(SignalCase{"TermFromTheShell", SIGTERM, false},
                                           SignalCase{"IntFromTheMenuStart", SIGINT, true},
                                           SignalCase{"HangupFromTheShell", SIGHUP, false}));

}  // namespace
