// The acceptance test of a fitted door: the figures a fitter's walk (or a ride check's tally)
// gives, and the verdict on them. Every face computes them here, so the window's tab and
// pp_ctl can never disagree; the faces put the codes into words.
//
// The figures, per direction (in, out):
//   asked      passes the fitter was asked to walk (in a ride check: the passes tallied)
//   counted    what the counter counted in this direction during this direction's phase
//   wrong way  what it counted in the other direction during this direction's phase
//   error      counted − asked, signed: −2 is two passes short, +1 one too many
//   error share  error ÷ asked (−0.1 is 10 % short); none when nothing was asked
// and per door:
//   passes            asked in + asked out
//   unbalanced error  (|error in| + |error out|) ÷ passes; errors of the two directions do not
//                     cancel each other out in it
//   upper bound 95 %  the one-sided 95 % Clopper–Pearson upper bound of the share of passes
//                     this door counts wrongly, from k error events in n passes (n = passes).
//
// An error event is a pass that must have been counted wrongly (missed, counted twice, or
// counted the wrong way) for the counts to come out as they did: per direction, its wrong-way
// counts plus what is still missing or over after them, wrong way + |asked − counted −
// wrong way|. Passes whose errors cancel (one missed, one doubled) go unseen, so k is the
// fewest the counts prove. The bound says how strong a pass is: a clean walk of 5 in and 5 out
// (0 of 10) still allows a door that counts 25.9 % of passes wrongly; 0 of 40 allows 7.2 %,
// 0 of 100 allows 3.0 %.
//
// The verdict: a direction is within tolerance when |error| is at most the tolerance's share
// of its asked passes, rounded down (2 % of 20 is 0 passes, of 50 is 1). The door is accepted
// when both directions are within tolerance, no beam fault was reported during the test and
// the settings match the approved ones. A test that did not finish (counter silent,
// interrupted) is "not finished", never accepted, whatever its figures so far.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Records.h"

namespace proto {

inline constexpr long long kMinAcceptancePasses = 1;
inline constexpr long long kMaxAcceptancePasses = 1000;
inline constexpr double kDefaultTolerancePercent = 2.0;

// What is wrong with the numbers a person gave before a test starts.
enum class AcceptanceInputError {
    None,
    PassesOutOfRange,     // passes per direction outside 1..1000
    ToleranceOutOfRange,  // tolerance outside 0..100 % (or not a number)
};

// Every face checks the person's numbers here before it starts a test.
AcceptanceInputError ValidateAcceptance(long long passesPerDirection, double tolerancePercent);

// The script name of an input error ("passes_out_of_range"); never translated.
const char* AcceptanceInputErrorCode(AcceptanceInputError e);

struct DirectionFigures {
    unsigned asked = 0;
    unsigned counted = 0;
    unsigned wrongWay = 0;

    long long error() const { return static_cast<long long>(counted) - static_cast<long long>(asked); }
    // error ÷ asked; none when nothing was asked.
    std::optional<double> errorShare() const;
    // The fewest passes that must have been counted wrongly (see above).
    unsigned long long errorEvents() const;
};

struct DoorFigures {
    DirectionFigures in, out;

    unsigned long long passes() const { return static_cast<unsigned long long>(in.asked) + out.asked; }
    unsigned long long errorEvents() const { return in.errorEvents() + out.errorEvents(); }
    // (|error in| + |error out|) ÷ passes; 0 when there were no passes and nothing counted,
    // none when there were no passes but something was counted.
    std::optional<double> unbalancedError() const;
    // ClopperPearsonUpper95(min(errorEvents, passes), passes).
    double upperBound95() const;
};

// The one-sided 95 % upper bound of a rate from k events in n trials (Clopper–Pearson): the
// rate p at which k or fewer events in n trials would happen 5 % of the time. 1 when n is 0 or
// k ≥ n. 0 of 20 gives 0.139, 1 of 20 gives 0.216.
double ClopperPearsonUpper95(unsigned long long k, unsigned long long n);

// P(X ≤ k) for X binomial with n trials of probability p.
double BinomialCdf(unsigned long long k, unsigned long long n, double p);

// The largest |error| a direction with this many asked passes may have: tolerance % of the
// passes, rounded down (the tolerance taken to a hundredth of a percent).
unsigned ToleratedPasses(unsigned asked, double tolerancePercent);

// How a test ended.
enum class TestEnding {
    Finished,       // every phase was walked to its end
    CounterSilent,  // the counter stopped answering during the test
    Interrupted,    // the person (or a signal) stopped the test
};

// What happened besides the counts.
struct DoorConditions {
    TestEnding ending = TestEnding::Finished;
    bool beamFault = false;         // a report during the test said the beam was down
    bool settingsMismatch = false;  // the settings differ from the approved file
};

enum class AcceptanceOutcome { Accepted, NotAccepted, NotFinished };

// Why a door was not accepted, in the order a report lists them.
enum class AcceptanceReason {
    InOutsideTolerance,
    OutOutsideTolerance,
    BeamFault,
    SettingsMismatch,
    CounterSilent,
    Interrupted,
};

// The reason's script name ("in_outside_tolerance"); never translated.
const char* AcceptanceReasonCode(AcceptanceReason r);
const char* AcceptanceOutcomeCode(AcceptanceOutcome o);

struct DoorVerdict {
    AcceptanceOutcome outcome = AcceptanceOutcome::NotFinished;
    std::vector<AcceptanceReason> reasons;  // empty when accepted
    unsigned toleratedIn = 0, toleratedOut = 0;

    bool accepted() const { return outcome == AcceptanceOutcome::Accepted; }
};

// The verdict on one door. The tolerance must have passed ValidateAcceptance.
DoorVerdict JudgeDoor(const DoorFigures& figures, const DoorConditions& conditions,
                      double tolerancePercent = kDefaultTolerancePercent);

// A vehicle is accepted when it has doors and every one of them is.
bool VehicleAccepted(const std::vector<DoorVerdict>& doors);

// The chance that a door which counts each pass wrongly with probability p is accepted after
// a walk of n passes each way: P(|error| ≤ tolerated)² with the errors of a direction all
// pulling one way (misses alone, say), as the two directions are walked apart. Errors that
// cancel (a miss and a double) make acceptance likelier than this.
double AcceptanceChance(unsigned passesPerDirection, double tolerancePercent, double p);

// --- Recording a test ---------------------------------------------------------------------

enum class AcceptancePhase { None, In, Out, Tally };

// Gathers the figures of one door's test from the counter's reports as a face reads them. A
// face starts each phase when it prompts, hands over every new report (not a repetition: its
// counts were already added), and says how the test ended.
class AcceptanceRecorder {
public:
    // passesPerDirection: what a walk asks in each direction (not used by a ride check, whose
    // asked passes are the ones tallied).
    explicit AcceptanceRecorder(unsigned passesPerDirection);

    // A walk's phase (In, Out) asks the passes at its start; a ride check (Tally) counts both
    // directions at once. Starting a phase ends the one before.
    void beginPhase(AcceptancePhase phase);
    // Read the counter once more before ending a phase: passes the fitter made just before
    // saying "done" are still in the counter's next report.
    void endPhase() { phase_ = AcceptancePhase::None; }
    AcceptancePhase phase() const { return phase_; }

    // A new report read during the test. A report with the no-link bit is a beam fault.
    // Counts outside a phase (between the fitter's Enter
    // and the next prompt) belong to no direction; they are kept apart for the report.
    void addReport(const CounterReport& report);

    // A ride check's keys: a person entering, leaving, and undo of the last key.
    void tallyIn();
    void tallyOut();
    bool undoTally();

    void setSettingsMismatch(bool mismatch) { conditions_.settingsMismatch = mismatch; }
    // The test is over: finished, or ended early (what was measured is kept).
    void end(TestEnding ending);
    bool ended() const { return ended_; }

    const DoorFigures& figures() const { return figures_; }
    // Until end() the test counts as interrupted: a test that stops without saying so has
    // not finished.
    DoorConditions conditions() const;
    // The door was seen open in a report during a phase / its last report said closed.
    bool doorSeenOpen() const { return doorSeenOpen_; }
    bool doorClosedAtEnd() const { return reportsSeen_ > 0 && !lastDoorOpen_; }
    bool powerLossSeen() const { return powerLoss_; }
    unsigned countedOutsidePhasesIn() const { return outsideIn_; }
    unsigned countedOutsidePhasesOut() const { return outsideOut_; }

    DoorVerdict verdict(double tolerancePercent = kDefaultTolerancePercent) const {
        return JudgeDoor(figures_, conditions(), tolerancePercent);
    }

private:
    unsigned passes_;
    AcceptancePhase phase_ = AcceptancePhase::None;
    DoorFigures figures_;
    DoorConditions conditions_;
    bool ended_ = false;
    std::vector<bool> tallies_;  // true: in; for undo
    bool doorSeenOpen_ = false, lastDoorOpen_ = false, powerLoss_ = false;
    unsigned reportsSeen_ = 0;
    unsigned outsideIn_ = 0, outsideOut_ = 0;
};

}  // namespace proto
