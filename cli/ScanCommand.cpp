// scan: every counter on an RS485 bus, at each speed and address, the likely addresses first;
// each counter is printed as soon as it answers. Ctrl+C ends the scan with what was found.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"
#include "protocol/BusScan.h"
#include "protocol/Cp1251.h"

namespace cli {

namespace {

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

std::string Firmware(const proto::DeviceInfo& info) { return proto::Cp1251ToUtf8(info.Firmware, sizeof info.Firmware); }

std::string List(const std::vector<uint32_t>& v) {
    std::string s;
    for (uint32_t x : v) s += (s.empty() ? "" : ", ") + std::to_string(x);
    return s;
}

// What to look at when nothing answered anywhere.
const std::vector<std::string> kHints = {
    "the wiring: A and B swapped is the most common fault; swap them and scan again",
    "the termination: a long line needs its 120 ohm resistors at both ends, and only there",
    "the converter: powered, its transmit light blinking during the scan; try another one",
    "the interface: rs485-mv for a USB-RS485 converter, rs485-com for a serial port; a counter on its own "
    "USB converter answers on --iface usb (pp_ctl --iface usb info)",
    "the counter's power: a counter without supply answers nothing",
    "a slow converter: scan again with --wait-ms 20",
};

// The speeds and addresses the options ask for, in the scan's order.
proto::ScanPlan PlanFrom(const Options& o) {
    proto::ScanPlan plan;
    plan.speeds = o.scanSpeeds;
    plan.addresses = o.scanAddresses;
    plan.margin += std::chrono::milliseconds(o.waitMs);
    return plan;
}

void AnnounceScan(Session& s, const proto::ScanPlan& plan) {
    if (s.options.json) return;
    const size_t addressCount = s.options.scanAddresses.empty() ? 256 : s.options.scanAddresses.size();
    s.out << "Scanning " << s.connection.iface().key << " at " << List(plan.speeds) << " bit/s, " << addressCount
          << (addressCount == 1 ? " address" : " addresses") << " (250 and 1-4 first); Ctrl+C stops.\n"
          << std::flush;
}

// What the scan finds, printed as it comes, with a progress bar for a person at a terminal.
class ScanPrinter {
public:
    ScanPrinter(Session& s, StopSignals& signals, std::atomic<bool>& stop)
        : s_(s), json_(s.options.json), bar_(!json_ && ::isatty(STDERR_FILENO) == 1), signals_(signals), stop_(stop) {}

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

    void summary(const proto::ScanResult& r, bool lowLatency) {
        const bool none = r.found.empty();
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "summary";
            j["found"] = r.found.size();
            j["requests"] = r.probes;
            j["seconds"] = std::round(Seconds(r.took) * 1000) / 1000;
            j["interrupted"] = r.interrupted;
            j["low_latency"] = lowLatency;
            if (!r.lineError.empty()) j["error"] = r.lineError;
            if (none && !r.interrupted && r.lineError.empty()) j["hints"] = kHints;
            s_.out << JsonLine(j) << "\n" << std::flush;
        } else {
            const size_t n = r.found.size();
            if (r.interrupted)
                s_.out << "Stopped after " << r.probes << " requests (" << Fixed1(Seconds(r.took)) << " s): ";
            else
                s_.out << "Scanned " << r.probes << " requests in " << Fixed1(Seconds(r.took)) << " s: ";
            s_.out << (n == 0 ? "no counter" : std::to_string(n) + (n == 1 ? " counter" : " counters")) << " found.\n";
            if (!r.lineError.empty()) s_.err << "pp_ctl: " << r.lineError << "\n";
            if (none && !r.interrupted && r.lineError.empty()) {
                s_.out << "Nothing answered at any speed and address. Check:\n";
                for (const std::string& h : kHints) s_.out << "  - " << h << "\n";
            }
        }
        s_.out << std::flush;
    }

private:
    void progress(const proto::ScanProgress& p) {
        if (signals_.wait(0)) stop_ = true;
        if (!bar_) return;
        constexpr size_t kWidth = 24;
        const size_t filled = p.total ? p.done * kWidth / p.total : kWidth;
        s_.err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << p.probe.speed
               << " bit/s  address " << unsigned(p.probe.address) << "  found " << p.found << "  "
               << Fixed1(Seconds(p.left)) << " s left\033[K" << std::flush;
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
        s_.out << "  address " << unsigned(f.address) << "  " << f.speed << " bit/s  serial number " << f.info.SerialNumber
               << "  firmware " << Firmware(f.info) << "  (after " << Fixed1(Seconds(f.at)) << " s)";
        if (f.late) s_.out << "  answered late: a slower converter may need --wait-ms";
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
        s_.out << "  address " << unsigned(g.address) << "  " << g.speed
               << " bit/s  something answered, but no sound identity (" << proto::HexBytes(g.bytes)
               << "): two counters at one address, or noise on the line\n"
               << std::flush;
    }

    Session& s_;
    const bool json_;
    const bool bar_;  // a progress bar only for a person watching a terminal
    StopSignals& signals_;
    std::atomic<bool>& stop_;
};

}  // namespace

int RunScan(Session& s) {
    const proto::ScanPlan plan = PlanFrom(s.options);
    AnnounceScan(s, plan);
    StopSignals signals;
    std::atomic<bool> stop{false};
    ScanPrinter printer(s, signals, stop);

    ConnectionLine line(s.connection);
    const proto::ScanResult r = proto::ScanBus(line, plan, printer.callbacks(), &stop, s.observer);
    signals.wait(0);  // a Ctrl+C during the last request ends nothing more; take it here
    printer.clearBar();
    printer.summary(r, line.lowLatency());

    if (!r.lineError.empty()) return ExitPort;
    return r.found.empty() ? ExitCounter : ExitDone;
}

}  // namespace cli
