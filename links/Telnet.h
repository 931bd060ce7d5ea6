// The Telnet layer under an RFC 2217 port: data bytes with 0xFF doubled, commands and
// subnegotiations inside the same stream, and the option negotiation (RFC 854, 856, 1143
// in its simple form), kept apart from the socket so that each step can be fed by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace links::telnet {

inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
inline constexpr uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// What arrives besides data: an option's verb, or a subnegotiation's body (undoubled).
struct Event {
    enum class Kind { Will, Wont, Do, Dont, Sub, Command };
    Kind kind = Kind::Command;
    uint8_t option = 0;  // the option, or the command byte for Command
    std::vector<uint8_t> body;
    bool operator==(const Event&) const = default;
};

// Splits what the server sends into data and events, across reads cut anywhere.
class Decoder {
public:
    // A subnegotiation longer than this is cut there: no server of serial ports needs more,
    // and a peer that never ends one must not take our memory.
    static constexpr size_t kMostSub = 64;

    void feed(const uint8_t* p, size_t n, std::vector<uint8_t>* data, std::vector<Event>* events);

private:
    enum class State { Data, Iac, Verb, SubOption, Sub, SubIac };
    State state_ = State::Data;
    uint8_t verb_ = 0;
    Event sub_;
};

// The bytes that carry data to the server: each 0xFF doubled.
std::vector<uint8_t> Escape(const uint8_t* p, size_t n);
// IAC SB option body IAC SE, with 0xFF in the body doubled.
std::vector<uint8_t> Subnegotiation(uint8_t option, const std::vector<uint8_t>& body);
// IAC verb option.
std::vector<uint8_t> Verb(uint8_t verb, uint8_t option);

// Which options each side has on, and the answers the server's verbs call for. We offer
// binary both ways and the COM-port option on our side, take the server's binary and
// suppress-go-ahead, and refuse everything else; a verb that changes nothing is not answered,
// so that no two ends loop.
class Options {
public:
    // Our first offers: WILL and DO BINARY, WILL COM-PORT-OPTION.
    std::vector<uint8_t> start();
    // The answer, possibly none, to a verb of the server's.
    std::vector<uint8_t> answer(const Event& e);

    bool comPortOn() const { return ours_[kComPort] == State::Yes; }
    // The server said DONT to the COM-port option, or WONT... from its side: it serves none.
    bool comPortRefused() const { return comPortRefused_; }
    bool oursOn(uint8_t option) const { return ours_[option] == State::Yes; }
    bool theirsOn(uint8_t option) const { return theirs_[option] == State::Yes; }

private:
    enum class State : uint8_t { No, Asked, Yes };
    static bool WeWill(uint8_t option) { return option == kBinary || option == kComPort; }
    static bool WeTake(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }
    std::array<State, 256> ours_{};    // options on our side (WILL / WONT)
    std::array<State, 256> theirs_{};  // options on the server's side (DO / DONT)
    bool comPortRefused_ = false;
};

}  // namespace links::telnet
