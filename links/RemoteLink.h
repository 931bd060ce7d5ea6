// A serial port reached over the network: raw TCP (the bytes as they are) or RFC 2217 (Telnet
// with the COM-port option, so that the server sets the far line's speed and framing and
// answers each setting). Portable; the socket is each system's (links/NetSocket.h). It keeps
// the serial port's time-outs (ComTimeouts) and adds to every wait for an answer the round
// trip it measured when it connected, or the one it is told.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "links/ComPort.h"
#include "links/NetSocket.h"
#include "links/RemoteAddress.h"
#include "links/SysError.h"
#include "links/Telnet.h"
#include "protocol/Link.h"

namespace links {

// How long a connection may take before the server counts as not there.
inline constexpr std::chrono::milliseconds kConnectTimeout{5000};
// How long an RFC 2217 server may take to answer the option and each setting, on top of the
// allowance when one is set.
inline constexpr std::chrono::milliseconds kRemoteAnswerWait{2000};

class RemoteLink : public proto::Link {
public:
    RemoteLink() = default;
    ~RemoteLink() override = default;

    // The allowance for the far line from the next open on, instead of the round trip measured
    // there; nothing to measure it again.
    void SetAllowance(std::optional<std::chrono::milliseconds> allowance) { setAllowance_ = allowance; }
    // The round trip added to each wait for an answer.
    std::chrono::milliseconds Allowance() const { return allowance_; }

    // Connects to the port the name gives; through RFC 2217 negotiates binary mode and the
    // COM-port option and sets the speed (when one is given), 8 data bits, no parity, 1 stop
    // bit, each answer checked. All time-outs 20 ms, as a serial port's. false, with
    // lastError(), when that fails; nothing is left open then.
    bool Open(const std::string& name, int baud);
    bool IsOpen() const { return socket_.isOpen(); }
    void CloseHandle();
    bool Rfc2217() const { return address_.protocol == RemoteAddress::Protocol::Rfc2217; }

    // The far line's new speed (RFC 2217 only: raw TCP cannot say it), the answer checked.
    bool SetSpeed(int baud);

    const ComTimeouts& Timeouts() const { return timeouts_; }
    void SetTimeouts(const ComTimeouts& t) { timeouts_ = t; }
    // The connection stands: false once the server closed it or it failed.
    bool StillAttached();

    void PurgeTx() override {}
    // Through RFC 2217 the server is first told to drop what it still holds from the line
    // (PURGE-DATA), so that a late answer cannot pass for the one to this request.
    void Write(const uint8_t* data, size_t n) override;
    // As a serial port's read, every bound longer by the allowance.
    size_t Read(uint8_t* data, size_t n) override;
    bool Close() override;
    // Reads away what has arrived (data only: Telnet is handled on the way).
    std::vector<uint8_t> DiscardInput() override;

    const SysError& lastError() const { return lastError_; }

private:
    using Clock = sys::NetClock;
    // Takes what the socket has until the deadline; data to pending_, Telnet handled. false
    // when the connection is gone.
    bool pump(Clock::time_point deadline);
    void handle(const telnet::Event& e);
    void sendRaw(const std::vector<uint8_t>& bytes);
    bool negotiate(int baud, Clock::time_point* answered);
    // Sends COM-port settings and waits for an answer to each; false with lastError_.
    bool setAndCheck(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& settings, Clock::time_point deadline);
    void fail(SysError e);

    RemoteAddress address_;
    std::string name_;
    sys::NetSocket socket_;
    bool gone_ = false;
    telnet::Decoder decoder_;
    telnet::Options options_;
    // The COM-port answers that came, by command (the server's code less 100), latest last.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> answers_;
    std::deque<uint8_t> pending_;
    ComTimeouts timeouts_{};
    std::optional<std::chrono::milliseconds> setAllowance_;
    std::chrono::milliseconds allowance_{0};
    SysError lastError_;
};

}  // namespace links
