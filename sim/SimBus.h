// Several simulated counters on one RS485 line. Every counter hears what the master sends, but
// only at its own speed: at another speed the bytes reach it as garbage. A counter answers at
// its own address, and an address or speed written to it moves it on the bus once it has
// confirmed. One counter is a bus of one.
//
// Optionally the bus keeps line time: each byte takes ten bits at its speed, and a counter
// starts its answer a turnaround after the last byte of the request. Time is passed in, so the
// bus itself has no clock, no thread and no I/O, like the counters on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/SimCounter.h"

namespace sim {

class SimBus {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    // What a counter needs before it starts answering: decoding the request and turning its
    // transmitter on.
    static constexpr std::chrono::microseconds kDefaultTurnaround{1500};

    SimBus() = default;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // A new counter on the bus, owned by it, with the bus's frame log hooked in.
    SimCounter& add(proto::Framing framing, uint8_t address);
    // A counter owned elsewhere; its own onFrame is left as it is.
    void attach(SimCounter& counter);

    size_t size() const { return counters_.size(); }
    SimCounter& counter(size_t i) { return *counters_[i]; }
    const SimCounter& counter(size_t i) const { return *counters_[i]; }
    // The first counter now at this address; nullptr when none is.
    SimCounter* find(uint8_t address);

    // Off, every counter hears the line whatever its speed (a pty carries bytes at any speed).
    void setSpeedCheck(bool on) { speedCheck_ = on; }
    bool speedCheck() const { return speedCheck_; }
    void setWireTiming(bool on, std::chrono::microseconds turnaround = kDefaultTurnaround);
    bool wireTiming() const { return timing_; }
    std::chrono::microseconds turnaround() const { return turnaround_; }

    // Bytes the master put on the line at lineSpeed bit/s (0 when unknown: every counter hears
    // them at its own speed) at time now.
    void receive(const uint8_t* data, size_t n, uint32_t lineSpeed, Time now = Time{});
    // Moves the line on to now: request bytes whose last bit has arrived reach the counters.
    void advance(Time now);
    // Answer bytes on the line by now (all of them without line time).
    Bytes takeOutput(Time now = Time::max());
    // When something next happens on the line, if anything is still on its way.
    std::optional<Time> nextEvent() const;

    // Every well-formed frame heard (once, however many counters heard it; who is null) and
    // every answer sent (who is its counter), as SimCounter::onFrame.
    std::function<void(const SimCounter* who, Direction, const uint8_t*, size_t)> onFrame;

    // The line time of one byte: a start bit, eight data bits, a stop bit.
    static std::chrono::nanoseconds ByteTime(uint32_t speed);

private:
    struct Timed {
        Time due;
        uint8_t byte;
        uint32_t speed;
    };
    void deliver(const uint8_t* data, size_t n, uint32_t lineSpeed, Time at);
    void hook(SimCounter& c);

    std::vector<std::unique_ptr<SimCounter>> owned_;
    std::vector<SimCounter*> counters_;
    bool speedCheck_ = false;
    bool timing_ = false;
    std::chrono::microseconds turnaround_ = kDefaultTurnaround;

    std::deque<Timed> inbound_;   // request bytes still travelling
    std::deque<Timed> outbound_;  // answer bytes still travelling
    Time inFree_{}, outFree_{};   // when each direction's last byte ends
    Bytes output_;                // answers on the line, without line time

    // Frames already logged in this delivery, so that each is logged once.
    std::vector<Bytes> heard_;
};

}  // namespace sim
