// The real pp_sim binary on its own; the tool's exchanges with it are in tests/e2e.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "links/ComPort.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/SimProcess.h"

namespace {

using testing_support::SimProcess;

TEST(PpSimProcess, RefusesBadOptions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--address", "256"}, {"--framing", "sideways"}, {"--serial"}, {"--bogus"},
             {"--bus", "1,,2"}, {"--bus", "256"}, {"--bus", "1,2,1"}, {"--speed", "0"}, {"--bus", ""},
             {"--bus", "1,2", "--speed", "19200,57600,115200"}, {"--framing", "direct", "--bus", "1,2"}}) {
        SimProcess sim(args);
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.waitExit(), 2) << args[0];
    }
}

// The serial number a counter at this address gives at this port speed; -1 for silence.
int SerialAt(const std::string& path, uint8_t address, int baud) {
    links::ComPort port;
    if (!port.Open(path, baud)) return -2;
    const simtest::Bytes request = simtest::Request(proto::Framing::Addressed, proto::CmdReadInfo, address);
    port.Write(request.data(), request.size());
    simtest::Bytes answer(23);
    if (port.Read(answer.data(), answer.size()) != answer.size() || !simtest::Accepted(proto::Framing::Addressed, answer))
        return -1;
    return simtest::RecordFrom<proto::DeviceInfo>(answer, proto::Framing::Addressed).SerialNumber;
}

TEST(PpSimProcess, ServesABusEachCounterAtItsAddressAndSpeedWithCommandsByAddress) {
    SimProcess sim({"--bus", "1,2", "--speed", "19200,57600", "--serial", "100", "--wire-timing"});
    ASSERT_TRUE(sim.started());
    const std::string path = sim.firstLine();
    ASSERT_THAT(path, ::testing::HasSubstr("/dev/pts/"));
    EXPECT_EQ(SerialAt(path, 1, 19200), 100);
    EXPECT_EQ(SerialAt(path, 2, 19200), -1);
    EXPECT_EQ(SerialAt(path, 2, 57600), 101);
    EXPECT_EQ(SerialAt(path, 1, 57600), -1);

    sim.say("@2 in 3\nout 1\n@9 in 1\nstate\n");
    EXPECT_THAT(sim.log("address 2 speed 57600"), ::testing::HasSubstr("no counter at address 9"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("address 1 speed 19200"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("waiting in 0 out 1"));
    EXPECT_THAT(sim.log(), ::testing::HasSubstr("waiting in 3 out 1"));
    sim.say("quit\n");
    EXPECT_EQ(sim.waitExit(), 0);
}

}  // namespace
