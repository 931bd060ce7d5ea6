/*
 * Tests the acceptance rules for a door counter: the input ranges, the misses a tolerance allows,
 * the error figures per direction and per door, the exact 95 % binomial bounds, and the verdict
 * with its ordered reasons. The last tests drive AcceptanceRecorder. They call beginPhase,
 * addReport, endPhase and end in the order a walk test or ride check would, and read figures and
 * the verdict only after end. Each other test is a table of inputs with hand-worked expected
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/Acceptance.h"

namespace {

using namespace proto;

// Passes must lie from 1 to 1000 and tolerance from 0 to 100 %, both ends included. NaN and
// infinity count as out of range. Passes is long long, so zero and negative values reach the
// check.
TEST(AcceptanceInput, PassesAndToleranceMustBeInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        long long passes;
        double tolerance;
        AcceptanceInputError error;
    } cases[] = {
        {1, 0.0, AcceptanceInputError::None},
        {20, 2.0, AcceptanceInputError::None},
        {1000, 100.0, AcceptanceInputError::None},
        {0, 2.0, AcceptanceInputError::PassesOutOfRange},
        {-5, 2.0, AcceptanceInputError::PassesOutOfRange},
        {1001, 2.0, AcceptanceInputError::PassesOutOfRange},
        {20, -0.01, AcceptanceInputError::ToleranceOutOfRange},
        {20, 100.01, AcceptanceInputError::ToleranceOutOfRange},
        {20, nan, AcceptanceInputError::ToleranceOutOfRange},
        {20, std::numeric_limits<double>::infinity(), AcceptanceInputError::ToleranceOutOfRange},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateAcceptance(c.passes, c.tolerance), c.error) << c.passes << " passes, " << c.tolerance << " %";
    EXPECT_STREQ(AcceptanceInputErrorCode(AcceptanceInputError::PassesOutOfRange), "passes_out_of_range");
}

// Each case expects floor(asked × percent / 100). For example, 49 × 2 % = 0.98 gives 0, 50 gives 1
// and 150 gives 3; 3 × 33.34 % = 1.0002 gives 1.
TEST(ToleratedPasses, IsTheToleranceShareRoundedDown) {
    const struct {
        unsigned asked;
        double percent;
        unsigned tolerated;
    } cases[] = {
        {20, 2.0, 0},  {49, 2.0, 0},    {50, 2.0, 1},      {100, 2.0, 2},   {20, 5.0, 1},
        {50, 0.0, 0},  {0, 2.0, 0},     {1000, 100.0, 1000}, {3, 33.34, 1}, {150, 2.0, 3},
        // 0.07 × 100 is not exactly 7 in binary; the share must still come out whole.
        {100, 7.0, 7}, {300, 0.1, 0},   {1000, 0.1, 1},
        // Out of range only by a caller's mistake: never more than every pass, nothing wild.
        {40, 250.0, 40}, {40, -3.0, 0},  {40, std::numeric_limits<double>::quiet_NaN(), 0},
        {40, std::numeric_limits<double>::infinity(), 40},
    };
    for (const auto& c : cases) EXPECT_EQ(ToleratedPasses(c.asked, c.percent), c.tolerated) << c.asked << " at " << c.percent;
}

// The cases fit errorEvents = wrongWay + |counted − (asked − wrongWay)|. For example, 20/21/2
// gives 2 + |21 − 18| = 5, and 20/19/1 gives 1 + 0 = 1. errorShare is error / asked, so 20/18
// gives −0.1.
TEST(DirectionFigures, ErrorIsSignedCountedMinusAskedAndEventsTheFewestWrongPasses) {
    const struct {
        DirectionFigures f;
        long long error;
        double share;
        unsigned long long events;
    } cases[] = {
        {{20, 20, 0}, 0, 0.0, 0},
        {{20, 18, 0}, -2, -0.1, 2},   // two missed
        {{20, 21, 0}, 1, 0.05, 1},    // one counted twice
        {{20, 19, 1}, -1, -0.05, 1},  // one counted the wrong way: nothing else is missing
        {{20, 17, 1}, -3, -0.15, 3},  // one turned, two more missed
        {{20, 21, 2}, 1, 0.05, 5},    // two turned and three doubled, at the least
        {{5, 0, 0}, -5, -1.0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.f.error(), c.error) << c.f.asked << "/" << c.f.counted << "/" << c.f.wrongWay;
        ASSERT_TRUE(c.f.errorShare().has_value());
        EXPECT_DOUBLE_EQ(*c.f.errorShare(), c.share);
        EXPECT_EQ(c.f.errorEvents(), c.events) << c.f.asked << "/" << c.f.counted << "/" << c.f.wrongWay;
    }
    // With nothing asked, there is no share to give. errorShare then returns an empty optional
    // rather than dividing by zero.
    EXPECT_FALSE((DirectionFigures{0, 3, 0}.errorShare().has_value())) << "no share of nothing asked";
}

// unbalancedError adds the size of each direction's error, so +1 and −1 give (1 + 1) / 40, not 0.
// An empty door gives 0.0. Counts with nothing asked give no value.
TEST(DoorFigures, UnbalancedErrorAddsBothDirectionsWithoutCancelling) {
    DoorFigures f{{20, 21, 0}, {20, 19, 0}};  // one over in, one short out: no net error, yet two wrong
    EXPECT_EQ(f.passes(), 40u);
    EXPECT_DOUBLE_EQ(*f.unbalancedError(), 2.0 / 40);
    EXPECT_EQ(f.errorEvents(), 2u);

    EXPECT_DOUBLE_EQ(*DoorFigures{}.unbalancedError(), 0.0);
    EXPECT_FALSE((DoorFigures{{0, 1, 0}, {0, 0, 0}}.unbalancedError().has_value()));
}

// Reference values from the exact binomial, computed apart (rational arithmetic, bisection).
TEST(ClopperPearson, UpperBoundMatchesKnownValues) {
    // Each bound is the 95 % upper limit for k errors in n. Any k at or above n, and n = 0, must
    // give exactly 1.0. The tolerance 0.000006 matches references given to five decimals.
    const struct {
        unsigned long long k, n;
        double bound;
    } cases[] = {
        {0, 20, 0.13911}, {0, 50, 0.05816}, {1, 20, 0.21611}, {0, 10, 0.25887},  {0, 40, 0.07216},
        {0, 100, 0.02951}, {5, 100, 0.10225}, {2, 40, 0.14915}, {3, 1000, 0.00774},
        {19, 20, 0.99744},  // k = n − 1: 0.95^(1/n)
        {20, 20, 1.0},      {25, 20, 1.0},      {0, 0, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(ClopperPearsonUpper95(c.k, c.n), c.bound, 0.000006) << c.k << " of " << c.n;
}

// The door's bound takes errorEvents from both directions over all passes. The first case is 0
// events in 20 and the second is 1 in 20, so they match the single-direction references.
TEST(ClopperPearson, DoorBoundCountsErrorEventsOverBothDirections) {
    EXPECT_NEAR((DoorFigures{{10, 10, 0}, {10, 10, 0}}.upperBound95()), 0.13911, 0.000006);
    EXPECT_NEAR((DoorFigures{{10, 9, 1}, {10, 10, 0}}.upperBound95()), 0.21611, 0.000006);
    // More errors than passes cannot make the bound pass 1.
    EXPECT_DOUBLE_EQ((DoorFigures{{1, 9, 0}, {1, 0, 0}}.upperBound95()), 1.0);
}

TEST(Binomial, CdfAtItsEdges) {
    // BinomialCdf(k, n, p) is the chance of at most k successes. p = 0 gives 1, p = 1 with k < n
    // gives 0, and k = n gives 1.
    EXPECT_NEAR(BinomialCdf(1, 50, 0.01), 0.910565, 0.000001);
    EXPECT_DOUBLE_EQ(BinomialCdf(0, 20, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(BinomialCdf(3, 20, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(BinomialCdf(20, 20, 0.7), 1.0);
    // Long runs: (1 − p)^n alone underflows, the sum must not.
    EXPECT_NEAR(BinomialCdf(1000, 2000, 0.5), 0.5 + 0.0089, 0.001);
    // 0.829128 is 0.910565 squared, the chance at most one error in each of two directions of 50
    // passes. One error is what 2 % of 50 tolerates. With p = 0, the chance must be exactly 1.
    EXPECT_NEAR(AcceptanceChance(50, 2.0, 0.01), 0.829128, 0.000001);
    EXPECT_NEAR(AcceptanceChance(20, 2.0, 0.0), 1.0, 0.0);
}

// In these cases, DoorConditions takes the ending, a beam fault and a settings mismatch. A
// direction fails when its errorEvents exceed ToleratedPasses. Any ending but Finished gives
// NotFinished; otherwise any reason gives NotAccepted. Reasons come in report order: in, out,
// beam, settings, ending. In the interrupted case the out direction has nothing asked, so it adds
// no reason.
TEST(JudgeDoor, VerdictByTheRule) {
    const DoorConditions fine{};
    const DoorConditions beam{TestEnding::Finished, true, false};
    const DoorConditions mismatch{TestEnding::Finished, false, true};
    const DoorConditions silent{TestEnding::CounterSilent, false, false};
    const DoorConditions stopped{TestEnding::Interrupted, false, false};
    using R = AcceptanceReason;
    using O = AcceptanceOutcome;
    const struct {
        const char* what;
        DoorFigures f;
        DoorConditions c;
        double tolerance;
        O outcome;
        std::vector<R> reasons;
    } cases[] = {
        {"clean walk", {{20, 20, 0}, {20, 20, 0}}, fine, 2.0, O::Accepted, {}},
        {"one miss at N 20: 2 % of 20 is 0", {{20, 19, 0}, {20, 20, 0}}, fine, 2.0, O::NotAccepted, {R::InOutsideTolerance}},
        {"one miss at N 50 is tolerated", {{50, 49, 0}, {50, 51, 0}}, fine, 2.0, O::Accepted, {}},
        {"two misses at N 50 are not", {{50, 50, 0}, {50, 48, 0}}, fine, 2.0, O::NotAccepted, {R::OutOutsideTolerance}},
        {"a wider tolerance", {{20, 19, 0}, {20, 21, 0}}, fine, 5.0, O::Accepted, {}},
        {"wrong way counts against the direction", {{20, 19, 1}, {20, 20, 0}}, fine, 2.0, O::NotAccepted,
         {R::InOutsideTolerance}},
        {"beam fault fails a perfect count", {{20, 20, 0}, {20, 20, 0}}, beam, 2.0, O::NotAccepted, {R::BeamFault}},
        {"settings mismatch", {{20, 20, 0}, {20, 20, 0}}, mismatch, 2.0, O::NotAccepted, {R::SettingsMismatch}},
        {"silent counter is never accepted", {{20, 20, 0}, {20, 20, 0}}, silent, 2.0, O::NotFinished, {R::CounterSilent}},
        {"interrupted, with what was wrong so far", {{20, 17, 0}, {}}, stopped, 2.0, O::NotFinished,
         {R::InOutsideTolerance, R::Interrupted}},
        {"everything at once, in report order", {{20, 0, 0}, {20, 40, 0}}, {TestEnding::CounterSilent, true, true}, 2.0,
         O::NotFinished, {R::InOutsideTolerance, R::OutOutsideTolerance, R::BeamFault, R::SettingsMismatch, R::CounterSilent}},
    };
    for (const auto& c : cases) {
        const DoorVerdict v = JudgeDoor(c.f, c.c, c.tolerance);
        EXPECT_EQ(v.outcome, c.outcome) << c.what;
        EXPECT_EQ(v.reasons, c.reasons) << c.what;
        EXPECT_EQ(v.accepted(), c.outcome == O::Accepted) << c.what;
    }
    EXPECT_STREQ(AcceptanceReasonCode(R::BeamFault), "beam_fault");
    EXPECT_STREQ(AcceptanceOutcomeCode(O::NotFinished), "not_finished");
}

// Every door must be accepted, and an empty list is refused. A vehicle with no doors is never
// accepted.
TEST(JudgeDoor, VehicleNeedsEveryDoorAndAtLeastOne) {
    DoorVerdict yes;
    yes.outcome = AcceptanceOutcome::Accepted;
    DoorVerdict no;
    no.outcome = AcceptanceOutcome::NotFinished;
    EXPECT_TRUE(VehicleAccepted({yes, yes}));
    EXPECT_FALSE(VehicleAccepted({yes, no, yes}));
    EXPECT_FALSE(VehicleAccepted({}));
}

// Builds a report with only the counts and status set. The status defaults to door open.
CounterReport Report(uint16_t in, uint16_t out, uint8_t status = StatusDoorOpen) {
    CounterReport r{};
    r.CountIn = in;
    r.CountOut = out;
    r.Status = status;
    return r;
}

// Counts outside a phase go to countedOutsidePhases: 3 in and 1 + 2 out. In the In phase, 10 + 8
// are counted in and the 1 out is wrong way. In the Out phase, 19 + 2 are counted out and the 1 in
// is wrong way. Each direction's asked comes from the constructor's 20. The last report has status
// 0, which leaves the door closed at the end. The in direction has 1 + |18 − 19| = 2 events, and 2
// % of 20 tolerates none, so both directions fail.
TEST(AcceptanceRecorder, WalkFiguresFollowThePhases) {
    AcceptanceRecorder rec(20);
    rec.addReport(Report(3, 1, 0));  // before the first prompt: nobody's direction
    rec.beginPhase(AcceptancePhase::In);
    rec.addReport(Report(10, 0));
    rec.addReport(Report(8, 1));  // one turned
    rec.endPhase();
    rec.addReport(Report(0, 2));  // between the phases
    rec.beginPhase(AcceptancePhase::Out);
    rec.addReport(Report(0, 19));
    rec.addReport(Report(1, 2));
    rec.addReport(Report(0, 0, 0));
    rec.end(TestEnding::Finished);

    const DoorFigures& f = rec.figures();
    EXPECT_EQ(f.in.asked, 20u);
    EXPECT_EQ(f.in.counted, 18u);
    EXPECT_EQ(f.in.wrongWay, 1u);
    EXPECT_EQ(f.out.asked, 20u);
    EXPECT_EQ(f.out.counted, 21u);
    EXPECT_EQ(f.out.wrongWay, 1u);
    EXPECT_EQ(rec.countedOutsidePhasesIn(), 3u);
    EXPECT_EQ(rec.countedOutsidePhasesOut(), 3u);
    EXPECT_TRUE(rec.doorSeenOpen());
    EXPECT_TRUE(rec.doorClosedAtEnd());
    const DoorVerdict v = rec.verdict();
    EXPECT_EQ(v.outcome, AcceptanceOutcome::NotAccepted);
    EXPECT_EQ(v.reasons, (std::vector<AcceptanceReason>{AcceptanceReason::InOutsideTolerance,
                                                        AcceptanceReason::OutOutsideTolerance}));
}

// beginPhase(Out) follows In with no endPhase between. The no-link and not-connected flags must
// then add BeamFault. The last report still has the door open, so doorClosedAtEnd is false. A
// recorder not yet ended must report NotFinished.
TEST(AcceptanceRecorder, DoorBeamAndEndingAreRecorded) {
    AcceptanceRecorder rec(5);
    rec.beginPhase(AcceptancePhase::In);
    rec.addReport(Report(5, 0, 0));  // counted with the door never seen open
    rec.beginPhase(AcceptancePhase::Out);
    rec.addReport(Report(0, 5, StatusNoLink | StatusTxNotConnected | StatusDoorOpen));
    EXPECT_EQ(rec.verdict().outcome, AcceptanceOutcome::NotFinished) << "not ended yet: not finished";
    rec.end(TestEnding::Finished);
    EXPECT_TRUE(rec.doorSeenOpen());
    EXPECT_FALSE(rec.doorClosedAtEnd());
    EXPECT_EQ(rec.verdict().reasons, std::vector<AcceptanceReason>{AcceptanceReason::BeamFault});

    // A report carrying only StatusPowerLoss shows power loss but never an open door. A
    // CounterSilent ending keeps the verdict NotFinished.
    AcceptanceRecorder never(5);
    never.beginPhase(AcceptancePhase::In);
    never.addReport(Report(5, 0, StatusPowerLoss));
    never.end(TestEnding::CounterSilent);
    EXPECT_FALSE(never.doorSeenOpen());
    EXPECT_TRUE(never.powerLossSeen());
    EXPECT_EQ(never.verdict().outcome, AcceptanceOutcome::NotFinished);
    EXPECT_EQ(never.figures().out.asked, 0u) << "the out phase never began";
}

// In a Tally phase, asked comes from the tallies rather than the constructor's 20. Three ins less
// the one undone give 2, and there is one out. undoTally removes the most recent tally, and
// returns false when there is none.
TEST(AcceptanceRecorder, RideCheckTalliesWithUndo) {
    AcceptanceRecorder rec(20);
    rec.beginPhase(AcceptancePhase::Tally);
    rec.tallyIn();
    rec.tallyIn();
    rec.tallyOut();
    rec.tallyIn();
    EXPECT_TRUE(rec.undoTally());  // the last in
    rec.addReport(Report(2, 1));
    rec.end(TestEnding::Finished);
    EXPECT_EQ(rec.figures().in.asked, 2u);
    EXPECT_EQ(rec.figures().out.asked, 1u);
    EXPECT_EQ(rec.figures().in.counted, 2u);
    EXPECT_EQ(rec.figures().out.counted, 1u);
    EXPECT_TRUE(rec.verdict().accepted());

    AcceptanceRecorder empty(20);
    EXPECT_FALSE(empty.undoTally());
}

}  // namespace
