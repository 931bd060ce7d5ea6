// The real pp_sim binary: its path line, its frame log, its script on standard input, and how
// it ends.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "links/Comport.h"
#include "protocol/Threaddata.h"
#include "tests/sim/SimTestSupport.h"
#include "ui/FormModel.h"

extern char** environ;

namespace {

using namespace simtest;
using ::testing::HasSubstr;

class FixedClock : public proto::Clock {
public:
    proto::TimeOfDay now() const override { return {12, 0, 1}; }
};

// pp_sim as a child with its three standard streams on pipes.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        args.insert(args.begin(), PP_SIM_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, PP_SIM_BINARY, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
        ::fcntl(stderr_, F_SETFL, O_NONBLOCK);
    }
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) ::close(fd);
    }

    bool started() const { return pid_ > 0; }

    // The first line of standard output.
    std::string firstLine(int timeoutMs = 5000) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(stdout_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    void say(const std::string& text) { EXPECT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    void closeStdin() {
        ::close(stdin_);
        stdin_ = -1;
    }

    // Everything written to standard error so far; waits up to timeoutMs for `wanted`.
    const std::string& log(const std::string& wanted = "", int timeoutMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            char buf[4096];
            ssize_t k;
            while ((k = ::read(stderr_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<size_t>(k));
            if (wanted.empty() || err_.find(wanted) != std::string::npos || std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return err_;
    }

    void signal(int sig) { ::kill(pid_, sig); }

    // The exit code, or -1 when it did not end in time (or died of a signal).
    int waitExit(int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    std::string err_;
};

// The tool's side: the form model and program state on the serial port interface.
class Tool {
public:
    Tool() {
        form.cbInterface.setItemIndex(2);
        state.comLink = &port;
        state.set(proto::ExchangeIdle);
    }
    void exchange(uint8_t command) {
        proto::BuildRequest(proto::Frame(state.AddressedBuffer), command, 250);
        proto::Exchange(ctx);
    }
    ui::FormModel form;
    proto::ProgramState state;
    links::ComPort port;
    FixedClock clock;
    proto::ExchangeContext ctx{form, state, clock, nullptr};
};

TEST(PpSimProcess, ServesTheToolOnItsPtyLogsFramesAndTakesScriptCommands) {
    SimProcess sim({"--serial", "4321", "--firmware", "Тест-1.2", "--voltage", "12.5"});
    ASSERT_TRUE(sim.started());
    const std::string path = sim.firstLine();
    ASSERT_THAT(path, HasSubstr("/dev/pts/"));

    Tool tool;
    ASSERT_TRUE(tool.port.Open(path, 19200));
    tool.exchange(proto::CmdReadInfo);
    EXPECT_EQ(tool.form.lbSN.text(), "4321");
    EXPECT_EQ(tool.form.lbFW.text(), "Тест-1.2");
    EXPECT_EQ(tool.form.lbVolt.text(), "12.5В");
    EXPECT_THAT(sim.log("-> 3E FA 53 17 00"), HasSubstr("<- 31 FA 53 06 00 16"));

    // The script reaches the counter before the next poll: "state" answers only after it.
    sim.say("in 3\nout 1\ndance\nstate\n");
    EXPECT_THAT(sim.log("waiting in 3 out 1"), HasSubstr("waiting in 3 out 1"));
    EXPECT_THAT(sim.log(), HasSubstr("unknown command: dance"));
    tool.exchange(proto::CmdReadCounters);
    EXPECT_EQ(tool.form.lbIn.text(), "3");
    EXPECT_EQ(tool.form.lbOut.text(), "1");
    EXPECT_EQ(tool.form.memoError.lines(), std::vector<std::string>{"Устройство работает нормально."});
    EXPECT_THAT(sim.log("<- 41 FA 06 06 00 35"), HasSubstr("<- 41 FA 06 06 00 35"));

    // The pty survives the client closing and opening it again.
    tool.port.CloseHandle();
    ASSERT_TRUE(tool.port.Open(path, 19200));
    sim.say("silence 1\n");
    sim.say("state\n");
    sim.log("silent for 1");
    tool.exchange(proto::CmdReadSettings);
    EXPECT_EQ(tool.form.memoInfo.lines().back(), "Ошибка при приеме RS485 null 12:00:01");
    tool.exchange(proto::CmdReadSettings);
    EXPECT_EQ(tool.form.lbAdr.text(), "250");

    sim.say("quit\n");
    EXPECT_EQ(sim.waitExit(), 0);
}

TEST(PpSimProcess, KeepsServingAfterItsInputEndsAndStopsCleanlyOnSigterm) {
    SimProcess sim({"--framing", "addressed", "--address", "17"});
    ASSERT_TRUE(sim.started());
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    sim.closeStdin();

    Tool tool;
    ASSERT_TRUE(tool.port.Open(path, 19200));
    proto::BuildRequest(proto::Frame(tool.state.AddressedBuffer), proto::CmdReadSettings, 17);
    proto::Exchange(tool.ctx);
    EXPECT_EQ(tool.form.lbAdr.text(), "17");

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.waitExit(), 0);
}

TEST(PpSimProcess, RefusesBadOptions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--address", "256"}, {"--framing", "sideways"}, {"--serial"}, {"--bogus"}}) {
        SimProcess sim(args);
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.waitExit(), 2) << args[0];
    }
}

}  // namespace
