// pp_ctl through remote ports end to end: pp_sim on a pty served by Debian's ser2net, raw and
// by RFC 2217; a relay that holds each chunk 300 ms each way; a server of our own that sends
// a bus's frames in chunks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "protocol/Commands.h"
#include "protocol/Frames.h"
#include "tests/cli/CtlProcess.h"
#include "tests/links/FakeServer.h"
#include "tests/support/Ser2net.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SlowRelay.h"

namespace {

using clitest::CtlProcess;
using clitest::CtlResult;
using clitest::RunCtl;
using testing_support::Ser2net;
using testing_support::SimProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// pp_sim answering only at its own speed, behind ser2net.
class RemoteSim {
public:
    RemoteSim(Ser2net::Mode mode, Args simArgs = {}) {
        simArgs.insert(simArgs.begin(), "--check-speed");
        sim_ = std::make_unique<SimProcess>(simArgs);
        path_ = sim_->firstLine();
        server_ = std::make_unique<Ser2net>(path_, mode);
    }
    bool ok() const { return path_.rfind("/dev/", 0) == 0 && server_->ready(); }
    std::string url() const { return server_->url(); }
    Ser2net& server() { return *server_; }
    SimProcess& process() { return *sim_; }
    CtlResult run(Args args) const {
        args.insert(args.begin(), {"--port", url()});
        return RunCtl(args);
    }
    // A script line, taken before this returns ("state" is answered after it).
    void say(const std::string& line) {
        const size_t before = Count(sim_->log("", 0));
        sim_->say(line + "\nstate\n");
        testing_support::WaitUntil([&] { return Count(sim_->log("", 10)) > before; });
    }

private:
    static size_t Count(const std::string& log) {
        size_t n = 0;
        for (size_t at = log.find("| acks"); at != std::string::npos; at = log.find("| acks", at + 1)) ++n;
        return n;
    }
    std::unique_ptr<SimProcess> sim_;
    std::string path_;
    std::unique_ptr<Ser2net> server_;
};

struct CommandCase {
    const char* name;
    Ser2net::Mode mode;
    Args args;
    int code;
    const char* output;  // on standard output
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class RemoteCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RemoteCommands, WorkThroughTheServerAsOnALocalPort) {
    const CommandCase& c = GetParam();
    if (!testing_support::Ser2netInstalled()) GTEST_SKIP() << "ser2net is not installed";
    RemoteSim sim(c.mode);
    ASSERT_TRUE(sim.ok());
    const CtlResult r = sim.run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.output)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Both, RemoteCommands,
    ::testing::Values(
        CommandCase{"RawInfo", Ser2net::Mode::Raw, {"info"}, 0, "serial number           1234"},
        CommandCase{"Rfc2217Info", Ser2net::Mode::Rfc2217, {"info"}, 0, "serial number           1234"},
        CommandCase{"RawSettings", Ser2net::Mode::Raw, {"settings"}, 0, "distance                98 cm"},
        CommandCase{"Rfc2217Counters", Ser2net::Mode::Rfc2217, {"counters"}, 0, "in"},
        CommandCase{"Rfc2217WatchTwice", Ser2net::Mode::Rfc2217, {"watch", "--count", "2", "--interval", "0.1"}, 0, "250"},
        CommandCase{"Rfc2217ScanAllSpeeds", Ser2net::Mode::Rfc2217, {"--address", "250", "scan"}, 0, "19200, 57600, 115200 bit/s"},
        CommandCase{"RawScanOneSpeed", Ser2net::Mode::Raw, {"--address", "250", "scan"}, 0, "scanning only at 19200 bit/s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoteWrite, ASpeedChangeFollowsTheCounterThroughRfc2217) {
    if (!testing_support::Ser2netInstalled()) GTEST_SKIP() << "ser2net is not installed";
    RemoteSim sim(Ser2net::Mode::Rfc2217);
    ASSERT_TRUE(sim.ok());
    const CtlResult w = sim.run({"write", "baud=57600"});
    ASSERT_EQ(w.code, 0) << w.err;
    EXPECT_THAT(w.out, HasSubstr("the settings match"));
    // The counter answers only at its new speed (--check-speed): the far pty really runs at it.
    const CtlResult at57600 = sim.run({"--baud", "57600", "settings"});
    EXPECT_EQ(at57600.code, 0) << at57600.err;
    EXPECT_THAT(at57600.out, HasSubstr("57600 bit/s"));
    EXPECT_EQ(sim.run({"--baud", "19200", "info"}).code, 1) << "the counter still answered at the old speed";
    // A scan finds it at the new speed.
    const CtlResult scan = sim.run({"--address", "250", "scan"});
    EXPECT_THAT(scan.out, HasSubstr("address 250  57600 bit/s"));
}

TEST(RemoteWrite, RawTcpRefusesASpeedChangeAndWritesNothing) {
    if (!testing_support::Ser2netInstalled()) GTEST_SKIP() << "ser2net is not installed";
    RemoteSim sim(Ser2net::Mode::Raw);
    ASSERT_TRUE(sim.ok());
    const CtlResult w = sim.run({"write", "baud=57600"});
    EXPECT_EQ(w.code, 3);
    EXPECT_THAT(w.err, HasSubstr("raw TCP cannot change the far line's speed"));
    EXPECT_THAT(w.err, HasSubstr("nothing was written"));
    EXPECT_THAT(sim.process().log("", 200), Not(HasSubstr("<- 31 FA 01")));  // no write went out
    EXPECT_EQ(sim.run({"info"}).code, 0) << "the counter was lost";
}

TEST(RemotePort, AServerThatIsNotThereOrEndsIsThePortGone) {
    if (!testing_support::Ser2netInstalled()) GTEST_SKIP() << "ser2net is not installed";
    const CtlResult none = RunCtl({"--port", "tcp://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()), "info"});
    EXPECT_EQ(none.code, 3);
    EXPECT_THAT(none.err, HasSubstr("cannot reach the remote port tcp://127.0.0.1:"));

    RemoteSim sim(Ser2net::Mode::Rfc2217);
    ASSERT_TRUE(sim.ok());
    CtlProcess watch({"--port", sim.url(), "watch", "--interval", "0.1"});
    ASSERT_TRUE(watch.awaitOutput("250", 10000));
    sim.server().stop();
    const CtlResult& r = watch.finish();
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the port has gone away (remote port rfc2217://"));
}

TEST(RemoteTimeouts, ACounterBehindAFarNetworkAnswersAndASilentOneIsToldWithinTheBound) {
    if (!testing_support::Ser2netInstalled()) GTEST_SKIP() << "ser2net is not installed";
    RemoteSim sim(Ser2net::Mode::Rfc2217);
    ASSERT_TRUE(sim.ok());
    testing_support::SlowRelay relay("127.0.0.1", sim.server().port(), std::chrono::milliseconds(300));
    ASSERT_TRUE(relay.ok());
    const std::string far = "rfc2217://127.0.0.1:" + std::to_string(relay.port());
    // No setting by the user: the round trip measured at the connection is the allowance.
    const CtlResult info = RunCtl({"--port", far, "--trace", "-", "info"});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("serial number           1234"));

    // Silent: the trace dates the request and the missing answer; between them the bound for
    // the answer, the allowance (at least the relay's 600 ms) and no more than the slack.
    sim.say("silence");
    const auto start = Clock::now();
    const CtlResult silent = RunCtl({"--port", far, "info"});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(silent.code, 1) << silent.err;
    EXPECT_THAT(silent.err, HasSubstr("no answer"));
    const long long bound = 20 * static_cast<long long>(proto::ExpectedAnswerLength(proto::Framing::Addressed, proto::CmdReadInfo)) + 20;
    // The open's negotiation takes two round trips (the option, the settings) before the request.
    EXPECT_GE(ms, bound + 3 * 600);
    EXPECT_LT(ms, bound + 3 * 600 + testing_support::kSlack);
}

TEST(RemoteSniff, FramesThatComeInChunksAreCutByTheirLengths) {
    // A request in pieces 100 ms apart: far more than a local line's pause between frames.
    linktest::FakeServer server([&](linktest::Peer& p) {
        const std::vector<std::vector<uint8_t>> pieces{{0x31, 0xFA}, {0x02, 0x06}, {0x00, 0xC6}};
        for (const auto& piece : pieces) {
            p.send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        p.awaitClose(300);
    });
    ASSERT_TRUE(server.ok());
    CtlProcess sniff({"--port", server.url("tcp"), "sniff", "--json"});
    const CtlResult& r = sniff.finish(10000);
    EXPECT_EQ(r.code, 3) << "the server closing is the port gone: " << r.err;
    EXPECT_THAT(r.out, HasSubstr("\"times\":\"arrival\""));
    EXPECT_THAT(r.out, HasSubstr("\"kind\":\"request\""));
    EXPECT_THAT(r.out, Not(HasSubstr("\"kind\":\"noise\"")));
}

}  // namespace
