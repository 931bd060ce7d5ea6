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

}  // namespace

int RunScan(Session& s) {
    const Options& o = s.options;
    const bool json = o.json;
    // A progress bar only for a person watching a terminal.
    const bool bar = !json && ::isatty(STDERR_FILENO) == 1;

    proto::ScanPlan plan;
    plan.speeds = o.scanSpeeds;
    plan.addresses = o.scanAddresses;
    plan.margin += std::chrono::milliseconds(o.waitMs);
    const size_t addressCount = o.scanAddresses.empty() ? 256 : o.scanAddresses.size();

    if (!json)
        s.out << "Scanning " << s.connection.iface().key << " at " << List(plan.speeds) << " bit/s, " << addressCount
              << (addressCount == 1 ? " address" : " addresses") << " (250 and 1-4 first); Ctrl+C stops.\n"
              << std::flush;

    StopSignals signals;
    std::atomic<bool> stop{false};
    auto clearBar = [&] {
        if (bar) s.err << "\r\033[K" << std::flush;
    };

    proto::ScanCallbacks cb;
    cb.progress = [&](const proto::ScanProgress& p) {
        if (signals.wait(0)) stop = true;
        if (!bar) return;
        constexpr size_t kWidth = 24;
        const size_t filled = p.total ? p.done * kWidth / p.total : kWidth;
        s.err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << p.probe.speed
              << " bit/s  address " << unsigned(p.probe.address) << "  found " << p.found << "  "
              << Fixed1(Seconds(p.left)) << " s left\033[K" << std::flush;
    };
    cb.found = [&](const proto::FoundCounter& f) {
        clearBar();
        if (json) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "found";
            j["address"] = unsigned(f.address);
            j["baud"] = f.speed;
            j.update(JsonInfo(f.info));
            j["after_s"] = std::round(Seconds(f.at) * 1000) / 1000;
            j["late"] = f.late;
            s.out << JsonLine(j) << "\n" << std::flush;
            return;
        }
        s.out << "  address " << unsigned(f.address) << "  " << f.speed << " bit/s  serial number " << f.info.SerialNumber
              << "  firmware " << Firmware(f.info) << "  (after " << Fixed1(Seconds(f.at)) << " s)";
        if (f.late) s.out << "  answered late: a slower converter may need --wait-ms";
        s.out << "\n" << std::flush;
    };
    cb.garbled = [&](const proto::GarbledAnswer& g) {
        clearBar();
        if (json) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "garbled";
            j["address"] = unsigned(g.address);
            j["baud"] = g.speed;
            j["bytes"] = proto::HexBytes(g.bytes);
            s.out << JsonLine(j) << "\n" << std::flush;
            return;
        }
        s.out << "  address " << unsigned(g.address) << "  " << g.speed
              << " bit/s  something answered, but no sound identity (" << proto::HexBytes(g.bytes)
              << "): two counters at one address, or noise on the line\n"
              << std::flush;
    };

    ConnectionLine line(s.connection);
    const proto::ScanResult r = proto::ScanBus(line, plan, cb, &stop, s.observer);
    signals.wait(0);  // a Ctrl+C during the last request ends nothing more; take it here
    clearBar();
    const bool none = r.found.empty();

    if (json) {
        Json j;
        j["time"] = IsoTime(std::chrono::system_clock::now());
        j["event"] = "summary";
        j["found"] = r.found.size();
        j["requests"] = r.probes;
        j["seconds"] = std::round(Seconds(r.took) * 1000) / 1000;
        j["interrupted"] = r.interrupted;
        j["low_latency"] = line.lowLatency();
        if (!r.lineError.empty()) j["error"] = r.lineError;
        if (none && !r.interrupted && r.lineError.empty()) j["hints"] = kHints;
        s.out << JsonLine(j) << "\n" << std::flush;
    } else {
        const size_t n = r.found.size();
        if (r.interrupted)
            s.out << "Stopped after " << r.probes << " requests (" << Fixed1(Seconds(r.took)) << " s): ";
        else
            s.out << "Scanned " << r.probes << " requests in " << Fixed1(Seconds(r.took)) << " s: ";
        s.out << (n == 0 ? "no counter" : std::to_string(n) + (n == 1 ? " counter" : " counters")) << " found.\n";
        if (!r.lineError.empty()) s.err << "pp_ctl: " << r.lineError << "\n";
        if (none && !r.interrupted && r.lineError.empty()) {
            s.out << "Nothing answered at any speed and address. Check:\n";
            for (const std::string& h : kHints) s.out << "  - " << h << "\n";
        }
    }
    s.out << std::flush;
    if (!r.lineError.empty()) return ExitPort;
    return none ? ExitCounter : ExitDone;
}

}  // namespace cli
