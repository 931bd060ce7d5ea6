// accept: the acceptance test of the doors on one bus (or the one counter), door by door. Each
// door's identity and settings are read (and compared with the approved file, as check does),
// then the fitter walks in N times and out N times, each phase ended by Enter, while the
// counter is polled and its reports acknowledged as watch does; a ride check (--tally) counts
// people by keys instead. Each door ends with its figures and verdict; the reports are written
// at the end, also when the test was cut short.
#include <algorithm>
#include <chrono>
#include <iostream>

#include "cli/Commands.h"
#include "cli/DoorInput.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"
#include "pp/Version.h"
#include "protocol/Acceptance.h"
#include "protocol/Cp1251.h"
#include "report/Numbers.h"
#include "report/ReportCsv.h"
#include "report/ReportFile.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "texts/Failure.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;
using Clock = std::chrono::steady_clock;

// The counter is read this often during a phase: often enough that the figures on the screen
// follow the fitter's steps.
constexpr double kPollSeconds = 0.5;
// Input and Ctrl+C are looked at this often between polls.
constexpr double kInputSlice = 0.05;
// Polls in a row without an answer after which the counter counts as silent.
constexpr unsigned kSilentPolls = 3;

// How a phase (or the reading before it) ended.
enum class Ending { Done, Interrupted, InputClosed, CounterSilent, PortGone };

// One report asked for: where it goes, its format and the file opened for it in openReports;
// writeReports later fills each file from all door records.
struct ReportTarget {
    std::string path;
    report::ReportFormat format;
    report::ReportFile file;
};

// Runs a whole acceptance test for one Session. openReports is called first and run once after it;
// who_, door_ and failedInARow_ hold the state of the door under test and are reset at the start
// of each testDoor, while records_ gathers one record per door tested.
class Acceptance {
public:
    // When standard output carries JSON, prompts and the live line go to standard error so the
    // JSON stays parseable; the live line is redrawn in place only when the output is a terminal.
    explicit Acceptance(Session& s)
        : s_(s), o_(s.options), acc_(s.options.accept), iface_(s.connection.iface()), input_(acc_.tally),
          talk_(s.options.json ? s.err : s.out), live_(OutputIsTerminal(s.options.json)) {}

    // Opens every report file before anything is sent; false (said) when one cannot be.
    bool openReports() {
        // The three possible reports; an empty path means that report was not asked for and is
        // skipped.
        const std::pair<const std::string*, report::ReportFormat> wanted[] = {
            {&acc_.report, report::ReportFormat::Html},
            {&acc_.reportJson, report::ReportFormat::Json},
            {&acc_.reportCsv, report::ReportFormat::Csv},
        };
        for (const auto& [path, format] : wanted) {
            if (path->empty()) continue;
            // The file is opened inside the target, and only then is the target moved into
            // reports_.
            ReportTarget t{*path, format, {}};
            const report::FileProblem p = t.file.open(*path, format);
            if (p != report::FileProblem::None) {
                // A file that already exists gets its own message; any other failure is told with
                // the system's reason.
                if (p == report::FileProblem::Exists)
                    s_.err << "pp_ctl: " << Text(Msg::AcceptReportExists, {*path}) << "\n";
                else
                    s_.err << "pp_ctl: " << Text(Msg::AcceptReportCannotOpen, {*path, t.file.systemReason()}) << "\n";
                // On any failure the files already opened are discarded and the list emptied, so a
                // test never starts with only part of its reports.
                for (ReportTarget& made : reports_) made.file.discard();
                reports_.clear();
                return false;
            }
            reports_.push_back(std::move(t));
        }
        return true;
    }

    // Doors are tested in the order of the addresses until one of them sets stopped_. When door
    // names are given, acc_.doors is indexed by the address's position, so it needs at least one
    // name per address; otherwise the name is the 1-based position.
    int run(const Changes& file) {
        announce();
        const std::vector<uint8_t>& addresses = o_.target.addresses;
        for (size_t i = 0; i < addresses.size() && !stopped_; ++i)
            testDoor(addresses[i], acc_.doors.empty() ? std::to_string(i + 1) : acc_.doors[i], file);
        // The vehicle summary is printed before the reports are written, and reports are written
        // even when the test was stopped.
        finishVehicle();
        const bool written = writeReports();
        // A lost port decides the exit code whatever the verdicts and reports were.
        if (portGone_) return ExitPort;
        std::vector<proto::DoorVerdict> verdicts;
        for (const report::DoorRecord& r : records_) verdicts.push_back(r.verdict);
        // A door not tested is a door not accepted.
        const bool all = records_.size() == addresses.size() && proto::VehicleAccepted(verdicts);
        // ExitDone needs a record for every address, every verdict accepted and every report
        // written. For example, with 3 addresses and a stop after the second door there are 2
        // records, so the result is ExitCounter.
        return all && written ? ExitDone : ExitCounter;
    }

private:
    // The opening line: interface key and connection, the tolerance and the door list; the ride
    // check's version has no pass count, since there are no set passes.
    void announce() {
        const std::string where = std::string(iface_.key) + ", " + s_.connection.describe();
        std::string doors;
        for (size_t i = 0; i < o_.target.addresses.size(); ++i)
            doors += (i ? ", " : "") + doorName(i);
        if (acc_.tally)
            talk_ << Text(Msg::AcceptStartTally, {where, report::Plain(acc_.tolerance), doors}) << "\n";
        else
            talk_ << Text(Msg::AcceptStart, {where, std::to_string(acc_.passes), report::Plain(acc_.tolerance), doors}) << "\n";
        talk_.flush();
    }

    // The shown name of the i-th door, with its address added only on addressed interfaces.
    std::string doorName(size_t i) const {
        const std::string name = acc_.doors.empty() ? std::to_string(i + 1) : acc_.doors[i];
        return iface_.addressed ? Text(Msg::AcceptDoorAt, {name, std::to_string(o_.target.addresses[i])})
                                : Text(Msg::AcceptDoor, {name});
    }

    // The fields of a door's record known before any reading. passesPerDirection is 0 for a ride
    // check, the address is set only on addressed interfaces, and an empty target port falls back
    // to the connection's description.
    report::DoorRecord newRecord(uint8_t address, const std::string& door) const {
        report::DoorRecord r;
        r.vehicle = acc_.vehicle;
        r.door = door;
        r.fitter = acc_.fitter;
        r.interfaceName = std::string(iface_.key);
        r.port = o_.target.port.empty() ? s_.connection.describe() : o_.target.port;
        if (iface_.addressed) r.address = address;
        r.tally = acc_.tally;
        r.passesPerDirection = acc_.tally ? 0 : acc_.passes;
        r.tolerancePercent = acc_.tolerance;
        r.programVersion = PP_VERSION;
        return r;
    }

    // --- One door -----------------------------------------------------------------------

    void testDoor(uint8_t address, const std::string& door, const Changes& file) {
        // records_.size() equals the door's position in run's loop, because each testDoor appends
        // exactly one record.
        const size_t index = records_.size();
        who_ = doorName(index);
        report::DoorRecord record = newRecord(address, door);
        // The recorder is given the passes expected per direction, 0 for a ride check.
        proto::AcceptanceRecorder recorder(acc_.tally ? 0 : acc_.passes);
        proto::CounterClient client = s_.client(address);
        // The silent-poll count and the door's shown state start afresh, so the previous door's
        // failures do not count against this one.
        failedInARow_ = 0;
        door_ = Door{};

        const Ending read = readCounter(client, &record, &recorder, file);
        Ending ending = read;
        // The poll before the first prompt is made only when identity and settings were read.
        if (read == Ending::Done) {
            // What the counter held before the first prompt belongs to no phase.
            ending = poll(client, &recorder);
        }
        // A ride check has a single phase; otherwise the walk out is started only if the walk in
        // ended normally.
        if (ending == Ending::Done) {
            if (acc_.tally) {
                ending = phase(client, &recorder, proto::AcceptancePhase::Tally);
            } else {
                ending = phase(client, &recorder, proto::AcceptancePhase::In);
                if (ending == Ending::Done) ending = phase(client, &recorder, proto::AcceptancePhase::Out);
            }
        }
        // How the test ended, in the recorder's terms: a lost port counts as a silent counter, and
        // closed input as an interruption.
        switch (ending) {
        case Ending::Done: recorder.end(proto::TestEnding::Finished); break;
        case Ending::CounterSilent:
        case Ending::PortGone: recorder.end(proto::TestEnding::CounterSilent); break;
        case Ending::Interrupted:
        case Ending::InputClosed: recorder.end(proto::TestEnding::Interrupted); break;
        }
        // A silent counter ends only this door and the next door is still tried; Ctrl+C, closed
        // input and a lost port end the whole test.
        if (ending == Ending::Interrupted || ending == Ending::InputClosed || ending == Ending::PortGone) stopped_ = true;
        // The in-place live line is ended first, so the messages below start on a line of their
        // own.
        endLive();
        if (ending != Ending::Done) sayEnding(ending);
        // Figures and verdict are worked out also for a door cut short, so its record reaches the
        // reports.
        report::TakeFigures(&record, recorder, acc_.tolerance);
        record.localTime = IsoTime(std::chrono::system_clock::now());
        records_.push_back(record);
        printDoor(record);
    }

    // Identity and settings, and the settings against the approved file.
    Ending readCounter(proto::CounterClient& client, report::DoorRecord* record, proto::AcceptanceRecorder* recorder,
                       const Changes& file) {
        // Identity first, then settings; a failure of either returns at once without reading
        // further.
        const auto info = client.readInfo();
        if (!info) return readFailed(info.failure, client.address());
        const proto::DeviceInfo i = *info;
        report::Identity id;
        id.serial = i.SerialNumber;
        id.firmware = proto::Cp1251ToUtf8(i.Firmware, sizeof i.Firmware);
        // An implausible supply voltage is left unset, and the identity line then shows "not read"
        // in its place.
        if (PlausibleVoltage(i.SupplyVoltage)) id.supplyVoltage = static_cast<double>(i.SupplyVoltage);
        record->identity = id;
        talk_ << Text(Msg::AcceptIdentity, {who_, std::to_string(id.serial), id.firmware,
                                            id.supplyVoltage ? SupplyVoltage(i.SupplyVoltage) : Text(Msg::ReportNotRead)})
              << "\n";

        const auto settings = client.readSettings();
        if (!settings) return readFailed(settings.failure, client.address());
        record->settings = *settings;
        // The comparison is made only when o_.from names a file; "-" stands for standard input and
        // is shown by its text rather than as a path.
        if (!o_.from.empty()) {
            report::ApprovedComparison a;
            a.file = o_.from == "-" ? Text(Msg::CheckStandardInput) : o_.from;
            a.compared = true;
            const std::vector<FieldChange> differences = CompareWithFile(*settings, file);
            for (const FieldChange& d : differences) a.differences.push_back({d.name, d.before, d.after});
            // A mismatch is given to the recorder as well as being put in the report.
            recorder->setSettingsMismatch(!differences.empty());
            if (differences.empty()) {
                talk_ << Text(Msg::AcceptSettingsMatch, {who_, a.file}) << "\n";
            } else {
                talk_ << Text(Msg::AcceptSettingsDiffer, {who_, a.file}) << "\n";
                for (const FieldChange& d : differences) talk_ << Text(Msg::CheckDifference, {d.name, d.shownBefore, d.shownAfter}) << "\n";
            }
            record->approved = a;
        }
        talk_.flush();
        return Ending::Done;
    }

    // s_.failed tells the failure; if its answer is ExitPort the port counts as gone and the whole
    // test stops, otherwise only this counter is treated as silent.
    Ending readFailed(proto::Failure failure, uint8_t address) {
        if (s_.failed("accept", failure, address) == ExitPort) {
            portGone_ = true;
            return Ending::PortGone;
        }
        return Ending::CounterSilent;
    }

    // One phase: the prompt, then polls and input until Enter (or the ride check's end).
    Ending phase(proto::CounterClient& client, proto::AcceptanceRecorder* recorder, proto::AcceptancePhase p) {
        // The phase is begun before the first live line, so the line shows this phase's figures.
        recorder->beginPhase(p);
        const std::string n = std::to_string(acc_.passes);
        switch (p) {
        case proto::AcceptancePhase::In: talk_ << Text(Msg::AcceptWalkIn, {who_, n}) << "\n"; break;
        case proto::AcceptancePhase::Out: talk_ << Text(Msg::AcceptWalkOut, {who_, n}) << "\n"; break;
        // Covers the ride check: the prompt asks for keys on a terminal and for lines otherwise.
        default: talk_ << Text(input_.terminal() ? Msg::AcceptTallyKeys : Msg::AcceptTallyLines, {who_}) << "\n"; break;
        }
        talk_.flush();
        showLive(*recorder, true);
        // Starting at now makes the first poll of the phase immediate.
        auto nextPoll = Clock::now();
        while (true) {
            // A zero wait only checks whether Ctrl+C came, without blocking.
            if (stop_.wait(0)) return Ending::Interrupted;
            if (Clock::now() >= nextPoll) {
                const Ending e = poll(client, recorder);
                if (e != Ending::Done) return e;
                // The next poll is planned from the last planned time, keeping a steady 0.5 s
                // rhythm; when a slow poll left it in the past, it is moved to now so missed polls
                // are not fired in a burst.
                nextPoll += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPollSeconds));
                if (nextPoll < Clock::now()) nextPoll = Clock::now();
            }
            const double left = std::chrono::duration<double>(nextPoll - Clock::now()).count();
            // The input wait lasts until the next poll but at most 0.05 s, so Ctrl+C is seen
            // quickly. With 0.3 s left it waits 0.05 s, with 0.02 s left 0.02 s, and when the poll
            // is overdue the negative time is clamped to 0.
            const DoorInput::Input in = input_.wait(std::clamp(left, 0.0, kInputSlice));
            // Closed input ends the phase and, through testDoor, the test.
            if (in.kind == DoorInput::Kind::Closed) return Ending::InputClosed;
            if (in.kind == DoorInput::Kind::None) continue;
            if (p == proto::AcceptancePhase::Tally) {
                // In a ride check an empty line ends the phase; i, o and u in either case count
                // in, count out or undo. Any other key changes nothing, but the live line is still
                // redrawn.
                const std::string key = Trimmed(in.text);
                if (in.kind == DoorInput::Kind::Line && key.empty()) break;
                if (key == "i" || key == "I") recorder->tallyIn();
                else if (key == "o" || key == "O") recorder->tallyOut();
                else if (key == "u" || key == "U") recorder->undoTally();
                showLive(*recorder, true);
                continue;
            }
            // In a walk phase any line ends the phase whatever it says; other input is ignored.
            if (in.kind == DoorInput::Kind::Line) break;
        }
        // Passes made just before Enter are in the counter's next report.
        const Ending last = poll(client, recorder);
        // The phase is ended even when that last poll failed, and its ending is what the phase
        // returns.
        recorder->endPhase();
        endLive();
        return last;
    }

    // Strips spaces and tabs only: "  i \t" gives "i", and a line of blanks gives an empty string.
    static std::string Trimmed(const std::string& s) {
        const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    }

    // One read of the counter, acknowledged; a new report goes to the recorder.
    Ending poll(proto::CounterClient& client, proto::AcceptanceRecorder* recorder) {
        const auto read = client.readCounters();
        if (!read) {
            // A failed read on a dead connection means the port is gone at once, without waiting
            // for three failures.
            if (!s_.connection.alive()) {
                endLive();
                s_.err << "pp_ctl: " << Text(Msg::CtlWentAway, {"accept", s_.connection.describe()}) << "\n";
                portGone_ = true;
                return Ending::PortGone;
            }
            // Otherwise the failure is counted and shown. Below three in a row the phase goes on,
            // so fail, fail, answer leaves the count back at 0; the third failure in a row ends
            // the door as silent.
            door_.failing = true;
            if (++failedInARow_ >= kSilentPolls) {
                endLive();
                s_.err << "pp_ctl: " << Text(Msg::CtlFailedAt, {"accept", s_.counterName(client.address()), texts::FailureText(read.failure)})
                       << "\n";
                return Ending::CounterSilent;
            }
            showLive(*recorder, false);
            return Ending::Done;
        }
        failedInARow_ = 0;
        door_.failing = false;
        door_.known = true;
        // The door's open state comes from the status bit of the latest report.
        door_.open = (read->report.Status & proto::StatusDoorOpen) != 0;
        // A report marked as repeated is not given to the recorder again, so its passes are not
        // counted twice.
        if (!read->repeated) recorder->addReport(read->report);
        showLive(*recorder, false);
        return Ending::Done;
    }

    // --- What the person sees -----------------------------------------------------------

    struct Door {
        bool known = false, open = false, failing = false;
    };

    // Empty when no phase is running, so showLive then prints nothing. The ride check's line shows
    // tallied in and out first, then counted in and out.
    std::string liveText(const proto::AcceptanceRecorder& r) const {
        const proto::DoorFigures& f = r.figures();
        std::string door = !door_.known ? "" : Text(door_.open ? Msg::WatchDoorOpen : Msg::WatchDoorClosed);
        // A failing counter adds the no-answer text after the door state, or alone when the door
        // state is not known yet.
        if (door_.failing) door += (door.empty() ? "" : ", ") + texts::FailureText(proto::Failure::NoAnswer);
        switch (r.phase()) {
        case proto::AcceptancePhase::In:
            return Text(Msg::AcceptLiveIn, {std::to_string(f.in.counted), std::to_string(f.in.asked), std::to_string(f.in.wrongWay), door});
        case proto::AcceptancePhase::Out:
            return Text(Msg::AcceptLiveOut, {std::to_string(f.out.counted), std::to_string(f.out.asked), std::to_string(f.out.wrongWay), door});
        case proto::AcceptancePhase::Tally:
            return Text(Msg::AcceptLiveTally, {std::to_string(f.in.asked), std::to_string(f.out.asked), std::to_string(f.in.counted),
                                               std::to_string(f.out.counted), door});
        case proto::AcceptancePhase::None: break;
        }
        return "";
    }

    // On a terminal one line updated in place; elsewhere a line for each change.
    void showLive(const proto::AcceptanceRecorder& r, bool always) {
        const std::string text = liveText(r);
        if (text.empty() || (!always && text == lastLive_)) return;
        lastLive_ = text;
        if (live_) {
            talk_ << "\r\x1b[K" << text;
            liveShown_ = true;
        } else {
            talk_ << "  " << text << "\n";
        }
        talk_.flush();
    }
    // The newline is written only when an in-place line is open; clearing lastLive_ makes the next
    // showLive print even an unchanged text.
    void endLive() {
        if (liveShown_) talk_ << "\n";
        liveShown_ = false;
        lastLive_.clear();
        talk_.flush();
    }

    // A silent counter and a lost port get the same message about the door.
    void sayEnding(Ending e) {
        switch (e) {
        case Ending::Interrupted: talk_ << Text(Msg::AcceptInterrupted, {who_}) << "\n"; break;
        case Ending::InputClosed: talk_ << Text(Msg::AcceptInputClosed, {who_}) << "\n"; break;
        case Ending::CounterSilent:
        case Ending::PortGone: talk_ << Text(Msg::AcceptSilent, {who_}) << "\n"; break;
        case Ending::Done: break;
        }
        talk_.flush();
    }

    // Outcome as shown text; a value outside the cases gives an empty string.
    static std::string OutcomeText(proto::AcceptanceOutcome o) {
        switch (o) {
        case proto::AcceptanceOutcome::Accepted: return Text(Msg::ReportAccepted);
        case proto::AcceptanceOutcome::NotAccepted: return Text(Msg::ReportNotAccepted);
        case proto::AcceptanceOutcome::NotFinished: return Text(Msg::ReportNotFinished);
        }
        return "";
    }
    // Reason as shown text; a value outside the cases gives an empty string.
    static std::string ReasonText(proto::AcceptanceReason r) {
        switch (r) {
        case proto::AcceptanceReason::InOutsideTolerance: return Text(Msg::ReportReasonInOutsideTolerance);
        case proto::AcceptanceReason::OutOutsideTolerance: return Text(Msg::ReportReasonOutOutsideTolerance);
        case proto::AcceptanceReason::BeamFault: return Text(Msg::ReportReasonBeamFault);
        case proto::AcceptanceReason::SettingsMismatch: return Text(Msg::ReportReasonSettingsMismatch);
        case proto::AcceptanceReason::CounterSilent: return Text(Msg::ReportReasonCounterSilent);
        case proto::AcceptanceReason::Interrupted: return Text(Msg::ReportReasonInterrupted);
        }
        return "";
    }

    // In JSON mode each door is one JSON line on standard output; otherwise the verdict, its
    // reasons, the figures of each direction and of the door.
    void printDoor(const report::DoorRecord& r) {
        if (o_.json) {
            s_.out << report::DoorJson(r) << "\n" << std::flush;
            return;
        }
        std::ostream& out = s_.out;
        out << Text(Msg::AcceptVerdict, {who_, OutcomeText(r.verdict.outcome)}) << "\n";
        for (proto::AcceptanceReason reason : r.verdict.reasons) out << "  " << ReasonText(reason) << "\n";
        const std::string asked = Text(r.tally ? Msg::ReportTallied : Msg::ReportAsked);
        // One line per direction; the first column is labelled as tallied in a ride check and as
        // asked otherwise.
        const auto direction = [&](Msg m, const proto::DirectionFigures& d, unsigned tolerated) {
            out << Text(m, {asked, std::to_string(d.asked), std::to_string(d.counted), std::to_string(d.wrongWay),
                            report::Signed(d.error()), report::Percent(d.errorShare()), std::to_string(tolerated)})
                << "\n";
        };
        direction(Msg::AcceptFiguresIn, r.figures.in, r.verdict.toleratedIn);
        direction(Msg::AcceptFiguresOut, r.figures.out, r.verdict.toleratedOut);
        out << Text(Msg::AcceptFiguresDoor, {report::Percent(r.figures.unbalancedError()), report::Percent(r.figures.upperBound95()),
                                             std::to_string(r.figures.errorEvents()), std::to_string(r.figures.passes())})
            << "\n";
        out << Text(Msg::AcceptDoorSeen, {Text(r.doorSeenOpen ? Msg::ReportYes : Msg::ReportNo),
                                          Text(r.doorClosedAtEnd ? Msg::ReportYes : Msg::ReportNo)})
            << "\n";
        // Counts made between phases are shown only when there were any.
        if (r.countedOutsidePhasesIn || r.countedOutsidePhasesOut)
            out << Text(Msg::AcceptBetweenPhases, {std::to_string(r.countedOutsidePhasesIn), std::to_string(r.countedOutsidePhasesOut)}) << "\n";
        out.flush();
    }

    void finishVehicle() {
        // In JSON mode the vehicle's JSON is printed whatever the number of doors.
        if (o_.json) {
            s_.out << report::VehicleJson(records_) << "\n" << std::flush;
            return;
        }
        // The text summary is left out for a single door, whose own verdict already says it all.
        if (o_.target.addresses.size() < 2) return;
        std::vector<proto::DoorVerdict> verdicts;
        size_t accepted = 0;
        for (const report::DoorRecord& r : records_) {
            verdicts.push_back(r.verdict);
            accepted += r.verdict.accepted() ? 1 : 0;
        }
        // The same rule as run's exit code: every address tested and the vehicle accepted.
        if (records_.size() == o_.target.addresses.size() && proto::VehicleAccepted(verdicts))
            s_.out << Text(Msg::ReportVehicleAccepted) << "\n";
        else
            s_.out << Text(Msg::ReportVehicleNotAccepted, {std::to_string(accepted), std::to_string(o_.target.addresses.size())}) << "\n";
        s_.out.flush();
    }

    // Every report, also of a test cut short; false when one could not be written.
    bool writeReports() {
        bool all = true;
        for (ReportTarget& t : reports_) {
            report::FileProblem p = report::FileProblem::None;
            switch (t.format) {
            case report::ReportFormat::Html: p = t.file.write(report::VehicleHtml(records_, texts::CurrentLanguage())); break;
            case report::ReportFormat::Json: p = t.file.write(report::JsonDocument(records_)); break;
            case report::ReportFormat::Csv: {
                std::vector<std::string> lines;
                for (const report::DoorRecord& r : records_) lines.push_back(report::DoorCsvLine(r));
                p = t.file.appendCsv(report::CsvHeader(), lines);
                break;
            }
            }
            if (p == report::FileProblem::None) {
                talk_ << Text(Msg::AcceptReportWritten, {t.path}) << "\n";
            } else {
                s_.err << "pp_ctl: " << Text(Msg::AcceptReportWriteFailed, {t.path, t.file.systemReason()}) << "\n";
                all = false;
            }
        }
        talk_.flush();
        return all;
    }

    Session& s_;
    const Options& o_;
    const Options::Acceptance& acc_;
    const links::Interface& iface_;
    DoorInput input_;
    StopSignals stop_;
    std::ostream& talk_;  // prompts and the live line: standard error when standard output is JSON
    // Whether the live line is redrawn in place (a terminal) or printed as a new line for each
    // change.
    const bool live_;
    std::vector<ReportTarget> reports_;
    std::vector<report::DoorRecord> records_;
    std::string who_;  // "door front (address 1)"
    Door door_;
    // Polls in a row without an answer; reset for each door and on each answer.
    unsigned failedInARow_ = 0;
    bool stopped_ = false;  // Ctrl+C, standard input closed or the port gone: no further door
    // Set by a lost port; makes run return ExitPort.
    bool portGone_ = false;
    // The last live text shown, so an unchanged line is not printed again.
    std::string lastLive_;
    // True only while an in-place live line is open on a terminal and still needs its newline.
    bool liveShown_ = false;
};

}  // namespace

// Reports are opened before anything is sent to a counter; when one cannot be opened the command
// ends with ExitUsage.
int RunAccept(Session& s, const Changes& file) {
    Acceptance acceptance(s);
    if (!acceptance.openReports()) return ExitUsage;
    return acceptance.run(file);
}

}  // namespace cli
