// Several counters on one line: who hears what at which speed, an address or speed written to
// one counter moving it, answers that collide, the log, line time, and the bus's commands.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "protocol/FrameObserver.h"
#include "sim/SimBus.h"
#include "sim/SimScript.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace simtest;
using namespace std::chrono_literals;
using proto::Framing;
using sim::SimBus;
using sim::SimCounter;

// A short alias, since every counter on these buses uses the addressed framing.
constexpr Framing A = Framing::Addressed;

// Changes only BaudRate. It reads the counter's settings, edits the copy and writes it back, so
// the address and the other settings stay as they were.
void SetSpeed(SimCounter& c, int32_t speed) {
    proto::DeviceSettings s = c.settings();
    s.BaudRate = speed;
    c.setSettings(s);
}

// Counters 1 and 2 at 19200, 200 at 57600, each with its own serial number (the address).
class BusOfThree : public ::testing::Test {
protected:
    // Each counter's serial number equals its address, so an identity answer shows which counter
    // spoke. The speed check is on from the start, so a counter hears only requests sent at its
    // own speed.
    BusOfThree() {
        for (auto [address, speed] : {std::pair{1, 19200}, std::pair{2, 19200}, std::pair{200, 57600}}) {
            SimCounter& c = bus.add(A, static_cast<uint8_t>(address));
            c.setSerialNumber(static_cast<uint16_t>(address));
            SetSpeed(c, speed);
        }
        bus.setSpeedCheck(true);
    }

    // Feeds the request at one line speed and takes whatever the bus has queued to send. No wire
    // timing is set here, so the tests expect any answer to be there as soon as receive returns.
    Bytes Ask(const Bytes& request, uint32_t lineSpeed) {
        bus.receive(request.data(), request.size(), lineSpeed);
        return bus.takeOutput();
    }
    // The serial number in an accepted identity answer from this address; -1 for none.
    int IdentityAt(uint8_t address, uint32_t lineSpeed) {
        const Bytes answer = Ask(Request(A, proto::CmdReadInfo, address), lineSpeed);
        // An answer counts only if it is non-empty, passes Accepted and carries the asked address
        // in its second byte. Colliding or garbled answers therefore also read as -1.
        if (answer.empty() || !Accepted(A, answer) || answer[1] != address) return -1;
        return RecordFrom<proto::DeviceInfo>(answer, A).SerialNumber;
    }

    SimBus bus;
};

TEST_F(BusOfThree, ACounterAnswersOnlyAtItsOwnAddressAndSpeed) {
    struct Case {
        uint8_t address;
        uint32_t lineSpeed;
        int serial;  // -1: silence
    };
    // The rows cover each counter at its own speed, known addresses at a wrong speed, a speed no
    // counter uses (115200), and addresses with no counter at all (3, and 250, the default
    // address).
    const Case cases[] = {
        {1, 19200, 1},   {2, 19200, 2},    {200, 57600, 200}, {1, 57600, -1},
        {200, 19200, -1}, {200, 115200, -1}, {3, 19200, -1},   {250, 19200, -1},
    };
    // The address is cast to int so the failure message prints it as a number, not as a character.
    for (const Case& c : cases) EXPECT_EQ(IdentityAt(c.address, c.lineSpeed), c.serial) << int(c.address) << " @" << c.lineSpeed;
}

TEST_F(BusOfThree, WithoutTheSpeedCheckEveryCounterHearsAnySpeed) {
    // With the check off, speed no longer filters: counter 200, set to 57600, answers at 19200,
    // and counter 1 answers at 115200.
    bus.setSpeedCheck(false);
    EXPECT_EQ(IdentityAt(200, 19200), 200);
    EXPECT_EQ(IdentityAt(1, 115200), 1);
}

TEST_F(BusOfThree, AnAddressWrittenToOneCounterMovesItAfterItConfirmedAtTheOldOne) {
    proto::DeviceSettings s = bus.find(2)->settings();
    s.Address = 7;
    // The write is addressed to 2 at 2's speed. The confirmation must carry the acknowledgement
    // start byte and the old address 2; only after that does the counter answer at 7, still with
    // serial number 2.
    const Bytes confirmation = Ask(Write(A, s, 2), 19200);
    ASSERT_TRUE(Accepted(A, confirmation)) << proto::HexBytes(confirmation);
    EXPECT_EQ(confirmation[0], proto::StartAck);
    EXPECT_EQ(confirmation[1], 2);
    EXPECT_EQ(IdentityAt(2, 19200), -1);
    EXPECT_EQ(IdentityAt(7, 19200), 2);
    EXPECT_EQ(IdentityAt(1, 19200), 1);  // the neighbour stays where it was
}

TEST_F(BusOfThree, ASpeedWrittenToOneCounterIsConfirmedAtTheOldSpeedThenHeardOnlyAtTheNew) {
    proto::DeviceSettings s = bus.find(1)->settings();
    s.BaudRate = 115200;
    // The write goes out at 19200, counter 1's old speed, and is confirmed at that speed.
    // Afterwards only 115200 reaches counter 1, while counter 2 at 19200 is unaffected.
    EXPECT_TRUE(Accepted(A, Ask(Write(A, s, 1), 19200)));
    EXPECT_EQ(IdentityAt(1, 19200), -1);
    EXPECT_EQ(IdentityAt(1, 115200), 1);
    EXPECT_EQ(IdentityAt(2, 19200), 2);
}

TEST_F(BusOfThree, BytesAtAnotherSpeedBreakAFrameHalfHeard) {
    // The request is split after its third byte. The halves go out at 19200 with a 57600 frame
    // between them, so counter 1 never gets a whole frame.
    const Bytes request = Request(A, proto::CmdReadInfo, 1);
    // Half a frame gets no answer. Counter 200 answers at 57600 in between. The remainder at 19200
    // then gets no answer either, because the other speed broke counter 1's half-heard frame.
    EXPECT_TRUE(Ask(Bytes(request.begin(), request.begin() + 3), 19200).empty());
    EXPECT_TRUE(Ask(Request(A, proto::CmdReadInfo, 200), 57600).size() > 0);  // 200's answer
    EXPECT_TRUE(Ask(Bytes(request.begin() + 3, request.end()), 19200).empty());
    EXPECT_EQ(IdentityAt(1, 19200), 1);  // and it listens again at once
}

TEST_F(BusOfThree, TwoCountersAtOneAddressAnswerIntoEachOtherAndNeitherIsAccepted) {
    proto::DeviceSettings s = bus.find(2)->settings();
    s.Address = 1;
    // Counter 2 moves onto address 1. The next request to 1 is answered by both counters at once,
    // and the bus output is 23 bytes long but fails Accepted.
    Ask(Write(A, s, 2), 19200);
    const Bytes answer = Ask(Request(A, proto::CmdReadInfo, 1), 19200);
    EXPECT_EQ(answer.size(), 23u);
    EXPECT_FALSE(Accepted(A, answer)) << proto::HexBytes(answer);
}

TEST_F(BusOfThree, TheLogHasEachHeardFrameOnceAndEachAnswerWithItsCounter) {
    // Received frames carry no counter, so they are logged under -1.
    std::vector<std::pair<int, Bytes>> log;  // -1: heard
    bus.onFrame = [&](const SimCounter* who, sim::Direction d, const uint8_t* data, size_t n) {
        // The rule under test: the counter pointer is null exactly when the direction is Received.
        EXPECT_EQ(who == nullptr, d == sim::Direction::Received);
        log.emplace_back(who ? who->address() : -1, Bytes(data, data + n));
    };
    const Bytes request = Request(A, proto::CmdReadSettings, 2);
    Ask(request, 19200);
    // One request to 2 gives two entries: the heard frame once, not once per counter, and then 2's
    // answer under address 2.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::make_pair(-1, request));
    EXPECT_EQ(log[1].first, 2);
    // With no counter at address 9 the frame is logged as heard and nothing more, so the count
    // goes from 2 to 3.
    Ask(Request(A, proto::CmdReadSettings, 9), 19200);  // nobody there: heard, unanswered
    EXPECT_EQ(log.size(), 3u);
}

// ---- Line time, in the bus's own time -------------------------------------------------------

struct TimingCase {
    uint32_t speed;
    // The time of one 10-bit byte at the speed, truncated to whole nanoseconds: 10/19200 s =
    // 520833.3 ns becomes 520833.
    std::chrono::nanoseconds byteTime;
};

class BusWireTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(BusWireTiming, TheAnswerComesAfterTheRequestsBytesTheTurnaroundAndItsOwnBytes) {
    const auto [speed, byteTime] = GetParam();
    SimBus bus;
    SetSpeed(bus.add(A, 1), static_cast<int32_t>(speed));
    bus.setSpeedCheck(true);
    bus.setWireTiming(true, 1500us);
    // receive is given t0, so the bus measures line time from that instant in its own time rather
    // than from when the call runs.
    const SimBus::Time t0 = SimBus::Clock::now();
    const Bytes request = Request(A, proto::CmdReadInfo, 1);
    bus.receive(request.data(), request.size(), speed, t0);

    // At 19200 this traces as follows. The 6-byte request is fully heard at t0 + 3.125 ms. The
    // 1500 µs turnaround follows, and the first answer byte is complete one byte time later, at
    // about t0 + 5.146 ms. All 23 bytes are out at about t0 + 16.604 ms.
    const auto heard = t0 + 6 * byteTime;
    const auto firstByte = heard + 1500us + byteTime;
    const auto whole = heard + 1500us + 23 * byteTime;
    // A one-nanosecond step checks each edge exactly: one tick early gives nothing, and the exact
    // instant gives the byte.
    const auto tick = 1ns;
    EXPECT_TRUE(bus.takeOutput(heard).empty());
    EXPECT_TRUE(bus.takeOutput(firstByte - tick).empty());
    EXPECT_EQ(bus.takeOutput(firstByte).size(), 1u);
    // nextEvent names the instant the next byte is complete, one byte time after the first.
    ASSERT_TRUE(bus.nextEvent().has_value());
    EXPECT_EQ(*bus.nextEvent(), firstByte + byteTime);
    // Just before the end, bytes 2 to 22 are done (21 bytes). The last arrives exactly at whole,
    // and then nextEvent is empty.
    EXPECT_EQ(bus.takeOutput(whole - tick).size(), 21u);
    EXPECT_EQ(bus.takeOutput(whole).size(), 1u);
    EXPECT_FALSE(bus.nextEvent().has_value());
}

INSTANTIATE_TEST_SUITE_P(Speeds, BusWireTiming,
                         ::testing::Values(TimingCase{19200, 520833ns}, TimingCase{57600, 173611ns},
                                           TimingCase{115200, 86805ns}));

TEST(BusWireTimingLine, BytesHandedOverTogetherFollowOneAnotherOnTheLine) {
    SimBus bus;
    bus.add(A, 1);
    bus.setWireTiming(true, 1000us);
    const SimBus::Time t0 = SimBus::Clock::now();
    Bytes two = Request(A, proto::CmdReadInfo, 1);
    const Bytes second = Request(A, proto::CmdReadSettings, 1);
    two.insert(two.end(), second.begin(), second.end());
    // The two 6-byte requests arrive back to back at 19200, so the second is complete after twelve
    // byte times.
    bus.receive(two.data(), two.size(), 19200, t0);
    // The second request ends twelve bytes after the start; its answer queues behind the
    // first answer.
    const auto byteTime = SimBus::ByteTime(19200);
    // The first answer is done 6 byte times, the 1000 µs turnaround and 23 byte times after t0.
    // The second answer became ready at 12 byte times plus 1000 µs, so by then it is already
    // waiting for the line.
    const auto firstDone = t0 + 6 * byteTime + 1000us + 23 * byteTime;
    EXPECT_EQ(bus.takeOutput(firstDone).size(), 23u);
    // The second answer, 22 bytes for the settings record, follows directly with no second
    // turnaround, so it is out exactly 22 byte times later.
    EXPECT_EQ(bus.takeOutput(firstDone + 22 * byteTime).size(), 22u);
}

// ---- Commands on a bus -----------------------------------------------------------------------

TEST(BusScript, AnAddressInFrontPicksOneCounterAndNoAddressMeansEvery) {
    struct Case {
        const char* line;
        sim::ScriptResult result;
        unsigned in1, in2;  // waiting passengers at 1 and 2 afterwards
    };
    // The rows cover a picked counter, extra spaces, no prefix (both counters get 3), an absent
    // address, an address above a byte, an empty address, missing counts, quit and a comment.
    // Every error leaves both counts at zero.
    const Case cases[] = {
        {"@2 in 3", sim::ScriptResult::Done, 0, 3},
        {"  @1   in 4", sim::ScriptResult::Done, 4, 0},
        {"in 3", sim::ScriptResult::Done, 3, 3},
        {"@9 in 3", sim::ScriptResult::Error, 0, 0},
        {"@256 in 3", sim::ScriptResult::Error, 0, 0},
        {"@ in 3", sim::ScriptResult::Error, 0, 0},
        {"@2 in", sim::ScriptResult::Error, 0, 0},
        {"in", sim::ScriptResult::Error, 0, 0},
        {"quit", sim::ScriptResult::Quit, 0, 0},
        {"# note", sim::ScriptResult::Done, 0, 0},
    };
    // Each line runs on a new bus of counters 1 and 2, so no row sees another row's effect.
    for (const Case& c : cases) {
        SimBus bus;
        bus.add(A, 1);
        bus.add(A, 2);
        std::string reply;
        EXPECT_EQ(sim::RunBusLine(bus, c.line, &reply), c.result) << c.line;
        EXPECT_EQ(bus.find(1)->pendingIn(), c.in1) << c.line;
        EXPECT_EQ(bus.find(2)->pendingIn(), c.in2) << c.line;
        // A reply is written exactly when the line is an error, and it contains no newline.
        EXPECT_EQ(c.result == sim::ScriptResult::Error, !reply.empty()) << c.line;
        EXPECT_EQ(reply.find('\n'), std::string::npos) << c.line;  // an error is said once
    }
}

TEST(BusScript, StateDescribesEveryCounterAndOneAddressMovesWithItsCounter) {
    SimBus bus;
    bus.add(A, 1);
    bus.add(A, 2);
    std::string reply;
    EXPECT_EQ(sim::RunBusLine(bus, "state", &reply), sim::ScriptResult::Done);
    // State describes every counter, and the second counter's description follows a newline, so
    // each counter has its own line.
    EXPECT_NE(reply.find("address 1 speed"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\naddressed address 2 speed"), std::string::npos) << reply;

    proto::DeviceSettings s = bus.find(2)->settings();
    s.Address = 7;
    // After the write moves counter 2 to address 7, the script follows it: @7 reaches it, @2 is an
    // error, and find(7) sees the 5 waiting passengers.
    bus.receive(Write(A, s, 2).data(), Write(A, s, 2).size(), 19200);
    EXPECT_EQ(sim::RunBusLine(bus, "@7 out 5", &reply), sim::ScriptResult::Done);
    EXPECT_EQ(sim::RunBusLine(bus, "@2 out 5", &reply), sim::ScriptResult::Error);
    EXPECT_EQ(bus.find(7)->pendingOut(), 5u);
}

}  // namespace
