// scan: every counter on an RS485 bus, at each speed and address, the likely addresses first;
// each counter is printed as soon as it answers. Ctrl+C ends the scan with what was found.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Csv.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"
#include "protocol/BusScan.h"
#include "protocol/Cp1251.h"
#include "texts/Failure.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;
using Clock = std::chrono::steady_clock;

// The connection as the scan needs it. The converter's low latency is held for the scan and
// taken again after each reopening of the port.
class ConnectionLine : public proto::ScanLine {
public:
    explicit ConnectionLine(Connection& c) : c_(c) {}
    proto::Link& link() override { return c_.link(); }
    bool setSpeed(uint32_t baud, std::string* error) override {
        latency_.reset();  // put back before the port may be opened again
        if (!c_.changeSpeed(static_cast<int>(baud), error)) return false;
        latency_ = c_.holdLowLatency();
        lowLatency_ = lowLatency_ || latency_->engaged;
        return true;
    }
    void setReadTimeout(std::chrono::milliseconds total) override { c_.setReadTimeout(total); }
    bool lowLatency() const { return lowLatency_; }

private:
    Connection& c_;
    std::unique_ptr<Connection::Held> latency_;
    bool lowLatency_ = false;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// As a person reads it: control bytes as visible stand-ins, never driving the terminal.
std::string Firmware(const proto::DeviceInfo& info) { return proto::Cp1251ToVisibleUtf8(info.Firmware, sizeof info.Firmware); }

std::string List(const std::vector<uint32_t>& v) {
    std::string s;
    for (uint32_t x : v) s += (s.empty() ? "" : ", ") + std::to_string(x);
    return s;
}

// What to look at when nothing answered anywhere.
constexpr Msg kHints[] = {Msg::ScanHintWiring,   Msg::ScanHintTermination, Msg::ScanHintConverter,
                          Msg::ScanHintInterface, Msg::ScanHintPower,       Msg::ScanHintSlow};

// The speeds and addresses the options ask for, in the scan's order.
proto::ScanPlan PlanFrom(const Options& o) {
    proto::ScanPlan plan;
    plan.speeds = o.scanSpeeds;
    plan.addresses = o.scanAddresses;
    plan.margin += std::chrono::milliseconds(o.waitMs);
    return plan;
}

// "(250 and 1-4 first)": the likely addresses the plan holds, when it holds others besides.
std::string LikelyNote(const std::vector<uint8_t>& addresses, size_t addressCount) {
    const std::vector<uint8_t> likely = proto::LikelyAmong(addresses);
    if (likely.empty() || likely.size() == addressCount) return "";
    if (likely.size() == 5) return Text(Msg::ScanFirst, {Text(Msg::ScanLikelyFirst)});
    std::string s;
    for (uint8_t a : likely) s += (s.empty() ? "" : ", ") + std::to_string(a);
    return Text(Msg::ScanFirst, {s});
}

void AnnounceScan(Session& s, const proto::ScanPlan& plan) {
    if (s.options.json) return;
    // With --csv standard output holds the table alone; the line goes with the other lines for people.
    std::ostream& out = s.options.csv ? s.err : s.out;
    const size_t addressCount = s.options.scanAddresses.empty() ? 256 : s.options.scanAddresses.size();
    const std::string likely = LikelyNote(plan.addresses, addressCount);
    const std::string_view iface = s.connection.iface().key;
    out << (addressCount == 1 ? Text(Msg::ScanAnnounceOne, {iface, List(plan.speeds), likely})
                              : Text(Msg::ScanAnnounce, {iface, List(plan.speeds), std::to_string(addressCount), likely}))
        << "\n"
        << std::flush;
}

// A found counter's settings, read after the scan for the inventory.
struct Inventoried {
    const proto::FoundCounter* counter;
    proto::Outcome<proto::DeviceSettings> settings;
};

// How long a settings answer may take once the scan's short waits are over: the converter's
// time-out, longer than a serial port's 460 ms for these 22 bytes.
constexpr std::chrono::milliseconds kSettingsWait{500};

// "distance 98 cm  combined off  indication on ..." for a found counter's line.
std::string SettingsLine(const proto::DeviceSettings& settings) {
    std::string s = Text(Msg::ScanDistance, {std::to_string(settings.Distance)});
    for (const ModeBitField& f : kModeBits) s += std::string("  ") + f.name + ((settings.Mode & f.bit) ? " on" : " off");
    const std::vector<std::string> implausible = ImplausibleSettings(settings);
    for (const std::string& name : implausible) s += "  " + Text(Msg::ScanImplausible, {name});
    return s;
}

// Reads the settings of each counter found, at its own speed, once the scan is over.
std::vector<Inventoried> ReadSettings(Session& s, ConnectionLine& line, const std::vector<proto::FoundCounter>& found) {
    std::vector<Inventoried> out;
    for (const proto::FoundCounter& f : found) {
        Inventoried i{&f, {}};
        std::string error;
        if (line.setSpeed(f.speed, &error)) {
            s.connection.setReadTimeout(kSettingsWait);
            i.settings = s.client(f.address).readSettings();
        } else {
            i.settings.failure = proto::Failure::NoAnswer;
        }
        out.push_back(i);
    }
    return out;
}

// What the scan finds, printed as it comes, with a progress bar for a person at a terminal.
class ScanPrinter {
public:
    ScanPrinter(Session& s, StopSignals& signals, std::atomic<bool>& stop)
        : s_(s), json_(s.options.json), csv_(s.options.csv), bar_(!json_ && s.progress && sys::ErrorIsTerminal()), signals_(signals),
          stop_(stop) {}

    proto::ScanCallbacks callbacks() {
        proto::ScanCallbacks cb;
        cb.progress = [this](const proto::ScanProgress& p) { progress(p); };
        cb.found = [this](const proto::FoundCounter& f) { found(f); };
        cb.garbled = [this](const proto::GarbledAnswer& g) { garbled(g); };
        return cb;
    }

    void clearBar() {
        if (bar_) s_.err << "\r\033[K" << std::flush;
    }

    // Each found counter's settings: a line each, or a JSON object each.
    void settings(const std::vector<Inventoried>& read) {
        if (csv_) return;
        for (const Inventoried& i : read) {
            const proto::FoundCounter& f = *i.counter;
            if (json_) {
                Json j;
                j["time"] = IsoTime(std::chrono::system_clock::now());
                j["event"] = "settings";
                j["address"] = unsigned(f.address);
                j["baud"] = f.speed;
                if (i.settings)
                    j["settings"] = JsonSettings(*i.settings);
                else
                    j["failure"] = proto::FailureName(i.settings.failure);
                s_.out << JsonLine(j) << "\n";
                continue;
            }
            const std::string read = i.settings ? SettingsLine(*i.settings)
                                                : Text(Msg::ScanSettingsFailed, {texts::FailureText(i.settings.failure)});
            s_.out << Text(Msg::ScanSettingsLine, {std::to_string(f.address), std::to_string(f.speed), read}) << "\n";
        }
        s_.out << std::flush;
    }

    // The inventory for a spreadsheet: a header row, a row per counter found.
    void rows(const proto::ScanResult& r, const std::vector<Inventoried>& read) {
        if (!csv_) return;
        std::vector<std::string> header = {"address", "baud", "serial_number", "firmware", "supply_voltage", "extra"};
        if (s_.options.scanSettings) {
            header.push_back("settings");
            for (const char* k : {"distance", "combined", "indication", "count_when_switch_open", "swap_in_out",
                                  "ignore_door_motion", "mode_byte", "other_bytes", "implausible"})
                header.push_back(k);
        }
        s_.out << CsvRow(header);
        for (size_t n = 0; n < r.found.size(); ++n) {
            const proto::FoundCounter& f = r.found[n];
            std::vector<std::string> row = {std::to_string(f.address), std::to_string(f.speed), std::to_string(f.info.SerialNumber),
                                            Firmware(f.info),
                                            PlausibleVoltage(f.info.SupplyVoltage) ? OneDecimal(f.info.SupplyVoltage) : "",
                                            std::to_string(f.info.Extra)};
            if (s_.options.scanSettings && n < read.size()) {
                const auto& settings = read[n].settings;
                row.push_back(settings ? "read" : proto::FailureName(settings.failure));
                if (settings) {
                    const Json j = JsonSettings(*settings);
                    for (const char* k : {"distance", "combined", "indication", "count_when_switch_open", "swap_in_out",
                                          "ignore_door_motion", "mode_byte", "other_bytes"})
                        row.push_back(j[k].is_string() ? j[k].get<std::string>() : j[k].dump());
                    std::string implausible;
                    for (const std::string& name : ImplausibleSettings(*settings)) implausible += (implausible.empty() ? "" : " ") + name;
                    row.push_back(implausible);
                }
            }
            // A counter whose settings did not come keeps every column, the empty ones too.
            row.resize(header.size());
            s_.out << CsvRow(row);
        }
        s_.out << std::flush;
    }

    void summary(const proto::ScanResult& r, bool lowLatency) {
        const bool none = r.found.empty();
        // Nothing at all, not even garbled bytes: then the line itself is in question.
        const bool silent = none && r.garbled.empty() && !r.interrupted && r.lineError.empty();
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "summary";
            j["found"] = r.found.size();
            j["requests"] = r.probes;
            j["seconds"] = std::round(Seconds(r.took) * 1000) / 1000;
            j["interrupted"] = r.interrupted;
            j["low_latency"] = lowLatency;
            if (!r.garbled.empty()) j["garbled"] = r.garbled.size();
            if (!r.lineError.empty()) j["error"] = r.lineError;
            if (silent) {
                // In the chosen language, as the diagnosis is: they are words for the person who asked.
                Json hints = Json::array();
                for (Msg h : kHints) hints.push_back(Text(h));
                j["hints"] = hints;
            }
            s_.out << JsonLine(j) << "\n" << std::flush;
        } else {
            std::ostream& out = text();
            const size_t n = r.found.size();
            const bool one = r.probes == 1;
            const Msg said = r.interrupted ? (one ? Msg::ScanStoppedOne : Msg::ScanStopped) : (one ? Msg::ScanScannedOne : Msg::ScanScanned);
            out << Text(said, {std::to_string(r.probes), Fixed1(Seconds(r.took))});
            out << (n == 0 ? Text(Msg::ScanFoundNone) : n == 1 ? Text(Msg::ScanFoundOne) : Text(Msg::ScanFoundMany, {std::to_string(n)}))
                << "\n";
            if (!r.lineError.empty()) s_.err << "pp_ctl: " << r.lineError << "\n";
            if (silent) {
                out << Text(Msg::ScanNothingAnswered) << "\n";
                for (Msg h : kHints) out << "  - " << Text(h) << "\n";
            } else if (none && !r.garbled.empty()) {
                out << Text(Msg::ScanOnlyGarbled) << "\n";
            }
        }
        s_.out << std::flush;
        s_.err << std::flush;
    }

private:
    void progress(const proto::ScanProgress& p) {
        if (signals_.wait(0)) stop_ = true;
        if (!bar_) return;
        constexpr size_t kWidth = 24;
        const size_t filled = p.total ? p.done * kWidth / p.total : kWidth;
        s_.err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
               << Text(Msg::ScanProgress, {std::to_string(p.probe.speed), std::to_string(p.probe.address), std::to_string(p.found),
                                           Fixed1(Seconds(p.left))})
               << "\033[K" << std::flush;
    }

    void found(const proto::FoundCounter& f) {
        clearBar();
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "found";
            j["address"] = unsigned(f.address);
            j["baud"] = f.speed;
            j.update(JsonInfo(f.info));
            j["after_s"] = std::round(Seconds(f.at) * 1000) / 1000;
            j["late"] = f.late;
            s_.out << JsonLine(j) << "\n" << std::flush;
            return;
        }
        if (csv_) return;  // a row each once the scan is over
        s_.out << Text(Msg::ScanFound, {std::to_string(f.address), std::to_string(f.speed), std::to_string(f.info.SerialNumber),
                                        Firmware(f.info), Fixed1(Seconds(f.at))});
        if (f.late) s_.out << Text(Msg::ScanLate);
        s_.out << "\n" << std::flush;
    }

    void garbled(const proto::GarbledAnswer& g) {
        clearBar();
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "garbled";
            j["address"] = unsigned(g.address);
            j["baud"] = g.speed;
            j["bytes"] = proto::HexBytes(g.bytes);
            s_.out << JsonLine(j) << "\n" << std::flush;
            return;
        }
        text() << Text(Msg::ScanGarbled, {std::to_string(g.address), std::to_string(g.speed), proto::HexBytes(g.bytes)}) << "\n"
               << std::flush;
    }

    // The human lines; standard error when the rows of a spreadsheet go to standard output.
    std::ostream& text() { return csv_ ? s_.err : s_.out; }

    Session& s_;
    const bool json_;
    const bool csv_;
    const bool bar_;  // a progress bar only for a person watching a terminal
    StopSignals& signals_;
    std::atomic<bool>& stop_;
};

}  // namespace

int RunScan(Session& s) {
    proto::ScanPlan plan = PlanFrom(s.options);
    // A raw TCP port cannot change the far line's speed: the one it has is all there is to scan.
    if (!s.connection.canChangeSpeed() && plan.speeds.size() > 1) {
        plan.speeds = {static_cast<uint32_t>(s.options.target.baud)};
        if (!s.options.json) (s.options.csv ? s.err : s.out) << Text(Msg::ScanOneSpeed, {List(plan.speeds)}) << "\n";
    }
    // The far line's round trip comes on top of each wait.
    plan.margin += s.connection.allowance();
    AnnounceScan(s, plan);
    // Ctrl+C as the caller holds it, else taken for the scan's length.
    std::optional<StopSignals> own;
    if (!s.signals) own.emplace();
    StopSignals& signals = s.signals ? *s.signals : *own;
    std::atomic<bool> stop{false};
    ScanPrinter printer(s, signals, stop);

    ConnectionLine line(s.connection);
    const proto::ScanResult r = proto::ScanBus(line, plan, printer.callbacks(), &stop, s.observer);
    signals.wait(0);  // a Ctrl+C during the last request ends nothing more; take it here
    printer.clearBar();
    std::vector<Inventoried> inventory;
    if (s.options.scanSettings && r.lineError.empty()) inventory = ReadSettings(s, line, r.found);
    printer.settings(inventory);
    printer.rows(r, inventory);
    printer.summary(r, line.lowLatency());

    if (!r.lineError.empty()) return ExitPort;
    if (r.found.empty()) return ExitCounter;
    for (const Inventoried& i : inventory)
        if (!i.settings) return s.connection.alive() ? ExitCounter : ExitPort;
    return ExitDone;
}

}  // namespace cli
