// The real pp_sim binary on its own; the tool's exchanges with it are in tests/e2e.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "links/ComPort.h"
#include "protocol/CounterClient.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/SimProcess.h"

namespace {

using testing_support::SimProcess;

// Each option set must start the process and make it exit with code 2.
TEST(PpSimProcess, RefusesBadOptions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--address", "256"}, {"--framing", "sideways"}, {"--serial"}, {"--bogus"},
             {"--bus", "1,,2"}, {"--bus", "256"}, {"--bus", "1,2,1"}, {"--speed", "0"}, {"--bus", ""},
             {"--bus", "1,2", "--speed", "19200,57600,115200"}, {"--framing", "direct", "--bus", "1,2"},
             {"--miss", "1.5"}, {"--double", "-0.1"}, {"--wrong-way", "x"}, {"--miss", "0.6", "--double", "0.6"},
             {"--seed", "-1"}, {"--seed", "1e3"}, {"--miss"},
             {"--tcp", "127.0.0.1"}, {"--tcp", "::1:0"}, {"--tcp", "127.0.0.1:70000"}, {"--buses", "0"}, {"--buses", "501"},
             {"--tcp", "127.0.0.1:65535", "--buses", "2"}}) {
        SimProcess sim(args);
        ASSERT_TRUE(sim.started());
        // Only the first argument is streamed, so a failure message names the case only by its
        // first option.
        EXPECT_EQ(sim.waitExit(), 2) << args[0];
    }
}

// The serial number a counter at this address gives at this port speed; -1 for silence.
int SerialAt(const std::string& path, uint8_t address, int baud) {
    // -2 means the port would not open, which keeps it apart from -1, a counter that stayed
    // silent.
    links::ComPort port;
    if (!port.Open(path, baud)) return -2;
    const simtest::Bytes request = simtest::Request(proto::Framing::Addressed, proto::CmdReadInfo, address);
    port.Write(request.data(), request.size());
    // Exactly this many bytes are asked for; a short read or an answer the codec rejects counts as
    // silence.
    simtest::Bytes answer(23);
    if (port.Read(answer.data(), answer.size()) != answer.size() || !simtest::Accepted(proto::Framing::Addressed, answer))
        return -1;
    return simtest::RecordFrom<proto::DeviceInfo>(answer, proto::Framing::Addressed).SerialNumber;
}

TEST(PpSimProcess, ServesABusEachCounterAtItsAddressAndSpeedWithCommandsByAddress) {
    // Addresses and speeds pair by position, and the expectations below show serial numbers
    // counting up from 100 in the same order.
    SimProcess sim({"--bus", "1,2", "--speed", "19200,57600", "--serial", "100", "--wire-timing"});
    ASSERT_TRUE(sim.started());
    const std::string path = sim.firstLine();
    ASSERT_THAT(path, ::testing::HasSubstr("/dev/pts/"));
    EXPECT_EQ(SerialAt(path, 1, 19200), 100);
    // A counter answers only at its own speed, so address 2 is silent at 19200 and address 1 is
    // silent at 57600.
    EXPECT_EQ(SerialAt(path, 2, 19200), -1);
    EXPECT_EQ(SerialAt(path, 2, 57600), 101);
    EXPECT_EQ(SerialAt(path, 1, 57600), -1);

    // "@n" sends a command to one address. The expected state lines show only address 2 holding
    // the three ins, while both counters hold the one unprefixed out. Address 9 is reported as
    // missing.
    sim.say("@2 in 3\nout 1\n@9 in 1\nstate\n");
    EXPECT_THAT(sim.log("address 2 speed 57600"), ::testing::HasSubstr("no counter at address 9"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("address 1 speed 19200"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("waiting in 0 out 1"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("waiting in 3 out 1"));
    // "quit" ends the process cleanly, with exit code 0.
    sim.say("quit\n");
    EXPECT_EQ(sim.waitExit(), 0);
}

// A walk through a counter that misses, read as the tool reads it: the door is seen open, the
// passes arrive while the counter answers, and the simulator's own line matches the counts.
TEST(PpSimProcess, AWalkCountsWithTheErrorRatesWhileTheCounterAnswers) {
    // Only the miss rate is set, so the doubled and turned counts must stay 0, and the seed makes
    // the walk repeatable.
    SimProcess sim({"--miss", "0.3", "--seed", "11"});
    ASSERT_TRUE(sim.started());
    const std::string path = sim.firstLine();
    links::ComPort port;
    ASSERT_TRUE(port.Open(path, 19200));
    proto::CounterClient client(port, proto::Framing::Addressed, 250);

    sim.say("walk in 6\n");
    unsigned counted = 0, wrongWay = 0, reportsWithDoorOpen = 0;
    std::optional<std::string> done;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done && std::chrono::steady_clock::now() < end) {
        const auto r = client.readCounters();
        ASSERT_TRUE(r) << proto::FailureName(r.failure);
        // Repeated reports are skipped, so each report's counts are added once and the sums are
        // the totals the tool saw.
        if (!r->repeated) {
            counted += r->report.CountIn;
            // On a walk inward, any out count is a pass counted the wrong way.
            wrongWay += r->report.CountOut;
            reportsWithDoorOpen += (r->report.Status & proto::StatusDoorOpen) != 0;
        }
        // The loop ends at the first line the simulator writes after the walk command, or at the
        // 15-second deadline.
        done = sim.nextLine(50);
    }
    ASSERT_TRUE(done) << sim.log();
    EXPECT_GE(reportsWithDoorOpen, 2u) << "reports came during the walk, not only after it";
    // The missed figure comes from the tool's own count: counting 4 of 6 expects "missed 2 ...
    // counted 4".
    const std::string expected = "walk done address 250 way in passes 6 missed " + std::to_string(6 - counted) +
                                 " doubled 0 turned 0 counted " + std::to_string(counted) + " wrong_way 0";
    EXPECT_EQ(*done, expected);
    EXPECT_EQ(wrongWay, 0u);
    EXPECT_LT(counted, 6u) << "a 30 % miss rate with this seed misses some of six";
    // A read after the walk must show the door closed again.
    const auto last = client.readCounters();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->report.Status & proto::StatusDoorOpen) << "the door closed after the walk";

    // The same seed walks the same way again.
    SimProcess again({"--miss", "0.3", "--seed", "11"});
    // A second process with the same options and seed runs the same walk.
    ASSERT_TRUE(again.started());
    const std::string path2 = again.firstLine();
    links::ComPort port2;
    ASSERT_TRUE(port2.Open(path2, 19200));
    proto::CounterClient client2(port2, proto::Framing::Addressed, 250);
    again.say("walk in 6\n");
    std::optional<std::string> done2;
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done2 && std::chrono::steady_clock::now() < end2) {
        ASSERT_TRUE(client2.readCounters());
        done2 = again.nextLine(50);
    }
    // The whole final line must be equal, so the seed fixes exactly which passes are missed.
    EXPECT_EQ(done2, done);
    sim.say("quit\n");
    again.say("quit\n");
    EXPECT_EQ(sim.waitExit(), 0);
    EXPECT_EQ(again.waitExit(), 0);
}

}  // namespace
