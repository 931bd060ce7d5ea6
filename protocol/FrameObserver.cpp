/*
 * Builds frame events for observers and renders them as trace lines: a local timestamp with
 * milliseconds, an arrow for direction, the bytes in hex and a verdict. TellObserver is the one
 * place that stamps and forwards an event. TraceWriter writes one formatted line per frame or link
 * note.
 */
#include "FrameObserver.h"

#include <cstdio>
#include <ctime>

#include "protocol/Clock.h"

namespace proto {

void TellObserver(FrameObserver* observer, FrameKind kind, const uint8_t* data, size_t n, size_t expected,
                  bool accepted) {
    // With no observer, no event is built and nothing happens.
    if (!observer) return;
    FrameEvent e;
    e.time = std::chrono::system_clock::now();
    e.kind = kind;
    e.bytes.assign(data, data + n);
    e.expected = expected;
    e.accepted = accepted;
    observer->onFrame(e);
}

// Bytes are printed as uppercase hex pairs separated by spaces, for example {0x0A, 0xFF} gives "0A
// FF".
std::string HexBytes(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

namespace {
std::string Timestamp(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    // A time before the epoch gives a negative remainder, which is brought back into 0..999 below.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::tm tm = LocalTime(secs);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}
// The trace's word for a rejection; empty when none is known.
std::string RejectionWord(Rejection r) {
    switch (r) {
    case Rejection::None: return "";
    case Rejection::Checksum: return " (checksum)";
    case Rejection::Length: return " (length)";
    case Rejection::StartByte: return " (start byte)";
    case Rejection::Command: return " (command)";
    case Rejection::Address: return " (address)";
    }
    return "";
}
}  // namespace

std::string FormatTraceLine(const FrameEvent& e) {
    std::string line = Timestamp(e.time);
    // Discarded bytes count as incoming, so they get the "<-" arrow like answers do.
    const bool incoming = e.kind == FrameKind::Answer || e.kind == FrameKind::Discarded;
    line += incoming ? " <- " : " -> ";
    if (e.bytes.empty())
        line += "(nothing)";
    else
        line += HexBytes(e.bytes);
    line += "  ";
    switch (e.kind) {
    case FrameKind::Request: line += "request"; break;
    case FrameKind::Acknowledgement: line += "acknowledgement"; break;
    case FrameKind::Discarded: line += "discarded " + std::to_string(e.bytes.size()) + " stale bytes"; break;
    case FrameKind::Answer:
        // An answer line shows the fewer bytes than expected, for example "answer short (3 of 20),
        // rejected (checksum)".
        if (e.bytes.empty())
            line += "answer missing (" + std::to_string(e.expected) + " expected)";
        else if (e.bytes.size() < e.expected)
            line += std::string("answer short (") + std::to_string(e.bytes.size()) + " of " +
                    std::to_string(e.expected) + ")" + (e.accepted ? ", accepted" : ", rejected" + RejectionWord(e.rejection));
        else
            line += e.accepted ? "answer accepted" : "answer rejected" + RejectionWord(e.rejection);
        break;
    }
    return line;
}

std::string FormatTraceNote(std::chrono::system_clock::time_point time, const std::string& text) {
    return Timestamp(time) + " !! " + text;
}

// std::endl flushes after every line, so the trace is complete even if the program stops abruptly.
void TraceWriter::onFrame(const FrameEvent& event) { out_ << FormatTraceLine(event) << std::endl; }
void TraceWriter::onLinkNote(std::chrono::system_clock::time_point time, const std::string& text) {
    out_ << FormatTraceNote(time, text) << std::endl;
}

}  // namespace proto
