// The window's exchanges against the real pp_sim binary: its path line, its frame log, its
// script on standard input, and how it ends.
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

#include "links/ComPort.h"
#include "ui/Exchange.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/SimProcess.h"
#include "ui/FormModel.h"

namespace {

using namespace simtest;
using ::testing::HasSubstr;
using testing_support::SimProcess;

// The tool's side: the form model and program state on the serial port interface.
class Tool {
public:
    Tool() {
        form.cbInterface.setItemIndex(2);
        state.comLink = &port;
        state.set(ui::ExchangeIdle);
    }
    void exchange(uint8_t command) {
        proto::BuildRequest(proto::Frame(state.AddressedBuffer), command, 250);
        ui::Exchange(ctx);
    }
    ui::FormModel form;
    ui::ProgramState state;
    links::ComPort port;
    testing_support::FixedClock clock{{12, 0, 1}};
    ui::ExchangeContext ctx{form, state, clock, nullptr};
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
    ui::Exchange(tool.ctx);
    EXPECT_EQ(tool.form.lbAdr.text(), "17");

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.waitExit(), 0);
}

}  // namespace
