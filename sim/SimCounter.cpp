#include "SimCounter.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "protocol/Commands.h"
#include "protocol/Cp1251.h"
#include "protocol/Crc.h"

namespace sim {

using namespace proto;

namespace {
// The records this counter answers with and takes are the sizes the table's rows promise.
static_assert(CommandByCode(CmdReadInfo)->answerPayload == sizeof(DeviceInfo));
static_assert(CommandByCode(CmdReadSettings)->answerPayload == sizeof(DeviceSettings));
static_assert(CommandByCode(CmdReadCounters)->answerPayload == sizeof(CounterReport));
static_assert(CommandByCode(CmdWriteSettings)->requestPayload == sizeof(DeviceSettings));

proto::DeviceSettings DefaultSettings(uint8_t address) {
    DeviceSettings s{};
    s.Address = address;
    s.Mode = ModeIndication;
    // Bytes the tool does not interpret; non-zero so that a test sees them travel back.
    const uint8_t opaque[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    std::memcpy(s.Opaque1, opaque, sizeof opaque);
    s.Distance = DefaultDistance;
    s.Opaque2 = 0x5A;
    s.BaudRate = DefaultSpeed;
    return s;
}
}  // namespace

SimCounter::SimCounter(Framing framing, uint8_t address) : framing_(framing), settings_(DefaultSettings(address)) {
    identity_.SerialNumber = 1234;
    setFirmware("TRQS-1.07");
    identity_.SupplyVoltage = 24.0f;
    identity_.Extra = 0;
    // Nothing to report yet: the first report carries sequence 0 and the present state.
    report_.Mode = settings_.Mode;
    report_.Status = status_;
}

void SimCounter::setFraming(Framing f) {
    framing_ = f;
    input_.clear();  // a half-read frame of the other framing means nothing now
}

void SimCounter::setFirmware(const std::string& cp1251) {
    std::memset(identity_.Firmware, 0, sizeof identity_.Firmware);
    std::memcpy(identity_.Firmware, cp1251.data(), std::min(cp1251.size(), sizeof identity_.Firmware));
}

namespace {
// Adds without wrapping; false when the sum had to stop at the largest count.
bool AddSaturating(unsigned& total, unsigned long long more) {
    const unsigned long long sum = total + more;
    const bool fits = sum <= std::numeric_limits<unsigned>::max();
    total = fits ? static_cast<unsigned>(sum) : std::numeric_limits<unsigned>::max();
    return fits;
}
}  // namespace

bool SimCounter::addPassengers(unsigned in, unsigned out) {
    if (settings_.Mode & ModeCombined) return AddSaturating(pendingIn_, static_cast<unsigned long long>(in) + out);
    const bool inFits = AddSaturating(pendingIn_, in);
    const bool outFits = AddSaturating(pendingOut_, out);
    return inFits && outFits;
}

PassOutcome SimCounter::pass(Way way) {
    WayTally& t = way == Way::In ? passedIn_ : passedOut_;
    const PassOutcome o = model_.next();
    ++t.passed;
    // How many counts the pass gives, and whether they go the way it went.
    unsigned counts = 1;
    bool turned = false;
    switch (o) {
    case PassOutcome::Counted: break;
    case PassOutcome::Missed: ++t.missed; counts = 0; break;
    case PassOutcome::Doubled: ++t.doubled; counts = 2; break;
    case PassOutcome::Turned: ++t.turned; turned = true; break;
    }
    const bool countsIn = (way == Way::In) != turned;
    addPassengers(countsIn ? counts : 0, countsIn ? 0 : counts);
    return o;
}

void SimCounter::setDoorOpen(bool open) {
    status_ = static_cast<uint8_t>(open ? (status_ | StatusDoorOpen) : (status_ & ~StatusDoorOpen));
}

void SimCounter::setFaultBits(uint8_t bits) {
    status_ = static_cast<uint8_t>((status_ & StatusDoorOpen) | (bits & ~StatusDoorOpen));
}

void SimCounter::setCombined(bool on) {
    settings_.Mode = static_cast<uint8_t>(on ? (settings_.Mode | ModeCombined) : (settings_.Mode & ~ModeCombined));
}

Bytes SimCounter::takeOutput() {
    Bytes out;
    out.swap(output_);
    return out;
}

void SimCounter::receive(const uint8_t* data, size_t n) {
    if (!data || n == 0) return;
    input_.insert(input_.end(), data, data + n);
    parse();
}

void SimCounter::parse() {
    const size_t head = header();
    const size_t minLen = head + 1;
    size_t pos = 0;
    while (true) {
        while (pos < input_.size() && input_[pos] != StartRequest && input_[pos] != StartAck) ++pos;
        if (input_.size() - pos < head) break;  // wait for the header
        const uint8_t* f = input_.data() + pos;
        const uint8_t command = f[head - 3];
        const size_t len = static_cast<size_t>(f[head - 2] | (f[head - 1] << 8));
        // Only the lengths a tool can send count; anything else was a stray start byte, and
        // taking it at its word would stall the line waiting for bytes that never come. An
        // acknowledgement carries nothing; a request what its command's row says (an unknown
        // command nothing, and it goes unanswered).
        const Command* c = CommandByCode(command);
        const bool lengthOk = f[0] == StartAck ? len == minLen : len == minLen + (c ? c->requestPayload : 0);
        if (!lengthOk) {
            ++pos;
            continue;
        }
        if (input_.size() - pos < len) break;  // the rest is still on its way
        if (Crc8(f, len - 1) != f[len - 1]) {
            ++pos;  // resynchronise on the next start byte
            continue;
        }
        handleFrame(f, len);
        pos += len;
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void SimCounter::handleFrame(const uint8_t* f, size_t len) {
    ++framesReceived_;
    if (onFrame) onFrame(Direction::Received, f, len);
    if (framing_ == Framing::Addressed && f[1] != address()) return;  // another counter's frame
    const size_t head = header();
    const Command* c = CommandByCode(f[head - 3]);

    if (f[0] == StartAck) {
        if (!c || !c->acknowledged) return;
        if (loseNextAck_) {
            // Lost on the line: the report goes out again, with its sequence number, until
            // an acknowledgement arrives.
            loseNextAck_ = false;
            return;
        }
        ++acksReceived_;
        if (awaitingAck_) {
            awaitingAck_ = false;
            ++reportsAcked_;
            ackedIn_ += report_.CountIn;
            ackedOut_ += report_.CountOut;
        }
        return;
    }

    if (silentFor_ > 0) {
        if (silentFor_ != kForever) --silentFor_;
        return;
    }

    if (!c) return;  // unknown commands go unanswered
    switch (c->route) {
    case Route::Info: answer(*c, &identity_); break;
    case Route::Settings: answer(*c, &settings_); break;
    case Route::CounterReport:
        nextReport();
        answer(*c, &report_);
        ++reportsSent_;
        awaitingAck_ = true;
        break;
    case Route::WriteConfirmation: {
        DeviceSettings next;
        std::memcpy(&next, f + head, sizeof next);
        // Confirmed from the old address at the old speed; only then does the new record rule.
        answer(*c, nullptr);
        settings_ = next;
        ++writesApplied_;
        break;
    }
    default:
        // A command this counter has nothing of its own for (one only pp_ctl sends, say): a
        // plain read is answered as its row says, with a record of zeros; the rest go unanswered.
        if (c->plainRead()) answer(*c, nullptr);
        break;
    }
}

void SimCounter::nextReport() {
    if (awaitingAck_) return;  // the last report again, unchanged, until it is acknowledged
    const bool news = pendingIn_ != 0 || pendingOut_ != 0 || status_ != report_.Status ||
                      settings_.Mode != report_.Mode;
    if (!news) {
        report_.CountIn = 0;
        report_.CountOut = 0;
        return;
    }
    ++report_.Sequence;
    ++reportsMade_;
    // A report carries at most what its fields hold; the rest waits for the next one.
    report_.CountIn = static_cast<uint16_t>(std::min(pendingIn_, 0xFFFFu));
    report_.CountOut = static_cast<uint16_t>(std::min(pendingOut_, 0xFFFFu));
    pendingIn_ -= report_.CountIn;
    pendingOut_ -= report_.CountOut;
    report_.Mode = settings_.Mode;
    report_.Status = status_;
    report_.Spare = 0;
}

void SimCounter::answer(const Command& c, const void* payload) {
    const size_t n = c.answerPayload;
    Bytes a;
    a.push_back(c.answerStart);
    if (framing_ == Framing::Addressed) a.push_back(address());
    a.push_back(c.code);
    const size_t len = header() + n + 1;
    a.push_back(static_cast<uint8_t>(len & 0xFF));
    a.push_back(static_cast<uint8_t>(len >> 8));
    if (n && payload) {
        const auto* p = static_cast<const uint8_t*>(payload);
        a.insert(a.end(), p, p + n);
    } else {
        a.insert(a.end(), n, 0);
    }
    a.push_back(Crc8(a.data(), a.size()));
    if (corruptPending_) {
        a.back() = static_cast<uint8_t>(a.back() ^ 0xFF);
        corruptPending_ = false;
    }
    if (shortPending_) {
        if (shortTo_ < a.size()) a.resize(shortTo_);
        shortPending_ = false;
    }
    for (size_t i = 0; i < extraBytes_ && !a.empty(); ++i) a.push_back(a[i % a.size()]);
    extraBytes_ = 0;
    if (onFrame && !a.empty()) onFrame(Direction::Sent, a.data(), a.size());
    output_.insert(output_.end(), a.begin(), a.end());
}

std::string Utf8ToCp1251(const std::string& utf8) {
    // The reverse of the decoder's table, built from it so that the two cannot disagree.
    static const std::map<std::string, char> reverse = [] {
        std::map<std::string, char> m;
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            const std::string s = Cp1251ToUtf8(&byte, 1);
            if (s != "?") m.emplace(s, static_cast<char>(byte));
        }
        return m;
    }();
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (n == 1) {
            out += lead < 0x80 ? static_cast<char>(lead) : '?';
            ++i;
            continue;
        }
        const std::string cp = utf8.substr(i, n);
        auto it = reverse.find(cp);
        out += it != reverse.end() ? it->second : '?';
        i += std::min(n, utf8.size() - i);
    }
    return out;
}

}  // namespace sim
