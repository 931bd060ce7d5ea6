#include "links/RemoteLink.h"

#include <algorithm>

namespace links {

namespace {

using telnet::kComPort;

// COM-port commands (RFC 2217); the server answers each with the code plus 100.
constexpr uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;
constexpr uint8_t kParityNone = 1, kStopBits1 = 1, kPurgeReceived = 1;

std::vector<uint8_t> Be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

std::vector<uint8_t> ComPortCommand(uint8_t command, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> body;
    body.reserve(1 + value.size());
    body.push_back(command);
    for (uint8_t b : value) body.push_back(b);
    return telnet::Subnegotiation(kComPort, body);
}

std::string SettingName(uint8_t command) {
    switch (command) {
    case kSetBaudRate: return "speed";
    case kSetDataSize: return "data bits";
    case kSetParity: return "parity";
    case kSetStopSize: return "stop bits";
    default: return "setting " + std::to_string(command);
    }
}

std::string ValueText(uint8_t command, const std::vector<uint8_t>& v) {
    if (command == kSetBaudRate && v.size() >= 4)
        return std::to_string((uint32_t{v[0]} << 24) | (uint32_t{v[1]} << 16) | (uint32_t{v[2]} << 8) | v[3]);
    std::string s;
    for (uint8_t b : v) {
        if (!s.empty()) s += ' ';
        s += std::to_string(b);
    }
    return s.empty() ? "nothing" : s;
}

std::chrono::milliseconds CeilMs(sys::NetClock::duration d) { return std::chrono::ceil<std::chrono::milliseconds>(d); }

}  // namespace

void RemoteLink::fail(SysError e) { lastError_ = std::move(e); }

void RemoteLink::CloseHandle() {
    socket_.close();
    pending_.clear();
    answers_.clear();
    gone_ = false;
}

bool RemoteLink::Close() {
    if (!IsOpen()) return false;
    CloseHandle();
    return true;
}

bool RemoteLink::Open(const std::string& name, int baud) {
    CloseHandle();
    timeouts_ = {20, 20, 20, 20, 20};
    lastError_ = {};
    decoder_ = {};
    options_ = {};
    name_ = name;
    const std::optional<RemoteAddress> address = ParseRemoteAddress(name);
    if (!address) {
        fail(Failure("open " + name, SysFailure::NotFound, name.empty() ? "no port named" : "not a remote port's name"));
        return false;
    }
    address_ = *address;
    const Clock::time_point start = Clock::now();
    SysError why;
    socket_ = sys::NetSocket::Connect(address_.host, address_.port, start + kConnectTimeout, &why);
    if (!socket_.isOpen()) {
        why.call = "open " + name + " (" + why.call + ")";
        fail(why);
        return false;
    }
    // Raw TCP has no exchange to time but the connection's own handshake; RFC 2217's
    // negotiation is two exchanges, and the longer of them is the round trip.
    Clock::duration roundTrip = Clock::now() - start;
    if (Rfc2217() && !negotiate(baud, &roundTrip)) {
        socket_.close();
        return false;
    }
    allowance_ = setAllowance_ ? *setAllowance_ : CeilMs(roundTrip) + kServerHold;
    // A banner, and whatever else came while the line was being set, is no answer.
    pending_.clear();
    return true;
}

bool RemoteLink::negotiate(int baud, Clock::duration* roundTrip) {
    const auto wait = kRemoteAnswerWait + setAllowance_.value_or(std::chrono::milliseconds(0));
    const Clock::time_point asked = Clock::now();
    sendRaw(options_.start());
    const Clock::time_point deadline = Clock::now() + wait;
    while (!options_.comPortOn() && !options_.comPortRefused()) {
        if (Clock::now() >= deadline || !pump(deadline)) break;
    }
    if (gone_) return false;
    if (!options_.comPortOn()) {
        fail(Failure("negotiate " + name_, SysFailure::Other,
                     options_.comPortRefused() ? "the server refused the COM-port option (RFC 2217)"
                                               : "the server did not take the COM-port option (RFC 2217) in time"));
        return false;
    }
    const Clock::time_point taken = Clock::now();
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> settings;
    if (baud > 0) settings.push_back({kSetBaudRate, Be32(static_cast<uint32_t>(baud))});
    settings.push_back({kSetDataSize, {8}});
    settings.push_back({kSetParity, {kParityNone}});
    settings.push_back({kSetStopSize, {kStopBits1}});
    if (!setAndCheck(settings, Clock::now() + wait)) return false;
    *roundTrip = std::max(taken - asked, Clock::now() - taken);
    return true;
}

bool RemoteLink::setAndCheck(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& settings, Clock::time_point deadline) {
    answers_.clear();
    std::vector<uint8_t> out;
    for (const auto& [command, value] : settings) {
        const std::vector<uint8_t> c = ComPortCommand(command, value);
        out.insert(out.end(), c.begin(), c.end());
    }
    sendRaw(out);
    for (const auto& [command, value] : settings) {
        auto answer = [&, command = command] {
            return std::find_if(answers_.begin(), answers_.end(), [&](const auto& a) { return a.first == command; });
        };
        while (answer() == answers_.end()) {
            if (gone_ || Clock::now() >= deadline || !pump(deadline)) break;
        }
        if (gone_) return false;
        const auto a = answer();
        if (a == answers_.end()) {
            fail(Failure("set " + SettingName(command) + " " + ValueText(command, value) + " on " + name_, SysFailure::Other,
                         "the server did not answer in time"));
            return false;
        }
        // The server answers with what the line now has: anything else is a refusal.
        if (a->second != value) {
            fail(Failure("set " + SettingName(command) + " " + ValueText(command, value) + " on " + name_, SysFailure::Other,
                         "the server refused it (its line has " + ValueText(command, a->second) + ")"));
            return false;
        }
    }
    return true;
}

bool RemoteLink::SetSpeed(int baud) {
    lastError_ = {};
    if (!IsOpen()) {
        fail(Failure("set speed on " + name_, SysFailure::NotFound, "not open"));
        return false;
    }
    if (!Rfc2217()) {
        fail(Failure("set speed " + std::to_string(baud) + " on " + name_, SysFailure::Other,
                     "raw TCP cannot change the far line's speed"));
        return false;
    }
    return setAndCheck({{kSetBaudRate, Be32(static_cast<uint32_t>(baud))}}, Clock::now() + kRemoteAnswerWait + allowance_);
}

void RemoteLink::sendRaw(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || gone_) return;
    const auto limit = std::chrono::milliseconds(static_cast<long long>(timeouts_.WriteTotalTimeoutMultiplier) * static_cast<long long>(bytes.size()) +
                                                 timeouts_.WriteTotalTimeoutConstant) + allowance_;
    const sys::NetResult r = socket_.send(bytes.data(), bytes.size(), Clock::now() + limit);
    if (r.closed) {
        gone_ = true;
        fail(r.error);
    }
}

void RemoteLink::handle(const telnet::Event& e) {
    using Kind = telnet::Event::Kind;
    if (e.kind == Kind::Sub) {
        // The server's COM-port answers and notifications; other options' are none of ours.
        if (e.option != kComPort || e.body.empty() || e.body[0] <= kServerOffset) return;
        const uint8_t command = static_cast<uint8_t>(e.body[0] - kServerOffset);
        // PURGE-DATA's answers (one before each request), NOTIFY-LINESTATE, NOTIFY-MODEMSTATE and
        // the flow control notes change nothing here.
        if (command == kSetBaudRate || command == kSetDataSize || command == kSetParity || command == kSetStopSize)
            answers_.push_back({command, std::vector<uint8_t>(e.body.begin() + 1, e.body.end())});
        return;
    }
    sendRaw(options_.answer(e));
}

bool RemoteLink::pump(Clock::time_point deadline) {
    if (gone_ || !IsOpen()) return false;
    uint8_t buf[512];
    const sys::NetResult r = socket_.receive(buf, sizeof buf, deadline);
    if (r.count > 0) {
        if (Rfc2217()) {
            std::vector<uint8_t> data;
            std::vector<telnet::Event> events;
            decoder_.feed(buf, r.count, &data, &events);
            pending_.insert(pending_.end(), data.begin(), data.end());
            for (const telnet::Event& e : events) handle(e);
        } else {
            pending_.insert(pending_.end(), buf, buf + r.count);
        }
    }
    if (r.closed) {
        gone_ = true;
        fail(r.error);
        return false;
    }
    return true;
}

void RemoteLink::Write(const uint8_t* data, size_t n) {
    if (!IsOpen() || n == 0) return;
    if (Rfc2217()) {
        // The server drops what it still holds from the line before the request goes out:
        // in the stream's order, so nothing of the answer can be lost to it.
        std::vector<uint8_t> out = ComPortCommand(kPurgeData, {kPurgeReceived});
        const std::vector<uint8_t> escaped = telnet::Escape(data, n);
        out.insert(out.end(), escaped.begin(), escaped.end());
        sendRaw(out);
    } else
        sendRaw(std::vector<uint8_t>(data, data + n));
}

size_t RemoteLink::Read(uint8_t* data, size_t n) {
    if (!IsOpen() || n == 0) return 0;
    const auto total = std::chrono::milliseconds(static_cast<long long>(timeouts_.ReadTotalTimeoutMultiplier) * static_cast<long long>(n) +
                                                 timeouts_.ReadTotalTimeoutConstant) + allowance_;
    const Clock::time_point deadline = Clock::now() + total;
    // The stream comes in chunks whose gaps are the network's and the server's, not the
    // line's: no pause ends a read here, only the count or the total.
    size_t count = 0;
    for (;;) {
        if (!pending_.empty()) {
            const size_t k = std::min(n - count, pending_.size());
            std::copy_n(pending_.begin(), k, data + count);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(k));
            count += k;
        }
        if (count == n || Clock::now() >= deadline) break;
        if (!pump(deadline)) break;
    }
    return count;
}

std::vector<uint8_t> RemoteLink::DiscardInput() {
    if (!IsOpen()) return {};
    // What is there now, without waiting; a server that keeps sending is cut off after a while
    // so that a request always goes out.
    constexpr size_t kMost = 4096;
    std::vector<uint8_t> stale;
    for (;;) {
        stale.insert(stale.end(), pending_.begin(), pending_.end());
        pending_.clear();
        if (stale.size() >= kMost || !pump(Clock::now()) || pending_.empty()) break;
    }
    stale.insert(stale.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return stale;
}

bool RemoteLink::StillAttached() {
    if (!IsOpen() || gone_) return false;
    if (socket_.peerClosed()) {
        // What came before the close is still to be read; the port is gone all the same.
        pump(Clock::now());
        gone_ = true;
        return false;
    }
    return true;
}

}  // namespace links
