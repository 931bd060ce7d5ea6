// The command language of pp_sim, run in-process on a counter.
#include <gtest/gtest.h>

#include <functional>

#include "sim/SimScript.h"

namespace {

using sim::ScriptResult;
using sim::SimCounter;

// effect is a test on the counter after the line runs, and it must hold for the row to pass.
struct ScriptCase {
    const char* line;
    ScriptResult result;
    std::function<bool(const SimCounter&)> effect;  // holds afterwards
};

TEST(SimScript, EachCommandHasItsEffectAndBadLinesChangeNothing) {
    // The state of a new counter: nothing waiting, status 0, not silenced, indication mode. Every
    // bad line must leave the counter like this.
    auto untouched = [](const SimCounter& c) {
        return c.pendingIn() == 0 && c.pendingOut() == 0 && c.status() == 0 && c.silentFor() == 0 &&
               c.settings().Mode == proto::ModeIndication;
    };
    // The error rows cover a missing, negative, trailing-junk or extra argument, a status above
    // one byte, unknown words, short or long without a count, and long 65, which is refused while
    // long 5 is accepted below.
    const ScriptCase cases[] = {
        {"in 3", ScriptResult::Done, [](const SimCounter& c) { return c.pendingIn() == 3 && c.pendingOut() == 0; }},
        {"out 7", ScriptResult::Done, [](const SimCounter& c) { return c.pendingOut() == 7; }},
        {"door open", ScriptResult::Done, [](const SimCounter& c) { return c.doorOpen(); }},
        {"status 3c", ScriptResult::Done, [](const SimCounter& c) { return c.status() == 0x3C; }},
        {"status 0x06", ScriptResult::Done, [](const SimCounter& c) { return c.status() == 0x06; }},
        {"combined on", ScriptResult::Done, [](const SimCounter& c) { return (c.settings().Mode & proto::ModeCombined) != 0; }},
        {"silence 2", ScriptResult::Done, [](const SimCounter& c) { return c.silentFor() == 2; }},
        {"silence", ScriptResult::Done, [](const SimCounter& c) { return c.silentFor() == SimCounter::kForever; }},
        {"  # a comment", ScriptResult::Done, untouched},
        {"", ScriptResult::Done, untouched},
        {"quit", ScriptResult::Quit, untouched},
        {"in", ScriptResult::Error, untouched},
        {"in -3", ScriptResult::Error, untouched},
        {"in 3x", ScriptResult::Error, untouched},
        {"in 3 4", ScriptResult::Error, untouched},
        {"door ajar", ScriptResult::Error, untouched},
        {"status 1FF", ScriptResult::Error, untouched},
        {"combined maybe", ScriptResult::Error, untouched},
        {"short", ScriptResult::Error, untouched},
        {"long", ScriptResult::Error, untouched},
        {"long 65", ScriptResult::Error, untouched},
        {"dance", ScriptResult::Error, untouched},
    };
    // Each line runs on a new counter, so every row is judged against a new counter's state.
    for (const ScriptCase& c : cases) {
        SimCounter counter;
        std::string reply;
        EXPECT_EQ(sim::RunScriptLine(counter, c.line, &reply), c.result) << c.line;
        EXPECT_TRUE(c.effect(counter)) << c.line;
        EXPECT_EQ(c.result == ScriptResult::Error, !reply.empty()) << c.line;
    }
}

// door and status write the same status byte without clearing each other's bits: status 04 keeps
// the door bit, and door closed clears only that bit.
TEST(SimScript, DoorClosedKeepsTheFaultBitsAndStatusKeepsTheDoor) {
    SimCounter counter;
    sim::RunScriptLine(counter, "door open", nullptr);
    sim::RunScriptLine(counter, "status 04", nullptr);
    EXPECT_EQ(counter.status(), proto::StatusDoorOpen | proto::StatusNoLink);
    sim::RunScriptLine(counter, "door closed", nullptr);
    EXPECT_EQ(counter.status(), proto::StatusNoLink);
}

// Many "in" commands in a long demonstration must not wrap the waiting count back to a few.
TEST(SimScript, WaitingCountsStopAtTheirLargestAndSaySo) {
    // 0xFFFFFFF0 + 100 would pass 0xFFFFFFFF, so the count stops there and the reply says
    // "largest". Adding 15 reaches exactly 0xFFFFFFFF, so no reply. After that, addPassengers(0,
    // 1) returns false and leaves the count unchanged.
    SimCounter counter;
    ASSERT_TRUE(counter.addPassengers(0xFFFFFFF0u, 0xFFFFFFF0u));
    std::string reply;
    EXPECT_EQ(sim::RunScriptLine(counter, "in 100", &reply), ScriptResult::Done);
    EXPECT_EQ(counter.pendingIn(), 0xFFFFFFFFu);
    EXPECT_NE(reply.find("largest"), std::string::npos) << reply;
    reply.clear();
    EXPECT_EQ(sim::RunScriptLine(counter, "out 15", &reply), ScriptResult::Done);
    EXPECT_EQ(counter.pendingOut(), 0xFFFFFFFFu);
    EXPECT_TRUE(reply.empty()) << "15 still fits: " << reply;
    EXPECT_FALSE(counter.addPassengers(0, 1));
    EXPECT_EQ(counter.pendingOut(), 0xFFFFFFFFu);
}

// The first poll gives the plain answer length. long 5 adds five bytes to the next answer only,
// and the third poll is back to the plain length.
TEST(SimScript, LongAppendsBytesToTheNextAnswerOnly) {
    SimCounter counter(proto::Framing::Addressed, 250);
    const uint8_t poll[] = {0x31, 0xFA, 0x53, 0x06, 0x00, 0x16};
    counter.receive(poll, sizeof poll);
    const size_t plain = counter.takeOutput().size();
    EXPECT_EQ(sim::RunScriptLine(counter, "long 5", nullptr), ScriptResult::Done);
    counter.receive(poll, sizeof poll);
    EXPECT_EQ(counter.takeOutput().size(), plain + 5);
    counter.receive(poll, sizeof poll);
    EXPECT_EQ(counter.takeOutput().size(), plain);
}

// silence off returns silentFor to 0 after an endless silence, and state reports the default
// address 250.
TEST(SimScript, SilenceOffAndStateAnswer) {
    SimCounter counter;
    sim::RunScriptLine(counter, "silence", nullptr);
    sim::RunScriptLine(counter, "silence off", nullptr);
    EXPECT_EQ(counter.silentFor(), 0u);
    std::string reply;
    EXPECT_EQ(sim::RunScriptLine(counter, "state", &reply), ScriptResult::Done);
    EXPECT_NE(reply.find("address 250"), std::string::npos) << reply;
}

}  // namespace
