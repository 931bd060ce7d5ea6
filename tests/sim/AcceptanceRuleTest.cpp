// The acceptance rule proven on many simulated doors: each door is walked through in-process
// by the simulated counter's counting model, read through the same client the faces use, and
// judged by the same verdict. The share of doors accepted must be what the binomial predicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/Acceptance.h"
#include "protocol/CounterClient.h"
#include "sim/SimCounter.h"

namespace {

using proto::AcceptancePhase;
using sim::Way;

// The counter on the other end of an in-process line: what is written is heard at once.
class CounterLine : public proto::Link {
public:
    explicit CounterLine(sim::SimCounter& c) : counter_(c) {}
    void PurgeTx() override {}
    void Write(const uint8_t* data, size_t n) override {
        counter_.receive(data, n);
        const auto out = counter_.takeOutput();
        pending_.insert(pending_.end(), out.begin(), out.end());
    }
    size_t Read(uint8_t* data, size_t n) override {
        const size_t k = std::min(n, pending_.size());
        if (k > 0) std::memcpy(data, pending_.data(), k);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(k));
        return k;
    }
    bool Close() override { return true; }

private:
    sim::SimCounter& counter_;
    std::vector<uint8_t> pending_;
};

struct DoorRun {
    proto::AcceptanceRecorder recorder;
    sim::WayTally simIn, simOut;
};

// One door walked N in and N out, the tool reading a report every `pollEvery` passes and at
// the end of each phase.
DoorRun WalkDoor(const sim::CountingErrors& errors, uint64_t seed, unsigned passes, unsigned pollEvery = 10) {
    sim::SimCounter counter(proto::Framing::Addressed, 250);
    counter.setCountingErrors(errors, seed);
    CounterLine line(counter);
    proto::CounterClient client(line, proto::Framing::Addressed, 250);
    DoorRun run{proto::AcceptanceRecorder(passes), {}, {}};
    auto poll = [&] {
        const auto r = client.readCounters();
        EXPECT_TRUE(r) << proto::FailureName(r.failure);
        if (r && !r->repeated) run.recorder.addReport(r->report);
    };
    for (Way way : {Way::In, Way::Out}) {
        run.recorder.beginPhase(way == Way::In ? AcceptancePhase::In : AcceptancePhase::Out);
        counter.setDoorOpen(true);
        for (unsigned i = 1; i <= passes; ++i) {
            counter.pass(way);
            if (i % pollEvery == 0) poll();
        }
        poll();
        counter.setDoorOpen(false);
        poll();
        run.recorder.endPhase();
    }
    run.recorder.end(proto::TestEnding::Finished);
    run.simIn = counter.passes(Way::In);
    run.simOut = counter.passes(Way::Out);
    return run;
}

TEST(AcceptanceRule, FiguresMatchTheSimulatorsOwnCount) {
    const sim::CountingErrors errors{0.1, 0.05, 0.05};
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        const DoorRun run = WalkDoor(errors, seed, 20, 3);
        const proto::DoorFigures& f = run.recorder.figures();
        EXPECT_EQ(f.in.asked, run.simIn.passed);
        EXPECT_EQ(f.in.counted, run.simIn.countedRightWay()) << seed;
        EXPECT_EQ(f.in.wrongWay, run.simIn.countedWrongWay()) << seed;
        EXPECT_EQ(f.out.counted, run.simOut.countedRightWay()) << seed;
        EXPECT_EQ(f.out.wrongWay, run.simOut.countedWrongWay()) << seed;
        EXPECT_EQ(f.in.error(), static_cast<long long>(run.simIn.doubled) - run.simIn.missed - run.simIn.turned) << seed;
        // The counts prove no more errors than the simulator made.
        EXPECT_LE(f.errorEvents(), run.simIn.missed + run.simIn.doubled + run.simIn.turned + run.simOut.missed +
                                       run.simOut.doubled + run.simOut.turned)
            << seed;
        EXPECT_TRUE(run.recorder.doorSeenOpen());
        EXPECT_TRUE(run.recorder.doorClosedAtEnd());
    }
}

TEST(AcceptanceRule, AcceptedShareOfAThousandDoorsIsTheBinomialPrediction) {
    constexpr unsigned kDoors = 1000, kPasses = 50;
    const struct {
        const char* what;
        sim::CountingErrors errors;
        double rate;
    } cases[] = {
        {"no errors", {0, 0, 0}, 0.0},
        {"1 % missed", {0.01, 0, 0}, 0.01},
        {"5 % missed", {0.05, 0, 0}, 0.05},
        // Any one kind of error moves a direction's count by one each time, as a miss does.
        {"1 % doubled", {0, 0.01, 0}, 0.01},
        {"5 % the wrong way", {0, 0, 0.05}, 0.05},
    };
    uint64_t seed = 1;
    for (const auto& c : cases) {
        unsigned accepted = 0;
        for (unsigned door = 0; door < kDoors; ++door)
            accepted += WalkDoor(c.errors, seed++, kPasses).recorder.verdict(proto::kDefaultTolerancePercent).accepted();
        const double share = accepted / double(kDoors);
        const double predicted = proto::AcceptanceChance(kPasses, proto::kDefaultTolerancePercent, c.rate);
        EXPECT_NEAR(share, predicted, 0.03) << c.what << ": " << accepted << " of " << kDoors << " accepted";
    }
}

// The table docs/acceptance.md gives a depot: for each walk length, the chance that a door
// with this error rate is accepted at this tolerance.
std::string ChanceTable(double tolerancePercent) {
    const unsigned lengths[] = {5, 10, 20, 30, 50, 100, 200, 500};
    const double rates[] = {0.0, 0.005, 0.01, 0.02, 0.05, 0.10};
    std::ostringstream t;
    t << "| N each way | tolerated |";
    for (double r : rates) {
        char cell[32];
        std::snprintf(cell, sizeof cell, " %g %% |", r * 100);
        t << cell;
    }
    t << "\n|---:|---:|";
    for (size_t i = 0; i < std::size(rates); ++i) t << "---:|";
    t << "\n";
    for (unsigned n : lengths) {
        t << "| " << n << " | " << proto::ToleratedPasses(n, tolerancePercent) << " |";
        for (double r : rates) {
            char cell[32];
            std::snprintf(cell, sizeof cell, " %.1f %% |", 100 * proto::AcceptanceChance(n, tolerancePercent, r));
            t << cell;
        }
        t << "\n";
    }
    return t.str();
}

TEST(AcceptanceTable, TheManualGivesTheComputedChances) {
    std::ifstream file(PP_SOURCE_DIR "/docs/acceptance.md");
    ASSERT_TRUE(file) << "docs/acceptance.md";
    std::stringstream text;
    text << file.rdbuf();
    for (double tolerance : {2.0, 5.0})
        EXPECT_NE(text.str().find(ChanceTable(tolerance)), std::string::npos)
            << "docs/acceptance.md should hold this table for " << tolerance << " %:\n" << ChanceTable(tolerance);
}

}  // namespace
