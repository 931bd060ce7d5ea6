// The real pp_conf on Qt's offscreen platform: where it keeps Config.ini, and that a terminating
// signal ends it through the window's close, which writes the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildEnvironment;
using testing_support::ChildProcess;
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
    std::unique_ptr<ChildProcess> child;

    void SetUp() override { fs::create_directories(work); }

    // Started in `work`, with its own XDG_CONFIG_HOME and HOME and no extra ports.
    void start(std::vector<std::string> args) {
        child = std::make_unique<ChildProcess>(
            PP_CONF_BINARY,
            ChildProcess::Setup{std::move(args),
                                ChildEnvironment({"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + xdg.string(),
                                                  "HOME=" + (tmp.path() / "home").string()},
                                                 {"PP_EXTRA_PORTS"}),
                                {}, {}, {ChildProcess::Stream::File, log.string()}, work.string()});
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
    int waitExit(int timeoutMs = 20000) { return child->waitExit(timeoutMs, 20); }
};

TEST_P(PpConfProcess, ASignalClosesTheWindowWhichWritesConfigIni) {
    const SignalCase& c = GetParam();
    start(c.userConfig ? std::vector<std::string>{"--user-config"} : std::vector<std::string>{});
    ASSERT_TRUE(child->started());
    const fs::path kept = c.userConfig ? xdg / "pp_conf" / "Config.ini" : work / "Config.ini";
    const fs::path other = c.userConfig ? work / "Config.ini" : xdg;
    ASSERT_TRUE(waitFor(kept)) << ReadAll(log);
    struct stat before {};
    ASSERT_EQ(::stat(kept.c_str(), &before), 0);

    child->signal(c.signal);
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
