// sniff: listen to a bus in service without ever transmitting. Every frame the master and its
// counters exchange is printed with who sent it, its command and what it carries, or why it
// was rejected; Ctrl+C ends with the requests each counter left unanswered.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"
#include "protocol/BusListener.h"
#include "protocol/Commands.h"
#include "protocol/Cp1251.h"
#include "texts/Diagnosis.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using proto::SniffedFrame;
using proto::SniffedKind;

// Short reads keep the frames' times close to the line's; a frame whose bytes stop for this
// long will not be completed.
constexpr std::chrono::milliseconds kReadSlice{5};
// A pause this long after a byte ends a read too: at 19200 bit/s the bytes of one frame follow
// each other within 0.6 ms, so frames 2 ms apart get a read, and a time, each.
constexpr std::chrono::milliseconds kFramePause{1};
constexpr std::chrono::milliseconds kQuiet{30};
// How often a quiet line is checked for a converter or port that went away.
constexpr std::chrono::seconds kAliveEvery{1};

std::string CommandText(uint8_t c) {
    const proto::Command* command = proto::CommandByCode(c);
    return command ? std::string(command->name) : "command " + std::to_string(c);
}

std::string KindWord(SniffedKind k) {
    switch (k) {
    case SniffedKind::Request: return "request";
    case SniffedKind::Acknowledgement: return "acknowledgement";
    case SniffedKind::Answer: return "answer";
    case SniffedKind::Confirmation: return "confirmation";
    case SniffedKind::Noise: return "noise";
    }
    return "";
}

bool FromMaster(SniffedKind k) { return k == SniffedKind::Request || k == SniffedKind::Acknowledgement; }

template <class Record>
bool RecordOf(const SniffedFrame& f, Record* r) {
    if (!f.sound() || f.payloadSize() != sizeof *r) return false;
    std::memcpy(r, f.payload(), sizeof *r);
    return true;
}

std::string Why(const SniffedFrame& f) {
    if (f.cut()) return "cut short, " + std::to_string(f.bytes.size()) + " of " + std::to_string(f.expected) + " bytes";
    return "wrong checksum";
}

// The decoded content, in words.
std::string Content(const SniffedFrame& f) {
    proto::DeviceInfo info;
    proto::DeviceSettings settings;
    proto::CounterReport report;
    if (f.kind == SniffedKind::Answer && f.command == proto::CmdReadInfo && RecordOf(f, &info))
        return "serial number " + std::to_string(info.SerialNumber) + "  firmware " +
               proto::Cp1251ToVisibleUtf8(info.Firmware, sizeof info.Firmware) + "  supply " + SupplyVoltage(info.SupplyVoltage);
    if ((f.kind == SniffedKind::Answer && f.command == proto::CmdReadSettings) ||
        (f.kind == SniffedKind::Request && f.command == proto::CmdWriteSettings)) {
        if (!RecordOf(f, &settings)) return "";
        const int32_t baud = settings.BaudRate;
        char mode[8];
        std::snprintf(mode, sizeof mode, "0x%02X", static_cast<unsigned>(settings.Mode));
        return "address " + std::to_string(settings.Address) + "  baud " + std::to_string(baud) + "  distance " +
               std::to_string(settings.Distance) + " cm  mode " + mode;
    }
    if (f.kind == SniffedKind::Answer && f.command == proto::CmdReadCounters && RecordOf(f, &report)) {
        std::string s = "sequence " + std::to_string(report.Sequence) + "  in " + std::to_string(report.CountIn) + "  out " +
                        std::to_string(report.CountOut) + "  door " + ((report.Status & proto::StatusDoorOpen) ? "open" : "closed");
        const auto lines = texts::DiagnosisLines(report.Status, proto::Framing::Addressed);
        for (const std::string& l : lines) s += "  " + l;
        return s;
    }
    if (f.kind == SniffedKind::Confirmation && f.sound()) return "write taken";
    return "";
}

Json JsonContent(const SniffedFrame& f) {
    proto::DeviceInfo info;
    proto::DeviceSettings settings;
    proto::CounterReport report;
    if (f.kind == SniffedKind::Answer && f.command == proto::CmdReadInfo && RecordOf(f, &info)) return JsonInfo(info);
    if (((f.kind == SniffedKind::Answer && f.command == proto::CmdReadSettings) ||
         (f.kind == SniffedKind::Request && f.command == proto::CmdWriteSettings)) &&
        RecordOf(f, &settings))
        return JsonSettings(settings);
    if (f.kind == SniffedKind::Answer && f.command == proto::CmdReadCounters && RecordOf(f, &report))
        return JsonReport(report, proto::Framing::Addressed);
    return Json();
}

std::string MilliTime(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms));
    return ClockTime(t) + buf;
}

std::string Pad(std::string s, size_t n) {
    if (s.size() < n) s.resize(n, ' ');
    return s;
}

// As the master's own trace would show the line: its frames going out, the counters' coming
// back, noise as bytes nobody asked for.
void TraceFrame(proto::FrameObserver* observer, const SniffedFrame& f) {
    if (!observer) return;
    proto::FrameEvent e;
    e.time = f.time;
    e.bytes = f.bytes;
    switch (f.kind) {
    case SniffedKind::Request: e.kind = proto::FrameKind::Request; break;
    case SniffedKind::Acknowledgement: e.kind = proto::FrameKind::Acknowledgement; break;
    case SniffedKind::Answer:
    case SniffedKind::Confirmation:
        e.kind = proto::FrameKind::Answer;
        e.expected = f.expected;
        e.accepted = f.sound();
        break;
    case SniffedKind::Noise: e.kind = proto::FrameKind::Discarded; break;
    }
    observer->onFrame(e);
}

// Prints what the listener makes of the line, as text or JSON lines, and counts it for the
// summary.
class SniffPrinter {
public:
    SniffPrinter(Session& s, proto::BusListener& listener) : s_(s), listener_(listener), json_(s.options.json) {}

    void listening() {
        Connection& c = s_.connection;
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = "listening";
            j["interface"] = c.iface().key;
            j["line"] = c.describe();
            s_.out << JsonLine(j) << "\n" << std::flush;
        } else {
            s_.out << "Listening on " << c.iface().key << ", " << c.describe() << "; nothing is sent. Ctrl+C ends.\n"
                   << std::flush;
        }
    }

    void unanswered(int address, std::chrono::system_clock::time_point t) {
        const unsigned count = listener_.traffic().at(static_cast<uint8_t>(address)).unanswered;
        if (json_) {
            Json j;
            j["time"] = IsoTime(t);
            j["event"] = "unanswered";
            j["address"] = address;
            j["unanswered"] = count;
            s_.out << JsonLine(j) << "\n";
        } else {
            s_.out << MilliTime(t) << "  " << Pad(std::to_string(address), 7) << "no answer (" << count
                   << " unanswered so far)\n";
        }
    }

    void frame(const SniffedFrame& f) {
        TraceFrame(s_.observer, f);
        if (f.unansweredBefore >= 0) unanswered(f.unansweredBefore, f.time);
        if (f.kind == SniffedKind::Noise) {
            noiseBytes_ += f.bytes.size();
        } else {
            ++frames_;
            if (!f.sound()) ++rejected_;
        }
        if (json_)
            jsonFrame(f);
        else
            textFrame(f);
    }

    // Prints the frames the listener has completed.
    void drain() {
        for (const SniffedFrame& f : listener_.take()) frame(f);
        s_.out << std::flush;
    }

    void summary(bool gone) {
        if (json_) {
            Json j;
            j["time"] = IsoTime(std::chrono::system_clock::now());
            j["event"] = gone ? "port_gone" : "summary";
            j["frames"] = frames_;
            j["rejected"] = rejected_;
            j["noise_bytes"] = noiseBytes_;
            Json counters = Json::array();
            for (const auto& [address, t] : listener_.traffic())
                counters.push_back(Json{{"address", address}, {"requests", t.requests}, {"answered", t.answered}, {"unanswered", t.unanswered}});
            j["counters"] = counters;
            s_.out << JsonLine(j) << "\n" << std::flush;
        } else {
            if (gone) s_.err << "pp_ctl: the " << s_.connection.describe() << " went away\n";
            s_.out << frames_ << " frames (" << rejected_ << " rejected), " << noiseBytes_ << " bytes of noise.\n";
            for (const auto& [address, t] : listener_.traffic())
                s_.out << "address " << unsigned(address) << ": " << t.requests << " requests, " << t.answered << " answered, "
                       << t.unanswered << " unanswered\n";
        }
    }

private:
    void jsonFrame(const SniffedFrame& f) {
        Json j;
        j["time"] = IsoTime(f.time);
        j["event"] = f.kind == SniffedKind::Noise ? "noise" : "frame";
        if (f.kind != SniffedKind::Noise) {
            j["kind"] = KindWord(f.kind);
            j["from"] = FromMaster(f.kind) ? Json("master") : Json(f.address);
            j["address"] = f.address;
            j["command"] = CommandText(f.command);
            j["accepted"] = f.sound();
            if (!f.sound()) j["reason"] = Why(f);
            const Json content = JsonContent(f);
            if (!content.is_null()) j["content"] = content;
        }
        j["bytes"] = proto::HexBytes(f.bytes);
        s_.out << JsonLine(j) << "\n";
    }

    void textFrame(const SniffedFrame& f) {
        const std::string who = f.kind == SniffedKind::Noise ? "line" : FromMaster(f.kind) ? "master" : std::to_string(f.address);
        s_.out << MilliTime(f.time) << "  " << Pad(who, 7);
        if (f.kind == SniffedKind::Noise) {
            s_.out << "noise, " << f.bytes.size() << (f.bytes.size() == 1 ? " byte: " : " bytes: ") << proto::HexBytes(f.bytes)
                   << "\n";
            return;
        }
        const std::string kind = KindWord(f.kind) + (FromMaster(f.kind) ? " to " + std::to_string(f.address) : "");
        s_.out << Pad(kind + " ", 21) << Pad(CommandText(f.command) + " ", 10);
        if (f.sound())
            s_.out << Content(f);
        else
            s_.out << "rejected: " << Why(f) << " (" << proto::HexBytes(f.bytes) << ")";
        s_.out << "\n";
    }

    Session& s_;
    proto::BusListener& listener_;
    const bool json_;
    size_t frames_ = 0, rejected_ = 0, noiseBytes_ = 0;
};

// Feeds the line to the listener and prints its frames as they complete, until Ctrl+C or
// until the port goes away (true).
bool ListenUntilStopped(Connection& c, proto::BusListener& listener, SniffPrinter& printer) {
    StopSignals signals;
    auto lastByte = Clock::now(), lastAlive = Clock::now();
    uint8_t buf[256];
    while (!signals.wait(0)) {
        const size_t k = c.link().Read(buf, sizeof buf);
        const auto now = Clock::now();
        if (k > 0) {
            listener.feed(buf, k, std::chrono::system_clock::now());
            lastByte = now;
        } else {
            if (now - lastByte >= kQuiet) listener.idle();
            if (now - lastAlive >= kAliveEvery) {
                lastAlive = now;
                if (!c.alive()) return true;
            }
        }
        printer.drain();
    }
    return false;
}

}  // namespace

int RunSniff(Session& s) {
    Connection& c = s.connection;
    // Short answers reach us at once from a converter, as they reach the master.
    const std::unique_ptr<Connection::Held> latency = c.holdLowLatency();
    c.setReadSlice(kReadSlice, kFramePause);

    proto::BusListener listener;
    listener.setLineSpeed(s.options.target.baud);
    SniffPrinter printer(s, listener);
    printer.listening();
    const bool gone = ListenUntilStopped(c, listener, printer);

    // What is still open on the line when listening ends.
    const int last = listener.finish();
    printer.drain();
    if (last >= 0) printer.unanswered(last, std::chrono::system_clock::now());

    printer.summary(gone);
    return gone ? ExitPort : ExitDone;
}

}  // namespace cli
