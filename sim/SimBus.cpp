#include "SimBus.h"

#include <algorithm>

namespace sim {

SimCounter& SimBus::add(proto::Framing framing, uint8_t address) {
    owned_.push_back(std::make_unique<SimCounter>(framing, address));
    SimCounter& c = *owned_.back();
    counters_.push_back(&c);
    hook(c);
    return c;
}

void SimBus::attach(SimCounter& counter) { counters_.push_back(&counter); }

void SimBus::hook(SimCounter& c) {
    c.onFrame = [this, &c](Direction d, const uint8_t* data, size_t n) {
        if (!onFrame) return;
        if (d == Direction::Received) {
            Bytes frame(data, data + n);
            if (std::find(heard_.begin(), heard_.end(), frame) != heard_.end()) return;
            heard_.push_back(std::move(frame));
            onFrame(nullptr, d, data, n);
        } else {
            onFrame(&c, d, data, n);
        }
    };
}

SimCounter* SimBus::find(uint8_t address) {
    for (SimCounter* c : counters_)
        if (c->address() == address) return c;
    return nullptr;
}

void SimBus::setWireTiming(bool on, std::chrono::microseconds turnaround) {
    timing_ = on;
    turnaround_ = turnaround;
}

std::chrono::nanoseconds SimBus::ByteTime(uint32_t speed) {
    // A speed of 0 (or a record's nonsense) takes no time rather than forever.
    if (speed == 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(10'000'000'000LL / speed);
}

void SimBus::receive(const uint8_t* data, size_t n, uint32_t lineSpeed, Time now) {
    if (!data || n == 0) return;
    if (!timing_) {
        deliver(data, n, lineSpeed, now);
        return;
    }
    advance(now);
    // Bytes that the client handed over at once go out one after the other.
    const uint32_t speed = lineSpeed ? lineSpeed : (counters_.empty() ? 0 : counters_.front()->speed());
    const auto byteTime = ByteTime(speed);
    for (size_t i = 0; i < n; ++i) {
        inFree_ = std::max(inFree_, now) + std::chrono::duration_cast<Clock::duration>(byteTime);
        inbound_.push_back({inFree_, data[i], lineSpeed});
    }
}

void SimBus::advance(Time now) {
    // Byte by byte, each at the time its stop bit ends: a counter answers after the last byte
    // of its request, not after whatever followed it.
    while (!inbound_.empty() && inbound_.front().due <= now) {
        const Timed t = inbound_.front();
        inbound_.pop_front();
        deliver(&t.byte, 1, t.speed, t.due);
    }
}

void SimBus::deliver(const uint8_t* data, size_t n, uint32_t lineSpeed, Time at) {
    heard_.clear();
    // The speed each counter answers at is the one it heard the request at: a write that
    // changes the speed is confirmed at the old one.
    std::vector<uint32_t> speeds;
    speeds.reserve(counters_.size());
    Bytes garbage;
    for (SimCounter* c : counters_) {
        speeds.push_back(c->speed());
        if (!speedCheck_ || lineSpeed == 0 || lineSpeed == c->speed()) {
            c->receive(data, n);
        } else {
            // Sampled at the wrong rate, the bytes come out as noise that starts no frame and
            // breaks any frame this counter was part way through.
            if (garbage.empty())
                for (size_t i = 0; i < n; ++i) garbage.push_back(static_cast<uint8_t>(data[i] | 0x80));
            c->receive(garbage);
        }
    }
    heard_.clear();

    // Two counters that answer at once drive the line against each other; what comes out is
    // neither answer.
    Bytes answer;
    uint32_t speed = 0;
    int answering = 0;
    for (size_t i = 0; i < counters_.size(); ++i) {
        Bytes out = counters_[i]->takeOutput();
        if (out.empty()) continue;
        if (answering++ == 0) {
            answer = std::move(out);
            speed = speeds[i];
            continue;
        }
        if (out.size() > answer.size()) answer.resize(out.size(), 0xFF);
        for (size_t k = 0; k < out.size(); ++k) answer[k] &= out[k];
    }
    if (answer.empty()) return;
    if (!timing_) {
        output_.insert(output_.end(), answer.begin(), answer.end());
        return;
    }
    const auto byteTime = std::chrono::duration_cast<Clock::duration>(ByteTime(speed));
    outFree_ = std::max(outFree_, at + std::chrono::duration_cast<Clock::duration>(turnaround_));
    for (uint8_t b : answer) {
        outFree_ += byteTime;
        outbound_.push_back({outFree_, b, speed});
    }
}

Bytes SimBus::takeOutput(Time now) {
    if (timing_) advance(now);
    Bytes out;
    out.swap(output_);
    while (!outbound_.empty() && outbound_.front().due <= now) {
        out.push_back(outbound_.front().byte);
        outbound_.pop_front();
    }
    return out;
}

std::optional<SimBus::Time> SimBus::nextEvent() const {
    std::optional<Time> next;
    if (!inbound_.empty()) next = inbound_.front().due;
    if (!outbound_.empty() && (!next || outbound_.front().due < *next)) next = outbound_.front().due;
    return next;
}

}  // namespace sim
