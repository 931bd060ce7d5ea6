// --fleet: one command on every door of a fleet file. Doors on one line (one port, one
// converter) run one after another, as one master on one bus must; the lines run side by side,
// up to --jobs at once, so a dead or slow bus holds only its own doors. Each door runs the same
// code as the command on one counter, on a connection of its own, its output captured and
// printed whole, a line per door, as each ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/Commands.h"
#include "cli/Csv.h"
#include "cli/FleetFile.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"
#include "links/RemoteAddress.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;
using Clock = std::chrono::steady_clock;

enum class Outcome { Ok, Failed, NotReached };

struct DoorResult {
    int code = ExitDone;
    std::string out, err;  // what the command printed
    Clock::duration took{};
};

Outcome OutcomeOf(int code) {
    if (code == ExitDone) return Outcome::Ok;
    // The port or converter did not open, or went away: the counter was never asked.
    if (code == ExitPort) return Outcome::NotReached;
    return Outcome::Failed;
}

const char* OutcomeKey(Outcome o) {
    switch (o) {
    case Outcome::Ok: return "ok";
    case Outcome::Failed: return "failed";
    case Outcome::NotReached: return "not_reached";
    }
    return "";
}

std::string OutcomeWords(Outcome o) {
    switch (o) {
    case Outcome::Ok: return Text(Msg::FleetOk);
    case Outcome::Failed: return Text(Msg::FleetFailed);
    case Outcome::NotReached: return Text(Msg::FleetNotReached);
    }
    return "";
}

// Text from a file or a counter, on a terminal or in a spreadsheet: no control byte passes.
std::string Printable(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The command's lines made one: spaces that align columns closed up, the program's name
// dropped, lines joined with "; ".
std::string OneLine(const std::string& out, const std::string& err) {
    std::string joined;
    for (const std::string* text : {&out, &err}) {
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("pp_ctl: ", 0) == 0) line.erase(0, 8);
            std::string closed;
            for (char c : line) {
                const bool space = c == ' ' || c == '\t' || c == '\r';
                if (space && (closed.empty() || closed.back() == ' ')) continue;
                closed += space ? ' ' : c;
            }
            while (!closed.empty() && closed.back() == ' ') closed.pop_back();
            if (!closed.empty()) joined += (joined.empty() ? "" : "; ") + closed;
        }
    }
    return Printable(joined);
}

// The options of one door: the fleet's command and its options, the door's counter.
Options DoorOptions(const Options& fleet, const FleetDoor& door) {
    Options o = fleet;
    o.fleet.clear();
    o.csv = false;  // the fleet's table, not the command's
    o.target = door.target;
    // --net-timeout is for every remote port of the fleet.
    if (links::IsRemotePortName(door.port)) o.target.netTimeoutMs = fleet.target.netTimeoutMs;
    if (o.command == Command::Scan) {
        // The door's own address, at its speed when the file gives one, else at each known speed.
        o.scanAddresses = door.target.addresses;
        if (door.baudGiven) o.scanSpeeds = {static_cast<uint32_t>(door.target.baud)};
        o.target.baud = static_cast<int>(o.scanSpeeds.front());
        o.target.addresses = {proto::DefaultAddress};
    }
    return o;
}

// A line's connection, kept from door to door: opening a port again discards what the last
// door sent and the counter has not yet taken (a pty does so; a device server may refuse a
// client that comes back at once), and a remote port would connect for every door.
struct HeldConnection {
    std::unique_ptr<Connection> connection;
    Target target;  // what it was opened for

    // Open for this target, the one held when it fits and is still there.
    Connection* fit(const Target& t, OpenFailure* failure) {
        const bool same = connection && target.iface == t.iface && target.port == t.port && target.baud == t.baud;
        if (same && connection->alive()) return connection.get();
        connection.reset();
        connection = OpenConnection(t, failure);
        target = t;
        return connection.get();
    }
};

// One door, as the command runs on one counter. *opened is false when its port or converter did
// not open, which then says no more for the doors after it on that line.
DoorResult RunDoor(const Options& fleet, const Changes& changes, const FleetDoor& door, StopSignals& signals, HeldConnection& held,
                   bool* opened) {
    const auto start = Clock::now();
    DoorResult r;
    const Options o = DoorOptions(fleet, door);
    std::ostringstream out, err;
    OpenFailure failure;
    Connection* connection = held.fit(o.target, &failure);
    *opened = connection != nullptr;
    if (!connection) {
        r.code = ExitPort;
        r.err = failure.message;
        r.took = Clock::now() - start;
        return r;
    }
    Session s{o, *connection, nullptr, out, err, &signals, false};
    try {
        switch (o.command) {
        case Command::Write: r.code = RunWrite(s, changes); break;
        case Command::Check: r.code = RunCheck(s, changes); break;
        case Command::Scan: r.code = RunScan(s); break;
        default: r.code = RunRead(s); break;
        }
    } catch (const std::exception& e) {
        // One door's trouble is that door's; the others go on.
        err << e.what() << "\n";
        r.code = ExitCounter;
    }
    // A write may follow its counter to a new speed, a scan leaves the line at its last: the next
    // door opens afresh at its own.
    if (o.command == Command::Write || o.command == Command::Scan) held.connection.reset();
    r.out = out.str();
    r.err = err.str();
    r.took = Clock::now() - start;
    return r;
}

double Seconds(Clock::duration d) { return std::round(std::chrono::duration<double>(d).count() * 1000) / 1000; }

std::string Fixed(double v, int decimals) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}

// The lines as the doors end, whole, one at a time; the summary at the end.
class FleetPrinter {
public:
    FleetPrinter(const Options& o, std::ostream& out, std::ostream& err) : o_(o), out_(out), err_(err) {}

    void header() {
        if (o_.csv) out_ << CsvRow({"vehicle", "door", "port", "address", "outcome", "exit", "seconds", "detail"}) << std::flush;
    }

    void door(const FleetDoor& d, const DoorResult& r) {
        const Outcome outcome = OutcomeOf(r.code);
        const std::string port = d.target.iface->portChosen ? d.port : std::string(d.target.iface->key);
        const bool addressed = d.target.iface->addressed;
        const std::string address = addressed ? std::to_string(d.target.addresses.front()) : "";
        std::string line;
        if (o_.json) {
            Json j;
            j["event"] = "door";
            j["vehicle"] = d.vehicle;
            j["door"] = d.door;
            j["port"] = port;
            j["address"] = addressed ? Json(d.target.addresses.front()) : Json();
            j["outcome"] = OutcomeKey(outcome);
            j["exit"] = r.code;
            j["seconds"] = Seconds(r.took);
            // The command's own JSON lines, as it prints them for one counter.
            Json output = Json::array();
            std::istringstream lines(r.out);
            std::string one;
            while (std::getline(lines, one)) {
                if (one.empty()) continue;
                Json parsed = Json::parse(one, nullptr, false);
                output.push_back(parsed.is_discarded() ? Json(one) : parsed);
            }
            j["output"] = output;
            if (!r.err.empty()) j["error"] = OneLine("", r.err);
            line = JsonLine(j) + "\n";
        } else if (o_.csv) {
            line = CsvRow({Printable(d.vehicle), Printable(d.door), Printable(port), address, OutcomeKey(outcome), std::to_string(r.code),
                           Fixed(Seconds(r.took), 3), OneLine(r.out, r.err)});
        } else {
            const std::string detail = OneLine(r.out, r.err);
            line = Text(Msg::FleetDoorLine, {Printable(d.vehicle), Printable(d.door), Printable(port), addressed ? address : "-",
                                             OutcomeWords(outcome)}) +
                   (detail.empty() ? "" : " — " + detail) + "\n";
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[static_cast<size_t>(outcome)];
        out_ << line << std::flush;
    }

    void summary(size_t doors, Clock::duration took, int code) {
        const std::string ok = std::to_string(counts_[0]), failed = std::to_string(counts_[1]), unreached = std::to_string(counts_[2]);
        if (o_.json) {
            Json j;
            j["event"] = "summary";
            j["doors"] = doors;
            j["ok"] = counts_[0];
            j["failed"] = counts_[1];
            j["not_reached"] = counts_[2];
            j["seconds"] = Seconds(took);
            j["exit"] = code;
            out_ << JsonLine(j) << "\n" << std::flush;
            return;
        }
        // With --csv standard output holds the table alone.
        std::ostream& to = o_.csv ? err_ : out_;
        to << Text(Msg::FleetSummary, {std::to_string(doors), ok, failed, unreached, Fixed(Seconds(took), 1)}) << "\n" << std::flush;
    }

private:
    const Options& o_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex mutex_;
    size_t counts_[3] = {0, 0, 0};
};

// The doors by line, each line's doors in the file's order, the lines in the order they first
// appear.
std::vector<std::vector<const FleetDoor*>> ByLine(const std::vector<FleetDoor>& doors) {
    std::vector<std::vector<const FleetDoor*>> lines;
    std::map<std::string, size_t> index;
    for (const FleetDoor& d : doors) {
        const auto [it, added] = index.emplace(BusKey(d), lines.size());
        if (added) lines.emplace_back();
        lines[it->second].push_back(&d);
    }
    return lines;
}

}  // namespace

int RunFleet(const Options& options, const Changes& changes, const std::vector<FleetDoor>& doors, std::ostream& out,
             std::ostream& err) {
    const auto start = Clock::now();
    const std::vector<std::vector<const FleetDoor*>> lines = ByLine(doors);
    FleetPrinter printer(options, out, err);
    printer.header();
    // Held before the lines start, so that every thread leaves Ctrl+C to it: once asked, no
    // door starts, the doors under way end with their summaries.
    StopSignals signals;
    std::atomic<size_t> next{0};
    std::atomic<int> worst{ExitDone};
    const auto serveLines = [&] {
        for (size_t k = next++; k < lines.size(); k = next++) {
            std::string portFailure;  // the line's port did not open: its other doors are not tried
            HeldConnection held;
            for (const FleetDoor* d : lines[k]) {
                DoorResult r;
                bool opened = true;
                if (signals.wait(0)) {
                    r.code = ExitPort;
                    r.err = Text(Msg::FleetStopped);
                } else if (!portFailure.empty()) {
                    r.code = ExitPort;
                    r.err = portFailure;
                } else {
                    r = RunDoor(options, changes, *d, signals, held, &opened);
                    if (!opened) portFailure = r.err;
                }
                printer.door(*d, r);
                // Not reached is the worst: nothing is known of that counter.
                const int rank = OutcomeOf(r.code) == Outcome::NotReached ? ExitPort : r.code == ExitDone ? ExitDone : ExitCounter;
                for (int w = worst.load(); rank > w && !worst.compare_exchange_weak(w, rank);) {
                }
            }
        }
    };
    const size_t jobs = std::min<size_t>(static_cast<size_t>(options.jobs), lines.size());
    std::vector<std::thread> threads;
    for (size_t j = 1; j < jobs; ++j) threads.emplace_back(serveLines);
    serveLines();
    for (std::thread& t : threads) t.join();
    printer.summary(doors.size(), Clock::now() - start, worst);
    return worst;
}

}  // namespace cli
