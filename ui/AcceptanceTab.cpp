/*
 * Runs one acceptance test at a time through an optional AcceptanceRecorder. begin checks the
 * input, the counter and the folder, fills the record's description and takes a first read before
 * it opens the first phase. Button clicks move phases on or tally, the window's reports feed the
 * recorder, and end closes the test and puts its figures and verdict into record_ for Save. The
 * recorder is kept after the test ends, and that is how running() and Save tell "over" from "never
 * started".
 */
#include "AcceptanceTab.h"

#include <cstdio>
#include <ctime>

#include "pp/Version.h"
#include "report/Numbers.h"
#include "texts/Texts.h"

namespace ui {

using proto::AcceptancePhase;
using proto::TestEnding;
using texts::Msg;

namespace {

// Passes per direction as typed: digits only, else none.
std::optional<long long> WholeNumber(const std::string& text) {
    // At most nine digits keeps n below 10^9, well inside long long. Whether the number is allowed
    // is left to ValidateAcceptance.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

Msg ReasonText(proto::AcceptanceReason r) {
    switch (r) {
    case proto::AcceptanceReason::InOutsideTolerance: return Msg::ReasonAccIn;
    case proto::AcceptanceReason::OutOutsideTolerance: return Msg::ReasonAccOut;
    case proto::AcceptanceReason::BeamFault: return Msg::ReasonAccBeam;
    case proto::AcceptanceReason::SettingsMismatch: return Msg::ReasonAccSettings;
    case proto::AcceptanceReason::CounterSilent: return Msg::ReasonAccSilent;
    case proto::AcceptanceReason::Interrupted: return Msg::ReasonAccInterrupted;
    }
    // Reached only for a value that matches no enumerator.
    return Msg::ReasonAccInterrupted;
}

Msg OutcomeText(proto::AcceptanceOutcome o) {
    switch (o) {
    case proto::AcceptanceOutcome::Accepted: return Msg::VerdictAccepted;
    case proto::AcceptanceOutcome::NotAccepted: return Msg::VerdictNotAccepted;
    case proto::AcceptanceOutcome::NotFinished: return Msg::VerdictNotFinished;
    }
    return Msg::VerdictNotFinished;
}

}  // namespace

std::string PercentText(double share) {
    char buffer[32];
    // A share of 0.125 gives "12.5", which becomes "12,5 %" when the catalogue's separator is a
    // comma.
    std::snprintf(buffer, sizeof buffer, "%.1f", share * 100.0);
    std::string text = buffer;
    // "%.1f" gives at most one dot, so replacing the first one is enough.
    if (const size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, texts::Text(Msg::AccDecimalSeparator));
    return text + " %";
}

AcceptanceTab::AcceptanceTab(FormModel& form, AcceptanceHost& host)
    : form_(form), host_(host), writer_(WriteAcceptanceReport) {}

void AcceptanceTab::btAccStartClick() {
    // Return presses the focused button, and the focus stays on Start after it: while a walk
    // runs, the button ends the phase (its caption says so) rather than starting afresh.
    if (running()) {
        btAccNextClick();
        return;
    }
    begin(false);
}

void AcceptanceTab::btAccRideClick() { begin(true); }

bool AcceptanceTab::begin(bool ride) {
    // The earlier test ends as Interrupted and its figures go into record_. If the checks below
    // then fail, that record stays and can still be saved.
    if (running()) end(TestEnding::Interrupted);
    long long passes = 0;
    if (!ride) {
        const std::optional<long long> typed = WholeNumber(form_.leAccPasses.text());
        // A ride check ignores the passes field, and passes stays 0.
        if (!typed || proto::ValidateAcceptance(*typed, proto::kDefaultTolerancePercent) != proto::AcceptanceInputError::None) {
            form_.memoInfo.append(texts::Text(Msg::LogAccBadPasses));
            return false;
        }
        passes = *typed;
    }
    if (!host_.CounterConnected()) {
        form_.memoInfo.append(texts::Text(Msg::LogAccNotConnected));
        return false;
    }
    // Said now, while the fitter can still choose another folder, not after the walk.
    if (const std::string problem = ReportFolderProblem(folder_); !problem.empty())
        form_.memoInfo.append(texts::Text(Msg::LogAccReportFolder, {folder_, problem}));

    ride_ = ride;
    passes_ = static_cast<unsigned>(passes);
    missedPolls_ = 0;
    savedPage_.clear();
    record_ = {};
    // Called before vehicle and door are set, so the typed values are the ones the record keeps.
    host_.DescribeCounter(&record_);
    record_.vehicle = form_.leAccVehicle.text();
    record_.door = form_.leAccDoor.text();
    record_.tally = ride;
    record_.passesPerDirection = passes_;
    record_.programVersion = PP_VERSION;
    // The recorder exists before the first read, so running() is already true while that read
    // happens and before any phase begins.
    recorder_.emplace(passes_);
    clearVerdict();
    // What the counter counted before the start belongs to no phase: read it out first.
    if (!host_.ReadCountersNow()) {
        // With the recorder gone, running() is false and Save reports nothing to save. The earlier
        // record_ has already been cleared.
        recorder_.reset();
        form_.memoInfo.append(texts::Text(Msg::LogAccNotConnected));
        showFigures();
        return false;
    }
    recorder_->beginPhase(ride ? AcceptancePhase::Tally : AcceptancePhase::In);
    form_.btAccStart.setText(texts::Text(Msg::ButtonAccNext));
    form_.lbAccPrompt.setText(ride ? texts::Text(Msg::PromptAccTally)
                                   : texts::Text(Msg::PromptAccWalkIn, {std::to_string(passes_)}));
    form_.memoInfo.append(ride ? texts::Text(Msg::LogAccRideStarted)
                               : texts::Text(Msg::LogAccStarted, {std::to_string(passes_)}));
    showFigures();
    return true;
}

void AcceptanceTab::btAccNextClick() {
    if (!running()) return;
    // Passes made just before the fitter said "done" are still in the counter's next report.
    if (!host_.ReadCountersNow()) {
        end(TestEnding::CounterSilent);
        return;
    }
    // Only In leads to another phase. Closing Out, or Tally in a ride, finishes the test.
    if (recorder_->phase() == AcceptancePhase::In) {
        recorder_->endPhase();
        recorder_->beginPhase(AcceptancePhase::Out);
        form_.lbAccPrompt.setText(texts::Text(Msg::PromptAccWalkOut, {std::to_string(passes_)}));
        showFigures();
        return;
    }
    recorder_->endPhase();
    end(TestEnding::Finished);
}

void AcceptanceTab::btAccTallyInClick() {
    if (!running() || recorder_->phase() != AcceptancePhase::Tally) return;
    recorder_->tallyIn();
    showFigures();
}

void AcceptanceTab::btAccTallyOutClick() {
    if (!running() || recorder_->phase() != AcceptancePhase::Tally) return;
    recorder_->tallyOut();
    showFigures();
}

void AcceptanceTab::btAccUndoClick() {
    if (!running() || recorder_->phase() != AcceptancePhase::Tally) return;
    // The figures are redrawn only when undoTally actually removed a tally.
    if (recorder_->undoTally()) showFigures();
}

void AcceptanceTab::reportTaken(const proto::CounterReport& report, bool fresh) {
    if (!running()) return;
    missedPolls_ = 0;
    // A repeat's counts were added when it first came.
    if (!fresh) return;
    recorder_->addReport(report);
    showFigures();
}

void AcceptanceTab::countersPolled(bool answered) {
    if (!running()) return;
    if (answered) {
        missedPolls_ = 0;
        return;
    }
    // With kSilentPolls at 3, the third unanswered poll in a row ends the test. Any answer or
    // report in between starts the count again.
    if (++missedPolls_ >= kSilentPolls) end(TestEnding::CounterSilent);
}

void AcceptanceTab::end(TestEnding ending) {
    // Callers reach this only while running(), so recorder_ is present.
    recorder_->end(ending);
    report::TakeFigures(&record_, *recorder_, proto::kDefaultTolerancePercent);
    // Stamps the time the test ended, not the time it started.
    record_.localTime = ReportLocalTime(std::time(nullptr));
    form_.lbAccPrompt.setText(texts::Text(Msg::PromptAccOver));
    form_.btAccStart.setText(texts::Text(Msg::ButtonAccStart));
    showFigures();
    showVerdict();
    form_.memoInfo.append(texts::Text(Msg::LogAccEnded, {texts::Text(OutcomeText(record_.verdict.outcome))}));
}

void AcceptanceTab::showFigures() {
    // Shown before the first test or after a start that failed its first read.
    if (!recorder_) {
        for (tk::Label* l : {&form_.lbAccAskedIn, &form_.lbAccAskedOut, &form_.lbAccCountedIn, &form_.lbAccCountedOut,
                             &form_.lbAccWrongIn, &form_.lbAccWrongOut, &form_.lbAccErrorIn, &form_.lbAccErrorOut,
                             &form_.lbAccUnbalanced, &form_.lbAccBound})
            l->setText("-");
        return;
    }
    const proto::DoorFigures& f = recorder_->figures();
    auto direction = [](const proto::DirectionFigures& d, tk::Label& asked, tk::Label& counted, tk::Label& wrong,
                        tk::Label& error) {
        asked.setText(std::to_string(d.asked));
        counted.setText(std::to_string(d.counted));
        wrong.setText(std::to_string(d.wrongWay));
        const std::optional<double> share = d.errorShare();
        // The share in brackets appears only when errorShare gives one.
        error.setText(report::Signed(d.error()) + (share ? " (" + PercentText(*share) + ")" : ""));
    };
    direction(f.in, form_.lbAccAskedIn, form_.lbAccCountedIn, form_.lbAccWrongIn, form_.lbAccErrorIn);
    direction(f.out, form_.lbAccAskedOut, form_.lbAccCountedOut, form_.lbAccWrongOut, form_.lbAccErrorOut);
    const std::optional<double> unbalanced = f.unbalancedError();
    form_.lbAccUnbalanced.setText(unbalanced ? PercentText(*unbalanced) : "-");
    // The bound appears only once there is at least one pass.
    form_.lbAccBound.setText(f.passes() > 0 ? PercentText(f.upperBound95()) : "-");
}

void AcceptanceTab::showVerdict() {
    form_.lbAccVerdict.setText(texts::Text(OutcomeText(record_.verdict.outcome)));
    std::string reasons;
    for (proto::AcceptanceReason r : record_.verdict.reasons)
        reasons += (reasons.empty() ? "" : texts::Text(Msg::ReasonAccSeparator)) + texts::Text(ReasonText(r));
    form_.lbAccReason.setText(reasons);
}

void AcceptanceTab::clearVerdict() {
    form_.lbAccVerdict.setText("-");
    form_.lbAccReason.setText("-");
}

void AcceptanceTab::btAccSaveClick() {
    // Nothing is saved before the first test or while one runs. A test that ended, even as
    // Interrupted, can be saved.
    if (!recorder_ || running()) {
        form_.memoInfo.append(texts::Text(Msg::LogAccNothingToSave));
        return;
    }
    const SavedReport saved = writer_(record_, folder_);
    if (!saved.saved()) {
        form_.memoInfo.append(texts::Text(Msg::LogAccNotSaved, {saved.error}));
        return;
    }
    savedPage_ = saved.page;
    form_.memoInfo.append(texts::Text(Msg::LogAccSaved, {saved.page}));
    // openPage_ may be unset, as in tests, and the page is then only logged.
    if (openPage_) openPage_(saved.page);
}

}  // namespace ui
