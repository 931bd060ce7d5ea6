// The acceptance tab's logic on the form model: a fitter's walk (in, then out) or a ride check
// with tally buttons, judged by protocol's figures. It never talks to the counter itself: the
// reports the window's own polling takes are handed to it, and the one extra read at a phase's
// end goes through the window's exchange like any poll.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "protocol/Acceptance.h"
#include "protocol/Records.h"
#include "report/DoorRecord.h"
#include "ui/AcceptanceReport.h"
#include "ui/Exchange.h"
#include "ui/FormModel.h"

namespace ui {

// What the tab asks of the window.
class AcceptanceHost {
public:
    virtual ~AcceptanceHost() = default;
    // A counter is connected: its link is open and the timer polls it.
    virtual bool CounterConnected() const = 0;
    // One counter read now, through the window's exchange; true when a report was taken.
    virtual bool ReadCountersNow() = 0;
    // What the window already read of the counter and where it reads it from, into the record.
    virtual void DescribeCounter(report::DoorRecord* record) const = 0;
};

class AcceptanceTab : public ReportListener {
public:
    // Counter polls in a row that may go unanswered during a phase before the counter is taken
    // for silent (a poll of the counters comes every other tick of the timer).
    static constexpr int kSilentPolls = 3;

    AcceptanceTab(FormModel& form, AcceptanceHost& host);

    // The buttons. Start ends the phase while a test runs; Ride check starts afresh always.
    void btAccStartClick();
    void btAccRideClick();
    void btAccNextClick();
    void btAccTallyInClick();
    void btAccTallyOutClick();
    void btAccUndoClick();
    void btAccSaveClick();

    // From the window's report handling and its polling.
    void reportTaken(const proto::CounterReport& report, bool fresh) override;
    void countersPolled(bool answered);

    // Where reports go, and how they are written (the default writer unless a test gives one).
    void setReportFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& reportFolder() const { return folder_; }
    void setReportWriter(ReportWriter writer) { writer_ = std::move(writer); }
    // Shows a saved page to the person (the system's browser); none in tests.
    void setOpenPage(std::function<void(const std::string& path)> open) { openPage_ = std::move(open); }

    bool running() const { return recorder_ && !recorder_->ended(); }
    // The test under way or the last one, none before the first.
    const proto::AcceptanceRecorder* recorder() const { return recorder_ ? &*recorder_ : nullptr; }
    // The page of the last saved report, empty before one.
    const std::string& savedPage() const { return savedPage_; }

private:
    bool begin(bool ride);
    void end(proto::TestEnding ending);
    void showFigures();
    void showVerdict();
    void clearVerdict();

    FormModel& form_;
    AcceptanceHost& host_;
    std::string folder_ = ".";
    ReportWriter writer_;
    std::function<void(const std::string&)> openPage_;

    std::optional<proto::AcceptanceRecorder> recorder_;
    bool ride_ = false;
    unsigned passes_ = 0;
    int missedPolls_ = 0;
    report::DoorRecord record_;
    std::string savedPage_;
};

// A share as the tab shows it: one decimal, the language's separator, a percent sign.
std::string PercentText(double share);

}  // namespace ui
