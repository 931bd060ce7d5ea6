// Listening to an RS485 bus in service without speaking: the byte stream between a master (an
// on-board tracker) and its counters cut into frames by their start bytes and lengths, each
// checked, with resynchronisation after noise, and per counter how many requests it left
// unanswered.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace proto {

enum class SniffedKind {
    Request,          // master -> counter
    Acknowledgement,  // master -> counter, after a counter report
    Answer,           // counter -> master: a record
    Confirmation,     // counter -> master: a settings write taken
    Noise,            // bytes that start no frame
};

struct SniffedFrame {
    std::chrono::system_clock::time_point time;  // of its first byte
    SniffedKind kind = SniffedKind::Noise;
    std::vector<uint8_t> bytes;
    uint8_t address = 0;
    uint8_t command = 0;
    bool checksumOk = false;
    size_t expected = 0;  // the length its header promised; more than bytes.size() when cut
    // A request or acknowledgement that came while a request to this address still waited for
    // its answer; -1 when none waited.
    int unansweredBefore = -1;
    bool cut() const { return bytes.size() < expected; }
    bool sound() const { return kind != SniffedKind::Noise && checksumOk && !cut(); }
    // The record it carries (after the five header bytes), for a sound frame.
    const uint8_t* payload() const { return bytes.data() + 5; }
    size_t payloadSize() const { return bytes.size() > 6 ? bytes.size() - 6 : 0; }
};

struct CounterTraffic {
    unsigned requests = 0;    // sound requests to it
    unsigned answered = 0;    // followed by its sound answer or confirmation
    unsigned unanswered = 0;  // the master spoke again, or the listening ended, first
};

class BusListener {
public:
    using Time = std::chrono::system_clock::time_point;

    // The line's speed, when known: a read that returns several bytes at once took their line
    // time to fill, so each earlier byte is dated back by ten bits a byte from the read's time.
    // Unknown (0), every byte of a read has the read's time.
    void setLineSpeed(int baud);
    // Bytes as they came off the line; the last of them at the time given.
    void feed(const uint8_t* data, size_t n, Time time);
    // The line went quiet: a frame still half-read will not be completed.
    void idle();
    // The frames cut since the last call, in line order.
    std::vector<SniffedFrame> take();
    // Listening ends: the last request waits no longer for its answer. The address it went
    // to, when it was left unanswered; -1 otherwise.
    int finish();

    const std::map<uint8_t, CounterTraffic>& traffic() const { return traffic_; }

    // The length a frame with this start byte and command has; 0 for none.
    static size_t FrameLength(uint8_t start, uint8_t command);

private:
    void cut(bool final);
    void emit(SniffedFrame f);
    void noise(size_t from, size_t to);

    std::vector<uint8_t> bytes_;
    std::vector<Time> times_;
    std::chrono::nanoseconds byteTime_{0};
    Time lastTime_{};  // of the last byte fed: dating back never goes before it
    std::vector<SniffedFrame> out_;
    std::map<uint8_t, CounterTraffic> traffic_;
    bool pending_ = false;  // a request waits for its answer
    uint8_t pendingAddress_ = 0;
};

}  // namespace proto
