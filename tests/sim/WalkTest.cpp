// Passes counted with error rates, and a fitter's walk in time, on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sim/PassageModel.h"
#include "sim/SimScript.h"
#include "sim/Walk.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace std::chrono_literals;
using sim::CountingErrors;
using sim::PassOutcome;
using sim::SimCounter;
using sim::Walker;
using sim::Way;
// Counters built here with an explicit address use addressed framing, so the requests Poll builds
// carry that counter's own address.
constexpr auto A = proto::Framing::Addressed;

TEST(CountingErrors, RatesEachInZeroToOneAndTogetherAtMostOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        CountingErrors e;
        bool valid;
    } cases[] = {
        {{0, 0, 0}, true},       {{1, 0, 0}, true},     {{0.3, 0.3, 0.4}, true}, {{0.1, 0.05, 0.02}, true},
        {{-0.1, 0, 0}, false},   {{0, 1.1, 0}, false},  {{0, 0, nan}, false},    {{0.5, 0.5, 0.1}, false},
    };
    // The three rates are streamed so a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(c.e.valid(), c.valid) << c.e.miss << " " << c.e.doubled << " " << c.e.wrongWay;
}

// A fresh model per call, so two calls with the same seed and count can be compared as whole runs.
std::vector<PassOutcome> Draws(CountingErrors e, uint64_t seed, int n) {
    sim::PassageModel m(e, seed);
    std::vector<PassOutcome> v;
    for (int i = 0; i < n; ++i) v.push_back(m.next());
    return v;
}

TEST(PassageModel, ASeedRepeatsItsRunAndRatesComeOutAsAsked) {
    const CountingErrors e{0.1, 0.05, 0.02};
    EXPECT_EQ(Draws(e, 42, 200), Draws(e, 42, 200));
    EXPECT_NE(Draws(e, 42, 200), Draws(e, 43, 200));

    // With n = 20000 a rate p has standard deviation sqrt(p(1-p)/n): for 0.1 about 0.0021, four of
    // which give the 0.009 allowed; 0.05 gives 0.0015 (0.007) and 0.02 gives 0.001 (0.004).
    const int n = 20000;
    int missed = 0, doubled = 0, turned = 0;
    // Each comparison adds as 0 or 1.
    for (PassOutcome o : Draws(e, 7, n)) {
        missed += o == PassOutcome::Missed;
        doubled += o == PassOutcome::Doubled;
        turned += o == PassOutcome::Turned;
    }
    // Four standard deviations or less from the rate.
    EXPECT_NEAR(missed / double(n), 0.10, 0.009);
    EXPECT_NEAR(doubled / double(n), 0.05, 0.007);
    EXPECT_NEAR(turned / double(n), 0.02, 0.004);

    // Rates of 0 or 1 leave no room for chance, so these runs hold for any seed.
    for (PassOutcome o : Draws({}, 1, 1000)) ASSERT_EQ(o, PassOutcome::Counted);
    for (PassOutcome o : Draws({1, 0, 0}, 1, 1000)) ASSERT_EQ(o, PassOutcome::Missed);
}

// Each row walks five passes: a doubled pass puts two on the walked way (10 pending), a turned one
// puts its count on the other way; the tally fields are passed, missed, doubled, turned.
TEST(SimCounterPasses, EachOutcomeCountsAsItSaysAndIsTallied) {
    const struct {
        CountingErrors e;
        Way way;
        unsigned pendingIn, pendingOut;
        sim::WayTally tally;
    } cases[] = {
        {{}, Way::In, 5, 0, {5, 0, 0, 0}},
        {{}, Way::Out, 0, 5, {5, 0, 0, 0}},
        {{1, 0, 0}, Way::In, 0, 0, {5, 5, 0, 0}},
        {{0, 1, 0}, Way::Out, 0, 10, {5, 0, 5, 0}},
        {{0, 0, 1}, Way::In, 0, 5, {5, 0, 0, 5}},
        {{0, 0, 1}, Way::Out, 5, 0, {5, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        SimCounter counter;
        counter.setCountingErrors(c.e, 3);
        for (int i = 0; i < 5; ++i) counter.pass(c.way);
        EXPECT_EQ(counter.pendingIn(), c.pendingIn);
        EXPECT_EQ(counter.pendingOut(), c.pendingOut);
        const sim::WayTally& t = counter.passes(c.way);
        EXPECT_EQ(t.passed, c.tally.passed);
        EXPECT_EQ(t.missed, c.tally.missed);
        EXPECT_EQ(t.doubled, c.tally.doubled);
        EXPECT_EQ(t.turned, c.tally.turned);
        // Right-way and wrong-way counts follow the pending counters: doubled outward passes give
        // 10 counted right way.
        EXPECT_EQ(t.countedRightWay(), c.way == Way::In ? c.pendingIn : c.pendingOut);
        EXPECT_EQ(t.countedWrongWay(), c.way == Way::In ? c.pendingOut : c.pendingIn);
        // Turned passes land on the other way's pending count but not on its tally.
        EXPECT_EQ(counter.passes(c.way == Way::In ? Way::Out : Way::In).passed, 0u);
    }
}

// The tool's side of the line: read a report and acknowledge it.
proto::CounterReport Poll(SimCounter& c) {
    // The report is decoded from the answer taken before the acknowledgement; after an
    // acknowledged poll the next report carries only later passes, which is why one pass polled at
    // 200 ms leaves a count of 2 after three passes.
    const auto answer = simtest::Ask(c, simtest::Request(A, proto::CmdReadCounters, c.address()));
    c.receive(simtest::Ack(A, c.address()));
    return simtest::RecordFrom<proto::CounterReport>(answer, A);
}

struct WalkFixture : ::testing::Test {
    SimCounter counter;
    Walker walker;
    std::vector<sim::WalkSummary> done;
    const Walker::Time t0 = Walker::Time{} + 1h;

    void SetUp() override {
        walker.onDone = [this](const sim::WalkSummary& s) { done.push_back(s); };
    }
};

// Three passes at 200 ms steps fall at 200, 400 and 600 ms; the step at 800 ms finds the last
// passes unreported, so the walker then waits until kReportWait after the last pass.
TEST_F(WalkFixture, PassesComeEveryStepAndTheDoorClosesOnceTheWalkIsReported) {
    ASSERT_TRUE(walker.start(counter, Way::In, 3, t0, nullptr));
    EXPECT_TRUE(counter.doorOpen());
    EXPECT_EQ(walker.nextEvent(), t0 + 200ms);

    // One millisecond short of the first step, nothing has passed yet.
    walker.advance(t0 + 199ms);
    EXPECT_EQ(counter.passes(Way::In).passed, 0u);
    walker.advance(t0 + 200ms);
    EXPECT_EQ(counter.pendingIn(), 1u);
    EXPECT_TRUE(Poll(counter).Status & proto::StatusDoorOpen) << "the tool sees the door open mid-walk";
    walker.advance(t0 + 600ms);
    EXPECT_EQ(counter.passes(Way::In).passed, 3u);
    EXPECT_EQ(walker.nextEvent(), t0 + 800ms);

    // The door stays open until a report has carried the last passes.
    walker.advance(t0 + 800ms);
    EXPECT_TRUE(counter.doorOpen());
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(walker.nextEvent(), t0 + 600ms + Walker::kReportWait);
    const proto::CounterReport last = Poll(counter);
    EXPECT_EQ(unsigned(last.CountIn), 2u);
    EXPECT_TRUE(last.Status & proto::StatusDoorOpen);
    // The poll has carried the last passes, so the next advance, well before the wait runs out,
    // ends the walk.
    walker.advance(t0 + 850ms);
    EXPECT_FALSE(counter.doorOpen());
    EXPECT_FALSE(walker.walking());
    EXPECT_FALSE(walker.nextEvent().has_value());
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].passes, 3u);
    EXPECT_EQ(done[0].tally.countedRightWay(), 3u);
    EXPECT_TRUE(done[0].reported);
    EXPECT_EQ(sim::DescribeWalk(done[0]),
              "walk done address 250 way in passes 3 missed 0 doubled 0 turned 0 counted 3 wrong_way 0");
}

TEST_F(WalkFixture, WithNobodyAskingTheDoorClosesAfterTheWaitAndSaysSo) {
    counter.setCountingErrors({1, 0, 0}, 1);
    ASSERT_TRUE(walker.start(counter, Way::Out, 2, t0, nullptr));
    // Both passes, at 200 and 400 ms, are missed; the deadline is kReportWait after the one at 400
    // ms, and a millisecond before it the door is still open.
    walker.advance(t0 + 400ms + Walker::kReportWait - 1ms);
    EXPECT_TRUE(counter.doorOpen());
    walker.advance(t0 + 400ms + Walker::kReportWait);
    EXPECT_FALSE(counter.doorOpen());
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].reported);
    EXPECT_EQ(sim::DescribeWalk(done[0]),
              "walk done address 250 way out passes 2 missed 2 doubled 0 turned 0 counted 0 wrong_way 0 unreported");
}

// A door takes one walk at a time, but a different counter may start its own at once.
TEST_F(WalkFixture, OneWalkADoorAndTheTallyIsThisWalksAlone) {
    ASSERT_TRUE(walker.start(counter, Way::In, 1, t0, nullptr));
    std::string why;
    EXPECT_FALSE(walker.start(counter, Way::Out, 1, t0, &why));
    EXPECT_FALSE(why.empty());
    SimCounter other(A, 7);
    EXPECT_TRUE(walker.start(other, Way::In, 2, t0, nullptr)) << "another door walks at the same time";

    // Counter 250's single pass at 200 ms is polled, so it ends at 400 ms, while `other` has had
    // no report and is still walking.
    walker.advance(t0 + 200ms);
    Poll(counter);
    walker.advance(t0 + 400ms);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].address, 250);

    // The next walk through the first door, its figures its own.
    counter.setCountingErrors({0, 0, 1}, 1);
    // Passes at 1.2 and 1.4 s; both counters are polled before 1.7 s, and which of them finishes
    // first is not fixed, hence the pick by address.
    ASSERT_TRUE(walker.start(counter, Way::In, 2, t0 + 1s, nullptr));
    walker.advance(t0 + 1600ms);
    Poll(counter);
    Poll(other);
    walker.advance(t0 + 1700ms);
    ASSERT_EQ(done.size(), 3u);
    const auto& second = done[1].address == 250 ? done[1] : done[2];
    EXPECT_EQ(second.tally.passed, 2u);
    // With a turned rate of 1 both passes count on the wrong way.
    EXPECT_EQ(second.tally.turned, 2u);
    EXPECT_EQ(second.tally.countedWrongWay(), 2u);
}

TEST(SimScriptWalk, WalkNeedsTheClockAndAWellFormedLine) {
    // Missing way, missing count, unknown way, non-numeric count, negative count and an extra
    // word: none may start a walk or open the door.
    for (const char* line : {"walk", "walk in", "walk sideways 3", "walk in x", "walk in -1", "walk in 3 4"}) {
        SimCounter counter;
        Walker walker;
        const sim::WalkContext ctx{walker, Walker::Time{}};
        std::string reply;
        EXPECT_EQ(sim::RunScriptLine(counter, line, &reply, &ctx), sim::ScriptResult::Error) << line;
        EXPECT_FALSE(walker.walking()) << line;
        EXPECT_FALSE(counter.doorOpen()) << line;
    }
    SimCounter counter;
    std::string reply;
    // Without a WalkContext even a well-formed walk line is an error.
    EXPECT_EQ(sim::RunScriptLine(counter, "walk in 3", &reply), sim::ScriptResult::Error) << "no clock";

    sim::SimBus bus;
    bus.add(A, 1);
    bus.add(A, 2);
    Walker walker;
    const sim::WalkContext ctx{walker, Walker::Time{}};
    // "@2" reaches the second counter added, at index 1, and leaves the first closed.
    EXPECT_EQ(sim::RunBusLine(bus, "@2 walk out 4", &reply, &ctx), sim::ScriptResult::Done) << reply;
    EXPECT_FALSE(bus.counter(0).doorOpen());
    EXPECT_TRUE(bus.counter(1).doorOpen());
    // A line with no @ is refused while counter 2's walk is running.
    EXPECT_EQ(sim::RunBusLine(bus, "walk in 1", &reply, &ctx), sim::ScriptResult::Error)
        << "counter 2 is still walking";
}

}  // namespace
