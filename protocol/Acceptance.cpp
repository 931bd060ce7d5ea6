/*
 * Computes a door acceptance test's figures, statistical bound and verdict, and gathers those
 * figures from counter reports. ValidateAcceptance checks a person's numbers before a test starts.
 * AcceptanceRecorder accumulates asked, counted and wrong-way passes phase by phase. JudgeDoor
 * turns those figures and the test's conditions into a verdict. The bound feeds errorEvents into
 * ClopperPearsonUpper95, which bisects over BinomialCdf. The code functions return fixed script
 * names, with "unknown" for any other value.
 */
#include "Acceptance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace proto {

AcceptanceInputError ValidateAcceptance(long long passesPerDirection, double tolerancePercent) {
    if (passesPerDirection < kMinAcceptancePasses || passesPerDirection > kMaxAcceptancePasses)
        return AcceptanceInputError::PassesOutOfRange;
    // Written so that NaN fails too.
    if (!(tolerancePercent >= 0.0 && tolerancePercent <= 100.0)) return AcceptanceInputError::ToleranceOutOfRange;
    return AcceptanceInputError::None;
}

const char* AcceptanceInputErrorCode(AcceptanceInputError e) {
    switch (e) {
    case AcceptanceInputError::None: return "none";
    case AcceptanceInputError::PassesOutOfRange: return "passes_out_of_range";
    case AcceptanceInputError::ToleranceOutOfRange: return "tolerance_out_of_range";
    }
    return "unknown";
}

std::optional<double> DirectionFigures::errorShare() const {
    if (asked == 0) return std::nullopt;
    return static_cast<double>(error()) / asked;
}

// Example: asked 10, counted 9, wrongWay 2 gives rest 10 − 9 − 2 = −1, so 2 + 1 = 3 error events.
unsigned long long DirectionFigures::errorEvents() const {
    // Each wrong-way count is a pass counted wrongly; what is still missing or over after
    // them was missed or counted twice.
    const long long rest = static_cast<long long>(asked) - counted - wrongWay;
    return static_cast<unsigned long long>(wrongWay) + static_cast<unsigned long long>(std::llabs(rest));
}

// The absolute values keep opposite errors from cancelling: in −2 and out +1 over 20 passes give 3
// ÷ 20 = 0.15, not 0.05.
std::optional<double> DoorFigures::unbalancedError() const {
    const unsigned long long sum =
        static_cast<unsigned long long>(std::llabs(in.error())) + static_cast<unsigned long long>(std::llabs(out.error()));
    if (passes() == 0) {
        if (sum == 0) return 0.0;
        return std::nullopt;
    }
    return static_cast<double>(sum) / static_cast<double>(passes());
}

// errorEvents can exceed passes when the counter counts far more than was asked; after clamping, k
// equals n and the bound is 1.
double DoorFigures::upperBound95() const {
    return ClopperPearsonUpper95(std::min(errorEvents(), passes()), passes());
}

double BinomialCdf(unsigned long long k, unsigned long long n, double p) {
    // k ≥ n covers every outcome. With p ≤ 0, X is always 0 ≤ k. With p ≥ 1, X is always n > k.
    if (k >= n) return 1.0;
    if (p <= 0.0) return 1.0;
    if (p >= 1.0) return 0.0;
    // Terms in logarithms: (1 − p)^n alone underflows for long runs.
    const double lp = std::log(p), lq = std::log1p(-p);
    const double nn = static_cast<double>(n);
    double sum = 0.0, logChoose = 0.0;  // log C(n, i), built up term by term
    for (unsigned long long i = 0; i <= k; ++i) {
        const double ii = static_cast<double>(i);
        // Each step adds log((n − i + 1) ÷ i) to log C(n, i − 1); for n = 20 and i = 1 it adds log
        // 20.
        if (i > 0) logChoose += std::log(nn - ii + 1) - std::log(ii);
        sum += std::exp(logChoose + ii * lp + (nn - ii) * lq);
    }
    // Rounding in the summed exp terms can push the total slightly above 1.
    return std::min(1.0, sum);
}

double ClopperPearsonUpper95(unsigned long long k, unsigned long long n) {
    if (n == 0 || k >= n) return 1.0;
    constexpr double alpha = 0.05;
    // With no events the bound has a closed form.
    if (k == 0) return 1.0 - std::pow(alpha, 1.0 / static_cast<double>(n));
    // Otherwise the p where P(X ≤ k) falls to alpha; the CDF falls as p grows.
    double lo = 0.0, hi = 1.0;
    // While the CDF is still above alpha, p is too small for k or fewer events to be that rare, so
    // lo moves up. A hundred halvings of [0, 1] go far below double resolution.
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        if (BinomialCdf(k, n, mid) > alpha)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

unsigned ToleratedPasses(unsigned asked, double tolerancePercent) {
    // Outside 0..100 % only by a caller's mistake; never more than every pass, never a wild
    // conversion.
    if (!(tolerancePercent > 0.0)) return 0;
    tolerancePercent = std::min(tolerancePercent, 100.0);
    // In hundredths of a percent, so 2 % of 50 is exactly 1 and not 0.99999...
    const long long hundredths = std::llround(tolerancePercent * 100.0);
    // The result stays at or below asked because hundredths is at most 10000. Example: 2 % is 200
    // hundredths, so 50 asked gives 50 × 200 ÷ 10000 = 1 and 20 asked gives 0.
    return static_cast<unsigned>(static_cast<unsigned long long>(asked) * static_cast<unsigned long long>(hundredths) /
                                 10000ULL);
}

const char* AcceptanceReasonCode(AcceptanceReason r) {
    switch (r) {
    case AcceptanceReason::InOutsideTolerance: return "in_outside_tolerance";
    case AcceptanceReason::OutOutsideTolerance: return "out_outside_tolerance";
    case AcceptanceReason::BeamFault: return "beam_fault";
    case AcceptanceReason::SettingsMismatch: return "settings_mismatch";
    case AcceptanceReason::CounterSilent: return "counter_silent";
    case AcceptanceReason::Interrupted: return "interrupted";
    }
    return "unknown";
}

const char* AcceptanceOutcomeCode(AcceptanceOutcome o) {
    switch (o) {
    case AcceptanceOutcome::Accepted: return "accepted";
    case AcceptanceOutcome::NotAccepted: return "not_accepted";
    case AcceptanceOutcome::NotFinished: return "not_finished";
    }
    return "unknown";
}

DoorVerdict JudgeDoor(const DoorFigures& figures, const DoorConditions& conditions, double tolerancePercent) {
    DoorVerdict v;
    v.toleratedIn = ToleratedPasses(figures.in.asked, tolerancePercent);
    v.toleratedOut = ToleratedPasses(figures.out.asked, tolerancePercent);
    // |error| equal to the tolerated count still passes; only more than it fails.
    if (static_cast<unsigned long long>(std::llabs(figures.in.error())) > v.toleratedIn)
        v.reasons.push_back(AcceptanceReason::InOutsideTolerance);
    if (static_cast<unsigned long long>(std::llabs(figures.out.error())) > v.toleratedOut)
        v.reasons.push_back(AcceptanceReason::OutOutsideTolerance);
    if (conditions.beamFault) v.reasons.push_back(AcceptanceReason::BeamFault);
    if (conditions.settingsMismatch) v.reasons.push_back(AcceptanceReason::SettingsMismatch);
    if (conditions.ending == TestEnding::CounterSilent) v.reasons.push_back(AcceptanceReason::CounterSilent);
    if (conditions.ending == TestEnding::Interrupted) v.reasons.push_back(AcceptanceReason::Interrupted);

    // An unfinished test is NotFinished even when reasons were collected; those reasons still say
    // what was seen.
    if (conditions.ending != TestEnding::Finished)
        v.outcome = AcceptanceOutcome::NotFinished;
    else if (!v.reasons.empty())
        v.outcome = AcceptanceOutcome::NotAccepted;
    else
        v.outcome = AcceptanceOutcome::Accepted;
    return v;
}

bool VehicleAccepted(const std::vector<DoorVerdict>& doors) {
    // An empty door list is never accepted, because all_of alone would be true for it.
    return !doors.empty() && std::all_of(doors.begin(), doors.end(), [](const DoorVerdict& d) { return d.accepted(); });
}

double AcceptanceChance(unsigned passesPerDirection, double tolerancePercent, double p) {
    // The probability that a single direction stays within tolerance is squared, since the two
    // directions are walked apart.
    const double oneWay = BinomialCdf(ToleratedPasses(passesPerDirection, tolerancePercent), passesPerDirection, p);
    return oneWay * oneWay;
}

// --- AcceptanceRecorder -------------------------------------------------------------------

AcceptanceRecorder::AcceptanceRecorder(unsigned passesPerDirection) : passes_(passesPerDirection) {}

void AcceptanceRecorder::beginPhase(AcceptancePhase phase) {
    phase_ = phase;
    // asked is reset to passes_ each time In or Out begins, while counted keeps what was added
    // before. Tally leaves asked to the tally keys.
    if (phase == AcceptancePhase::In) figures_.in.asked = passes_;
    if (phase == AcceptancePhase::Out) figures_.out.asked = passes_;
}

void AcceptanceRecorder::addReport(const CounterReport& r) {
    ++reportsSeen_;
    // This is updated for every report, including those outside a phase, so doorClosedAtEnd
    // reflects the very last report.
    lastDoorOpen_ = (r.Status & StatusDoorOpen) != 0;
    // Beam fault and power loss stay set once any report shows them, even outside a phase.
    if (r.Status & StatusNoLink) conditions_.beamFault = true;
    if (r.Status & StatusPowerLoss) powerLoss_ = true;
    switch (phase_) {
    case AcceptancePhase::In:
        figures_.in.counted += r.CountIn;
        figures_.in.wrongWay += r.CountOut;
        break;
    case AcceptancePhase::Out:
        figures_.out.counted += r.CountOut;
        figures_.out.wrongWay += r.CountIn;
        break;
    case AcceptancePhase::Tally:
        // People pass both ways at once: what went the wrong way cannot be told apart.
        figures_.in.counted += r.CountIn;
        figures_.out.counted += r.CountOut;
        break;
    case AcceptancePhase::None:
        // The early return skips the door-open check below, so doorSeenOpen_ counts only reports
        // taken during a phase.
        outsideIn_ += r.CountIn;
        outsideOut_ += r.CountOut;
        return;
    }
    if (lastDoorOpen_) doorSeenOpen_ = true;
}

void AcceptanceRecorder::tallyIn() {
    ++figures_.in.asked;
    tallies_.push_back(true);
}

void AcceptanceRecorder::tallyOut() {
    ++figures_.out.asked;
    tallies_.push_back(false);
}

// Returns false on an empty history and leaves the figures unchanged. Otherwise the last key's
// direction loses one asked pass.
bool AcceptanceRecorder::undoTally() {
    if (tallies_.empty()) return false;
    --(tallies_.back() ? figures_.in.asked : figures_.out.asked);
    tallies_.pop_back();
    return true;
}

void AcceptanceRecorder::end(TestEnding ending) {
    // After end, later reports fall into the None branch and count as outside any phase.
    phase_ = AcceptancePhase::None;
    conditions_.ending = ending;
    ended_ = true;
}

DoorConditions AcceptanceRecorder::conditions() const {
    DoorConditions c = conditions_;
    // Until end is called, the test reads as interrupted.
    if (!ended_) c.ending = TestEnding::Interrupted;
    return c;
}

}  // namespace proto
