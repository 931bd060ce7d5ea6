// watch: poll one counter or several on one bus, acknowledge every report, print what is new,
// keep totals per counter; Ctrl+C (or --count rounds) ends with a summary per counter.
#include <chrono>
#include <cmath>
#include <utility>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"
#include "texts/Diagnosis.h"

namespace cli {

namespace {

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
};

std::string Who(const proto::Interface& i, uint8_t address) {
    return i.addressed ? "address " + std::to_string(address) : std::string("usb");
}

}  // namespace

int RunWatch(Session& s) {
    const Options& o = s.options;
    const proto::Interface& iface = s.connection.iface();
    const bool json = o.json;
    std::vector<Watched> counters;
    for (uint8_t a : o.target.addresses) counters.emplace_back(a, s.client(a));

    auto event = [&](const char* name, const Watched& w) {
        Json j;
        j["time"] = IsoTime(std::chrono::system_clock::now());
        j["event"] = name;
        j["address"] = iface.addressed ? Json(w.address) : Json();
        return j;
    };
    auto line = [&](const Watched& w) { return ClockTime(std::chrono::system_clock::now()) + "  " + Who(iface, w.address) + "  "; };

    if (!json) {
        s.out << "Watching " << (counters.size() > 1 ? std::to_string(counters.size()) + " counters" : std::string("the counter"))
              << " on " << iface.key << ", " << s.connection.describe() << ", every " << o.interval
              << " s; Ctrl+C ends.\n";
        s.out.flush();
    }

    StopSignals stop;
    bool gone = false;
    const auto start = Clock::now();
    long round = 0;
    while (!gone) {
        for (Watched& w : counters) {
            if (stop.wait(0)) break;
            const auto read = w.client.readCounters();
            if (!read) {
                ++w.failedPolls;
                if (!s.connection.alive()) {
                    gone = true;
                    break;
                }
                if (!w.failing) {
                    // Said once when it starts; the summary counts the rest.
                    if (json) {
                        Json j = event("failure", w);
                        j["failure"] = proto::Describe(read.failure);
                        s.out << JsonLine(j) << "\n";
                    } else {
                        s.out << line(w) << proto::Describe(read.failure) << "\n";
                    }
                }
                w.failing = true;
                continue;
            }
            const proto::CounterReport& r = read->report;
            const bool first = !w.answered;
            const bool wasFailing = w.failing;
            w.answered = true;
            w.failing = false;
            if (read->repeated && !first && !wasFailing) continue;

            const bool combined = (r.Mode & proto::ModeCombined) != 0;
            if (!read->repeated) {
                // Totals as the window keeps them: combined counting adds to "in" alone.
                ++w.reports;
                w.totalIn += r.CountIn;
                if (!combined) w.totalOut += r.CountOut;
            }
            const std::vector<std::string> diagnosis = texts::DiagnosisLines(r.Status, iface.framing);
            const bool diagnosisChanged = diagnosis != w.diagnosis;
            w.diagnosis = diagnosis;
            const bool doorOpen = (r.Status & proto::StatusDoorOpen) != 0;

            if (json) {
                Json j = event(read->repeated ? (first ? "connected" : "answering") : "report", w);
                const Json fields = JsonReport(r, iface.framing);  // items() must not outlive it
                for (const auto& [k, v] : fields.items()) j[k] = v;
                j["repeated"] = read->repeated;
                j["total_in"] = w.totalIn;
                j["total_out"] = w.totalOut;
                s.out << JsonLine(j) << "\n";
            } else {
                std::string text = line(w);
                if (read->repeated)
                    text += first ? "answers" : "answers again";
                else if (combined)
                    text += "passing " + std::to_string(r.CountIn) + "  total " + std::to_string(w.totalIn);
                else
                    text += "in " + std::to_string(r.CountIn) + "  out " + std::to_string(r.CountOut) + "  totals in " +
                            std::to_string(w.totalIn) + " out " + std::to_string(w.totalOut);
                text += doorOpen ? "  door open" : "  door closed";
                if (diagnosisChanged)
                    for (const std::string& d : diagnosis) text += "  " + d;
                s.out << text << "\n";
            }
            s.out.flush();
        }
        s.out.flush();
        if (gone) break;
        ++round;
        if (o.count && round >= *o.count) break;
        const auto next = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.interval * static_cast<double>(round)));
        if (stop.wait(std::chrono::duration<double>(next - Clock::now()).count())) break;
    }

    if (gone) {
        s.err << "pp_ctl: watch: the port has gone away (" << s.connection.describe() << ")\n";
        if (json) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "port_gone";
            s.out << JsonLine(j) << "\n";
        }
    }
    bool allAnswering = true;
    for (const Watched& w : counters) {
        allAnswering = allAnswering && w.answered && !w.failing;
        if (json) {
            Json j = event("summary", w);
            j["reports"] = w.reports;
            j["total_in"] = w.totalIn;
            j["total_out"] = w.totalOut;
            j["failed_polls"] = w.failedPolls;
            j["answering"] = w.answered && !w.failing;
            s.out << JsonLine(j) << "\n";
        } else {
            s.out << Who(iface, w.address) << ": " << w.reports << " reports, in " << w.totalIn << ", out " << w.totalOut
                  << ", " << w.failedPolls << " polls failed" << (w.failing ? ", not answering" : "") << "\n";
        }
    }
    s.out.flush();
    if (gone) return ExitPort;
    return allAnswering ? ExitDone : ExitCounter;
}

}  // namespace cli
