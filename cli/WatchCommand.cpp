// watch: poll one counter or several on one bus, acknowledge every report, print what is new,
// keep totals per counter; Ctrl+C (or --count rounds) ends with a summary per counter.
#include <chrono>
#include <cmath>
#include <sstream>
#include <utility>

#include "cli/Commands.h"
#include "cli/Csv.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"
#include "texts/Diagnosis.h"
#include "texts/Failure.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;
using Clock = std::chrono::steady_clock;

struct Watched {
    Watched(uint8_t a, proto::CounterClient c) : address(a), client(std::move(c)) {}
    uint8_t address;
    proto::CounterClient client;
    bool answered = false;   // at least once
    bool failing = false;    // the last poll failed
    std::vector<std::string> diagnosis;  // as last printed
    uint64_t totalIn = 0, totalOut = 0;
    unsigned reports = 0, failedPolls = 0;
    unsigned failedInARow = 0;  // since it last answered
};

std::string Who(const links::Interface& i, uint8_t address) {
    return i.addressed ? Text(Msg::WatchAddress, {std::to_string(address)}) : std::string("usb");
}

// "1 report", "3 reports"; "1 poll failed", "2 polls failed".
template <class N>
std::string Reports(N n) {
    return n == 1 ? Text(Msg::WatchReportsOne) : Text(Msg::WatchReports, {std::to_string(n)});
}
template <class N>
std::string PollsFailed(N n) {
    return n == 1 ? Text(Msg::WatchPollsFailedOne) : Text(Msg::WatchPollsFailed, {std::to_string(n)});
}

// Polls the counters in rounds and prints what is new, as text or JSON lines.
class Watcher {
public:
    explicit Watcher(Session& s)
        : s_(s), o_(s.options), iface_(s.connection.iface()), json_(s.options.json), csv_(s.options.csv) {
        for (uint8_t a : o_.target.addresses) counters_.emplace_back(a, s.client(a));
    }

    void announce() {
        if (csv_)
            s_.out << CsvRow({"time", "address", "sequence", "in", "out", "total_in", "total_out", "door", "status", "diagnosis"})
                   << std::flush;
        if (json_) return;
        // With --csv the opening line goes where the other lines for people go.
        std::ostream& out = text();
        std::ostringstream every;
        every << o_.interval;
        if (counters_.size() > 1)
            out << Text(Msg::WatchSeveral, {std::to_string(counters_.size()), iface_.key, s_.connection.describe(), every.str()});
        else
            out << Text(Msg::WatchOne, {iface_.key, s_.connection.describe(), every.str()});
        out << "\n";
        out.flush();
    }

    // Rounds of polls at the interval, until Ctrl+C, --count rounds, or the port going away
    // (true).
    bool pollRounds() {
        StopSignals stop;
        bool gone = false;
        const auto start = Clock::now();
        started_ = start;
        long round = 0;
        while (!gone) {
            for (Watched& w : counters_) {
                if (stop.wait(0)) break;
                if (!poll(w)) {
                    gone = true;
                    break;
                }
            }
            s_.out.flush();
            if (gone) break;
            ++round;
            rounds_ = round;
            if (o_.count && round >= *o_.count) break;
            const auto next = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.interval * static_cast<double>(round)));
            if (stop.wait(std::chrono::duration<double>(next - Clock::now()).count())) break;
        }
        return gone;
    }

    void portGone() {
        s_.err << "pp_ctl: " << Text(Msg::WatchPortGone, {s_.connection.describe()}) << "\n";
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "port_gone";
            s_.out << JsonLine(j) << "\n";
        }
    }

    // How long it watched, a line per counter and the bus's total; true when every counter
    // answers.
    bool summary() {
        const auto took = Clock::now() - started_;
        bool allAnswering = true;
        uint64_t busIn = 0, busOut = 0;
        unsigned busReports = 0;
        std::ostream& out = csv_ ? s_.err : s_.out;  // the rows stay a clean table
        if (!json_)
            out << (rounds_ == 1 ? Text(Msg::WatchWatchedOne, {Duration(took)}) : Text(Msg::WatchWatched, {Duration(took), std::to_string(rounds_)}))
                << "\n";
        for (const Watched& w : counters_) {
            allAnswering = allAnswering && w.answered && !w.failing;
            busIn += w.totalIn;
            busOut += w.totalOut;
            busReports += w.reports;
            if (json_) {
                Json j = event("summary", w);
                j["reports"] = w.reports;
                j["total_in"] = w.totalIn;
                j["total_out"] = w.totalOut;
                j["failed_polls"] = w.failedPolls;
                j["answering"] = w.answered && !w.failing;
                s_.out << JsonLine(j) << "\n";
            } else {
                out << Text(Msg::WatchCounterSummary, {Who(iface_, w.address), Reports(w.reports), std::to_string(w.totalIn),
                                                       std::to_string(w.totalOut), PollsFailed(w.failedPolls)})
                    << (w.failing ? Text(Msg::WatchNotAnswering) : "") << "\n";
            }
        }
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "bus_summary";
            j["seconds"] = std::round(std::chrono::duration<double>(took).count() * 1000) / 1000;
            j["rounds"] = rounds_;
            j["counters"] = counters_.size();
            j["reports"] = busReports;
            j["total_in"] = busIn;
            j["total_out"] = busOut;
            s_.out << JsonLine(j) << "\n";
        } else if (counters_.size() > 1) {
            out << Text(Msg::WatchBusSummary, {Reports(busReports), std::to_string(busIn), std::to_string(busOut)}) << "\n";
        }
        s_.out.flush();
        s_.err.flush();
        return allAnswering;
    }

private:
    // One poll of one counter; false when the port has gone away.
    bool poll(Watched& w) {
        const auto read = w.client.readCounters();
        if (!read) {
            ++w.failedPolls;
            ++w.failedInARow;
            if (!s_.connection.alive()) return false;
            failed(w, read.failure);
            return true;
        }
        const bool first = !w.answered;
        const bool wasFailing = w.failing;
        w.answered = true;
        w.failing = false;
        if (wasFailing && !first) answersAgain(w);
        w.failedInARow = 0;
        if (read->repeated && !first) return true;
        reported(w, *read, first);
        s_.out.flush();
        return true;
    }

    // A counter that answers after a silence is said once, with how long it was silent.
    void answersAgain(const Watched& w) {
        if (json_) {
            Json j = event("answers_again", w);
            j["failed_polls"] = w.failedInARow;
            s_.out << JsonLine(j) << "\n";
        } else {
            text() << line(w)
                   << (w.failedInARow == 1 ? Text(Msg::WatchAnswersAgainOne) : Text(Msg::WatchAnswersAgain, {std::to_string(w.failedInARow)}))
                   << "\n";
        }
        s_.out.flush();
    }

    void failed(Watched& w, proto::Failure failure) {
        if (!w.failing) {
            // Said once when it starts; the summary counts the rest.
            if (json_) {
                Json j = event("failure", w);
                j["failure"] = proto::FailureName(failure);
                s_.out << JsonLine(j) << "\n";
            } else {
                text() << line(w) << texts::FailureText(failure) << "\n";
            }
        }
        w.failing = true;
    }

    // A new report, or the counter's first answer. A first answer with nothing counted only
    // says the counter is there; one with counts is a report like any other.
    void reported(Watched& w, const proto::CounterRead& read, bool first) {
        const proto::CounterReport& r = read.report;
        const bool combined = (r.Mode & proto::ModeCombined) != 0;
        const bool greeting = read.repeated || (first && r.CountIn == 0 && r.CountOut == 0);
        if (!greeting) {
            // Totals as the window keeps them: combined counting adds to "in" alone.
            ++w.reports;
            w.totalIn += r.CountIn;
            if (!combined) w.totalOut += r.CountOut;
        }
        const std::vector<std::string> diagnosis = texts::DiagnosisLines(r.Status, iface_.framing);
        const bool diagnosisChanged = diagnosis != w.diagnosis;
        w.diagnosis = diagnosis;
        const bool doorOpen = (r.Status & proto::StatusDoorOpen) != 0;

        if (csv_) {
            if (greeting) return;  // a row per report; a greeting brings none
            std::string diagnosisText;
            for (const std::string& d : diagnosis) diagnosisText += (diagnosisText.empty() ? "" : " ") + d;
            s_.out << CsvRow({DateTime(std::chrono::system_clock::now()), iface_.addressed ? std::to_string(w.address) : "",
                              std::to_string(r.Sequence), std::to_string(r.CountIn), combined ? "" : std::to_string(r.CountOut),
                              std::to_string(w.totalIn), std::to_string(w.totalOut), doorOpen ? "open" : "closed",
                              std::to_string(r.Status), diagnosisText});
        } else if (json_) {
            Json j = event(greeting ? "connected" : "report", w);
            const Json fields = JsonReport(r, iface_.framing);  // items() must not outlive it
            for (const auto& [k, v] : fields.items()) j[k] = v;
            j["repeated"] = read.repeated;
            j["total_in"] = w.totalIn;
            j["total_out"] = w.totalOut;
            s_.out << JsonLine(j) << "\n";
        } else {
            std::string text = line(w);
            if (greeting)
                text += Text(Msg::WatchAnswers);
            else if (combined)
                text += Text(Msg::WatchPassing, {std::to_string(r.CountIn), std::to_string(w.totalIn)});
            else
                text += Text(Msg::WatchInOut, {std::to_string(r.CountIn), std::to_string(r.CountOut), std::to_string(w.totalIn),
                                               std::to_string(w.totalOut)});
            text += "  " + Text(doorOpen ? Msg::WatchDoorOpen : Msg::WatchDoorClosed);
            if (diagnosisChanged)
                for (const std::string& d : diagnosis) text += "  " + d;
            s_.out << text << "\n";
        }
    }

    Json event(const char* name, const Watched& w) const {
        Json j;
        j["time"] = IsoTime(std::chrono::system_clock::now());
        j["event"] = name;
        j["address"] = iface_.addressed ? Json(w.address) : Json();
        return j;
    }
    // Each line carries the local date and time: a watch runs for hours, across midnight.
    std::string line(const Watched& w) const {
        return DateTime(std::chrono::system_clock::now()) + "  " + Who(iface_, w.address) + "  ";
    }
    // The human lines; standard error when the rows of a spreadsheet go to standard output.
    std::ostream& text() const { return csv_ ? s_.err : s_.out; }

    Session& s_;
    const Options& o_;
    const links::Interface& iface_;
    const bool json_;
    const bool csv_;
    std::vector<Watched> counters_;
    Clock::time_point started_{};
    long rounds_ = 0;
};

}  // namespace

int RunWatch(Session& s) {
    Watcher watcher(s);
    watcher.announce();
    const bool gone = watcher.pollRounds();
    if (gone) watcher.portGone();
    const bool allAnswering = watcher.summary();
    if (gone) return ExitPort;
    return allAnswering ? ExitDone : ExitCounter;
}

}  // namespace cli
