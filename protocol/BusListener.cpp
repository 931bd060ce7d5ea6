#include "BusListener.h"

#include <string>

#include "protocol/Commands.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace proto {

namespace {

constexpr size_t kHeader = HeaderSize(Framing::Addressed);  // a bus speaks the addressed framing
constexpr size_t kLongNoise = 64;

bool IsStart(uint8_t b) { return b == StartRequest || b == StartAck || b == StartData; }

enum class Sound { No, Yes, Unknown };

}  // namespace

size_t BusListener::FrameLength(uint8_t start, uint8_t command) {
    constexpr size_t bare = MinFrameLength(Framing::Addressed);
    const Command* c = CommandByCode(command);
    switch (start) {
    // A request to an unknown command is still the master speaking: its bare frame.
    case StartRequest: return c ? bare + c->requestPayload : bare;
    case StartAck:
        if (!c) return 0;
        if (c->confirmed()) return bare + c->answerPayload;
        return c->acknowledged ? bare : 0;
    case StartData: return c && c->answerStart == StartData ? bare + c->answerPayload : 0;
    default: return 0;
    }
}

void BusListener::setLineSpeed(int baud) {
    byteTime_ = baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud) : std::chrono::nanoseconds(0);
}

void BusListener::feed(const uint8_t* data, size_t n, Time time) {
    if (!data || n == 0) return;
    bytes_.insert(bytes_.end(), data, data + n);
    // A byte was on the line no later than the read's time less the line time of the bytes
    // after it: a frame's time comes closer to the line's than the read's granularity allows,
    // and frames that one read joined keep times of their own.
    for (size_t i = 0; i < n; ++i) {
        const auto later = static_cast<std::chrono::nanoseconds::rep>(n - 1 - i);
        Time t = time - std::chrono::duration_cast<Time::duration>(byteTime_ * later);
        if (t < lastTime_) t = lastTime_;
        times_.push_back(t);
        lastTime_ = t;
    }
    cut(false);
}

void BusListener::idle() { cut(true); }

int BusListener::finish() {
    cut(true);
    if (!pending_) return -1;
    ++traffic_[pendingAddress_].unanswered;
    pending_ = false;
    return pendingAddress_;
}

std::vector<SniffedFrame> BusListener::take() {
    std::vector<SniffedFrame> out;
    out.swap(out_);
    return out;
}

void BusListener::cut(bool final) {
    const size_t n = bytes_.size();
    // The length a header at p promises, 0 when no frame can start there; npos when its
    // header is not all there yet.
    auto promised = [&](size_t p) -> size_t {
        if (!IsStart(bytes_[p])) return 0;
        if (n - p < kHeader) return std::string::npos;
        const size_t len = FrameLength(bytes_[p], bytes_[p + 2]);
        const size_t said = static_cast<size_t>(bytes_[p + 3] | (bytes_[p + 4] << 8));
        return len != 0 && said == len ? len : 0;
    };
    auto soundAt = [&](size_t p) {
        const size_t len = promised(p);
        if (len == std::string::npos || (len != 0 && n - p < len)) return Sound::Unknown;
        if (len == 0) return Sound::No;
        return Crc8(&bytes_[p], len - 1) == bytes_[p + len - 1] ? Sound::Yes : Sound::No;
    };

    size_t pos = 0;
    size_t noiseFrom = std::string::npos;
    auto flushNoise = [&](size_t to) {
        if (noiseFrom != std::string::npos && to > noiseFrom) noise(noiseFrom, to);
        noiseFrom = std::string::npos;
    };
    auto frameAt = [&](size_t p, size_t len, size_t expected, bool ok) {
        SniffedFrame f;
        f.time = times_[p];
        f.bytes.assign(bytes_.begin() + static_cast<long>(p), bytes_.begin() + static_cast<long>(p + len));
        f.address = bytes_[p + 1];
        f.command = bytes_[p + 2];
        f.expected = expected;
        f.checksumOk = ok;
        switch (bytes_[p]) {
        case StartRequest: f.kind = SniffedKind::Request; break;
        case StartAck: {
            const Command* c = CommandByCode(f.command);
            f.kind = c && c->confirmed() ? SniffedKind::Confirmation : SniffedKind::Acknowledgement;
            break;
        }
        default: f.kind = SniffedKind::Answer; break;
        }
        emit(std::move(f));
    };

    while (pos < n) {
        const size_t len = promised(pos);
        if (len == std::string::npos && !final) break;  // wait for the header
        if (len == 0 || len == std::string::npos) {
            if (noiseFrom == std::string::npos) noiseFrom = pos;
            ++pos;
            continue;
        }
        if (n - pos < len) {
            if (!final) break;  // the rest is on its way
            // The line went quiet inside it. A sound frame that began before the end (the
            // master's next request right after a cut answer) ends the cut one there.
            size_t end = n;
            for (size_t q = pos + 1; q < n && end == n; ++q)
                if (soundAt(q) == Sound::Yes) end = q;
            flushNoise(pos);
            frameAt(pos, end - pos, len, false);
            pos = end;
            continue;
        }
        const bool ok = Crc8(&bytes_[pos], len - 1) == bytes_[pos + len - 1];
        if (!ok) {
            // A wrong checksum is a damaged frame, unless a sound frame starts inside it: then
            // this start byte was noise and the line resynchronises there.
            Sound inside = Sound::No;
            for (size_t q = pos + 1; q < pos + len && inside != Sound::Yes; ++q) {
                const Sound s = soundAt(q);
                if (s == Sound::Yes || (s == Sound::Unknown && !final)) inside = s;
            }
            if (inside == Sound::Unknown) break;
            if (inside == Sound::Yes) {
                if (noiseFrom == std::string::npos) noiseFrom = pos;
                ++pos;
                continue;
            }
        }
        flushNoise(pos);
        frameAt(pos, len, len, ok);
        pos += len;
    }
    // Noise at the end stays until something ends it, so that one run is said once however
    // the bytes came; a long run is said anyway.
    size_t keep = pos;
    if (!final && noiseFrom != std::string::npos && pos - noiseFrom < kLongNoise) keep = noiseFrom;
    else flushNoise(pos);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(keep));
    times_.erase(times_.begin(), times_.begin() + static_cast<long>(keep));
}

void BusListener::noise(size_t from, size_t to) {
    SniffedFrame f;
    f.time = times_[from];
    f.kind = SniffedKind::Noise;
    f.bytes.assign(bytes_.begin() + static_cast<long>(from), bytes_.begin() + static_cast<long>(to));
    f.expected = f.bytes.size();
    out_.push_back(std::move(f));
}

void BusListener::emit(SniffedFrame f) {
    if (f.sound()) {
        switch (f.kind) {
        case SniffedKind::Request:
        case SniffedKind::Acknowledgement:
            // The master speaks again: whatever it asked before went unanswered.
            if (pending_) {
                ++traffic_[pendingAddress_].unanswered;
                f.unansweredBefore = pendingAddress_;
            }
            pending_ = f.kind == SniffedKind::Request;
            pendingAddress_ = f.address;
            if (pending_) ++traffic_[f.address].requests;
            break;
        case SniffedKind::Answer:
        case SniffedKind::Confirmation:
            if (pending_ && pendingAddress_ == f.address) {
                ++traffic_[f.address].answered;
                pending_ = false;
            }
            break;
        case SniffedKind::Noise: break;
        }
    }
    out_.push_back(std::move(f));
}

}  // namespace proto
