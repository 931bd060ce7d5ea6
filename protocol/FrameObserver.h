// Every frame that crosses a link, for whoever wants to see the traffic: a trace file, a
// command-line tool's diagnostics, a test. The transaction reports; the observer only looks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace proto {

enum class FrameKind {
    Request,          // sent by us, an answer awaited
    Acknowledgement,  // sent by us after a counter report, no answer awaited
    Answer,           // what came back in reply to a request (possibly nothing, or part)
    Discarded,        // bytes that were waiting before a request and were thrown away
};

// Why an answer was not taken: its own checksum or length, or not the answer asked for (its
// start byte, its command, the address it came from).
enum class Rejection { None, Checksum, Length, StartByte, Command, Address };

struct FrameEvent {
    std::chrono::system_clock::time_point time;
    FrameKind kind = FrameKind::Request;
    std::vector<uint8_t> bytes;
    // Answers only: how many bytes were awaited, and whether the buffer then passed the
    // acceptance rule (own length within the buffer, checksum right).
    size_t expected = 0;
    bool accepted = false;
    // A rejected answer: why, where the one who judged it knows.
    Rejection rejection = Rejection::None;
};

class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void onFrame(const FrameEvent& event) = 0;
    // What happened to the link that is no frame (a port that would not open, and why), for a
    // trace to show; most observers let it pass.
    virtual void onLinkNote(std::chrono::system_clock::time_point /*time*/, const std::string& /*text*/) {}
};

// Hands the observer, if any, one frame stamped with the time now.
void TellObserver(FrameObserver* observer, FrameKind kind, const uint8_t* data, size_t n, size_t expected = 0,
                  bool accepted = false);

// "31 FA 06 06 00 58"
std::string HexBytes(const std::vector<uint8_t>& bytes);

// One line a frame: "2026-12-17 09:05:07.123 -> 31 FA 06 06 00 58  request",
// "... <- 3E FA 06 ... answer accepted", "... <- (nothing, 14 expected)  answer missing",
// "... answer rejected (address)".
std::string FormatTraceLine(const FrameEvent& event);
// "2026-12-17 09:05:07.123 !! serial port not opened: ..."
std::string FormatTraceNote(std::chrono::system_clock::time_point time, const std::string& text);

// Writes every frame as a trace line to a stream, flushed at once so a crash or a pulled
// cable leaves the trace complete up to the last frame.
class TraceWriter : public FrameObserver {
public:
    explicit TraceWriter(std::ostream& out) : out_(out) {}
    void onFrame(const FrameEvent& event) override;
    void onLinkNote(std::chrono::system_clock::time_point time, const std::string& text) override;

private:
    std::ostream& out_;
};

}  // namespace proto
