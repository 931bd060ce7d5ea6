// sniff: listen to a bus in service without ever transmitting. Every frame the master and its
// counters exchange is printed with who sent it, its command and what it carries, or why it
// was rejected; Ctrl+C ends with the requests each counter left unanswered.
#include <algorithm>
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
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;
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
// A remote stream's chunks stand apart by what the network and the server's own reads add,
// which says nothing of the line: a frame is given up there only after this much more, and
// the round trip.
constexpr std::chrono::milliseconds kChunkGap{200};
// How often a quiet line is checked for a converter or port that went away.
constexpr std::chrono::seconds kAliveEvery{1};

std::string CommandText(uint8_t c) {
    const proto::Command* command = proto::CommandByCode(c);
    return command ? std::string(command->name) : "command " + std::to_string(c);
}

// The command for people: the table's names are the protocol's own and stay as they are.
std::string CommandWords(uint8_t c) {
    const proto::Command* command = proto::CommandByCode(c);
    return command ? std::string(command->name) : Text(Msg::SniffCommand, {std::to_string(c)});
}

// The kind as --json names it.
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

// The kind for people.
const std::string& KindWords(SniffedKind k) {
    switch (k) {
    case SniffedKind::Request: return Text(Msg::SniffRequest);
    case SniffedKind::Acknowledgement: return Text(Msg::SniffAcknowledgement);
    case SniffedKind::Answer: return Text(Msg::SniffAnswer);
    case SniffedKind::Confirmation: return Text(Msg::SniffConfirmation);
    case SniffedKind::Noise: break;  // noise has a line of its own
    }
    static const std::string none;
    return none;
}

bool FromMaster(SniffedKind k) { return k == SniffedKind::Request || k == SniffedKind::Acknowledgement; }

template <class Record>
bool RecordOf(const SniffedFrame& f, Record* r) {
    if (!f.sound() || f.payloadSize() != sizeof *r) return false;
    std::memcpy(r, f.payload(), sizeof *r);
    return true;
}

// Why a frame was rejected, as --json's "reason" gives it.
std::string Why(const SniffedFrame& f) {
    if (f.cut()) return "cut short, " + std::to_string(f.bytes.size()) + " of " + std::to_string(f.expected) + " bytes";
    return "wrong checksum";
}

// The same for people.
std::string WhyInWords(const SniffedFrame& f) {
    if (f.cut()) return Text(Msg::SniffCut, {std::to_string(f.bytes.size()), std::to_string(f.expected)});
    return Text(Msg::SniffBadChecksum);
}

// The decoded content, in words.
std::string Content(const SniffedFrame& f) {
    proto::DeviceInfo info;
    proto::DeviceSettings settings;
    proto::CounterReport report;
    if (f.kind == SniffedKind::Answer && f.command == proto::CmdReadInfo && RecordOf(f, &info))
        return Text(Msg::SniffIdentity, {std::to_string(info.SerialNumber), proto::Cp1251ToVisibleUtf8(info.Firmware, sizeof info.Firmware),
                                         SupplyVoltage(info.SupplyVoltage)});
    if ((f.kind == SniffedKind::Answer && f.command == proto::CmdReadSettings) ||
        (f.kind == SniffedKind::Request && f.command == proto::CmdWriteSettings)) {
        if (!RecordOf(f, &settings)) return "";
        const int32_t baud = settings.BaudRate;
        char mode[8];
        std::snprintf(mode, sizeof mode, "0x%02X", static_cast<unsigned>(settings.Mode));
        return Text(Msg::SniffSettings, {std::to_string(settings.Address), std::to_string(baud), std::to_string(settings.Distance), mode});
    }
    if (f.kind == SniffedKind::Answer && f.command == proto::CmdReadCounters && RecordOf(f, &report)) {
        std::string s = Text(Msg::SniffReport, {std::to_string(report.Sequence), std::to_string(report.CountIn), std::to_string(report.CountOut),
                                                Text((report.Status & proto::StatusDoorOpen) ? Msg::CtlDoorOpen : Msg::CtlDoorClosed)});
        const auto lines = texts::DiagnosisLines(report.Status, proto::Framing::Addressed);
        for (const std::string& l : lines) s += "  " + l;
        return s;
    }
    if (f.kind == SniffedKind::Confirmation && f.sound()) return Text(Msg::SniffWriteTaken);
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

// Padded to n letters, not bytes: a Russian letter takes two.
std::string Pad(std::string s, size_t n) {
    const auto letters = static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    if (letters < n) s.append(n - letters, ' ');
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
            if (c.remote()) j["times"] = "arrival";
            s_.out << JsonLine(j) << "\n" << std::flush;
        } else {
            s_.out << Text(Msg::SniffListening, {c.iface().key, c.describe()}) << "\n";
            if (c.remote()) s_.out << Text(Msg::SniffArrivalTimes) << "\n";
            s_.out << std::flush;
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
            s_.out << MilliTime(t) << "  " << Pad(std::to_string(address), 7) << Text(Msg::SniffNoAnswer, {std::to_string(count)})
                   << "\n";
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
            if (gone) s_.err << "pp_ctl: " << Text(Msg::SniffWentAway, {s_.connection.describe()}) << "\n";
            s_.out << Text(Msg::SniffSummary, {std::to_string(frames_), std::to_string(rejected_), std::to_string(noiseBytes_)}) << "\n";
            for (const auto& [address, t] : listener_.traffic())
                s_.out << Text(Msg::SniffCounterSummary, {std::to_string(address), std::to_string(t.requests), std::to_string(t.answered),
                                                          std::to_string(t.unanswered)})
                       << "\n";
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
        const std::string who = f.kind == SniffedKind::Noise ? Text(Msg::SniffLine)
                                : FromMaster(f.kind)          ? Text(Msg::SniffMaster)
                                                              : std::to_string(f.address);
        s_.out << MilliTime(f.time) << "  " << Pad(who, 7);
        if (f.kind == SniffedKind::Noise) {
            s_.out << (f.bytes.size() == 1 ? Text(Msg::SniffNoiseOne, {proto::HexBytes(f.bytes)})
                                           : Text(Msg::SniffNoise, {std::to_string(f.bytes.size()), proto::HexBytes(f.bytes)}))
                   << "\n";
            return;
        }
        const std::string kind = FromMaster(f.kind) ? Text(Msg::SniffTo, {KindWords(f.kind), std::to_string(f.address)}) : KindWords(f.kind);
        s_.out << Pad(kind + " ", 21) << Pad(CommandWords(f.command) + " ", 10);
        if (f.sound())
            s_.out << Content(f);
        else
            s_.out << Text(Msg::SniffRejected, {WhyInWords(f), proto::HexBytes(f.bytes)});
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
    // A remote stream pauses between its chunks as long as the network does: a frame is given
    // up only after the round trip as well.
    const auto quiet = c.remote() ? kQuiet + kChunkGap + c.allowance() : kQuiet;
    auto lastByte = Clock::now(), lastAlive = Clock::now();
    uint8_t buf[256];
    while (!signals.wait(0)) {
        const size_t k = c.link().Read(buf, sizeof buf);
        const auto now = Clock::now();
        if (k > 0) {
            listener.feed(buf, k, std::chrono::system_clock::now());
            lastByte = now;
        } else {
            if (now - lastByte >= quiet) listener.idle();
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
    // From afar the bytes come in chunks whose times are their arrival's here, not the line's.
    listener.setLineSpeed(c.remote() ? 0 : s.options.target.baud);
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
