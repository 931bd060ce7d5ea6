// The Telnet layer of RFC 2217 ports fed by hand: the stream cut anywhere, and the answers the
// server's verbs get.
#include <gtest/gtest.h>

#include "links/RemoteAddress.h"
#include "links/Telnet.h"

namespace {

using namespace links::telnet;
using Bytes = std::vector<uint8_t>;
using Kind = Event::Kind;

// One case gives the byte stream as separate reads, plus the data bytes and the events, in order,
// that the decoder must produce from them.
struct DecodeCase {
    const char* what;
    std::vector<Bytes> reads;  // the stream as the reads cut it
    Bytes data;
    std::vector<Event> events;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// One Decoder takes every read, so a half-seen IAC sequence or subnegotiation must carry over from
// one feed to the next. The result must be the same whichever way the stream is cut.
TEST_P(Decoding, DataAndEventsComeApartWhereverTheReadsCut) {
    const DecodeCase& c = GetParam();
    Decoder d;
    Bytes data;
    std::vector<Event> events;
    for (const Bytes& r : c.reads) d.feed(r.data(), r.size(), &data, &events);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(events, c.events);
}

// The stream holds a subnegotiation with a 100-byte body, then IAC SE, then the data byte 0x42.
const Bytes kLongSub = [] {
    Bytes b{kIac, kSb, kComPort};
    for (int i = 0; i < 100; ++i) b.push_back(static_cast<uint8_t>(i));
    b.insert(b.end(), {kIac, kSe, 0x42});
    return b;
}();
// The expected event keeps only the first kMostSub body bytes. The rest must be dropped without
// losing the 0x42 that follows the closing IAC SE.
const Bytes kLongSubBody = [] {
    Bytes b;
    for (size_t i = 0; i < Decoder::kMostSub; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
}();

// A command byte with no option, such as 241 here, is expected as a Command event with that value
// and an empty body. A doubled IAC, whether in the data or in a subnegotiation, stays one 0xFF
// byte.
INSTANTIATE_TEST_SUITE_P(
    Stream, Decoding,
    ::testing::Values(
        DecodeCase{"plain data", {{0x3E, 0xFA, 0x02}}, {0x3E, 0xFA, 0x02}, {}},
        DecodeCase{"a doubled 0xFF is one data byte", {{0x01, kIac, kIac, 0x02}}, {0x01, 0xFF, 0x02}, {}},
        DecodeCase{"a doubled 0xFF split across reads", {{0x01, kIac}, {kIac, 0x02}}, {0x01, 0xFF, 0x02}, {}},
        DecodeCase{"a command between data bytes", {{0x01, kIac, 241, 0x02}}, {0x01, 0x02}, {{Kind::Command, 241, {}}}},
        DecodeCase{"a verb split after IAC", {{0x01, kIac}, {kWill}, {1, 0x02}}, {0x01, 0x02}, {{Kind::Will, 1, {}}}},
        DecodeCase{"each verb", {{kIac, kWill, 0, kIac, kWont, 3, kIac, kDo, 44, kIac, kDont, 5}}, {},
                   {{Kind::Will, 0, {}}, {Kind::Wont, 3, {}}, {Kind::Do, 44, {}}, {Kind::Dont, 5, {}}}},
        DecodeCase{"a notification inside the data",
                   {{0x3E, kIac, kSb, kComPort, 107, 0x30, kIac, kSe, 0xFA}}, {0x3E, 0xFA}, {{Kind::Sub, kComPort, {107, 0x30}}}},
        DecodeCase{"a subnegotiation split in every place",
                   {{0x3E, kIac}, {kSb}, {kComPort}, {101, 0, 0}, {0x4B, 0}, {kIac}, {kSe}, {0xFA}},
                   {0x3E, 0xFA},
                   {{Kind::Sub, kComPort, {101, 0, 0, 0x4B, 0}}}},
        DecodeCase{"a doubled 0xFF inside a subnegotiation", {{kIac, kSb, kComPort, 101, kIac, kIac, 0, kIac, kSe}}, {},
                   {{Kind::Sub, kComPort, {101, 0xFF, 0}}}},
        DecodeCase{"an over-long subnegotiation is cut, the data after it kept", {kLongSub}, {0x42}, {{Kind::Sub, kComPort, kLongSubBody}}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; for example, "plain data" becomes "plain_data". The cast to unsigned char
        // keeps isalnum defined for bytes above 127.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Escape doubles every 0xFF, so two become four. Subnegotiation doubles a 0xFF in the body only;
// the framing IAC SB option … IAC SE is written once.
TEST(TelnetEscape, DoublesEachFFInDataAndSubnegotiations) {
    const Bytes data{0x31, 0xFF, 0xFF, 0x02};
    EXPECT_EQ(Escape(data.data(), data.size()), (Bytes{0x31, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}));
    EXPECT_EQ(Subnegotiation(kComPort, {1, 0, 0, 0xFF, 0}), (Bytes{kIac, kSb, kComPort, 1, 0, 0, 0xFF, 0xFF, 0, kIac, kSe}));
}

// The before events are answered first, to bring Options into the state the case needs. Only the
// answer to verb is checked.
struct OptionCase {
    const char* what;
    std::vector<Event> before;  // after our start
    Event verb;
    Bytes answer;
};

class Negotiating : public ::testing::TestWithParam<OptionCase> {};

// start() must always send the same opening: WILL BINARY, DO BINARY and WILL COM-PORT. Each case
// answers from there.
TEST_P(Negotiating, EachVerbGetsItsAnswerAndNoLoop) {
    const OptionCase& c = GetParam();
    Options o;
    EXPECT_EQ(o.start(), (Bytes{kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kComPort}));
    for (const Event& e : c.before) o.answer(e);
    EXPECT_EQ(o.answer(c.verb), c.answer);
}

// A verb that confirms what start() asked for, or repeats a state already reached, must get no
// answer; that is what stops an endless negotiation. An unknown option is refused with WONT or
// DONT. Only an option that was on gets its turning-off acknowledged.
INSTANTIATE_TEST_SUITE_P(
    Verbs, Negotiating,
    ::testing::Values(
        OptionCase{"DO to our offer needs no answer", {}, {Kind::Do, kComPort, {}}, {}},
        OptionCase{"WILL to our request needs no answer", {}, {Kind::Will, kBinary, {}}, {}},
        OptionCase{"an unknown DO is refused", {}, {Kind::Do, 1, {}}, {kIac, kWont, 1}},
        OptionCase{"an unknown WILL is refused", {}, {Kind::Will, 1, {}}, {kIac, kDont, 1}},
        OptionCase{"suppress-go-ahead offered is taken", {}, {Kind::Will, kSuppressGoAhead, {}}, {kIac, kDo, kSuppressGoAhead}},
        OptionCase{"a repeated DO is not answered again", {{Kind::Do, kBinary, {}}}, {Kind::Do, kBinary, {}}, {}},
        OptionCase{"DONT for an option on is acknowledged", {{Kind::Do, kBinary, {}}}, {Kind::Dont, kBinary, {}}, {kIac, kWont, kBinary}},
        OptionCase{"DONT for an option asked and not on ends it silently", {}, {Kind::Dont, kBinary, {}}, {}},
        OptionCase{"WONT for an option on is acknowledged", {{Kind::Will, kBinary, {}}}, {Kind::Wont, kBinary, {}}, {kIac, kDont, kBinary}},
        OptionCase{"WONT for an option never on is not answered", {}, {Kind::Wont, 1, {}}, {}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// comPortOn() becomes true only after the server's DO for the com-port option. DONT leaves it off
// and sets comPortRefused(), so a caller can tell "not yet" from "never".
TEST(TelnetOptions, TheComPortOptionIsOnOnlyWhenTheServerTakesIt) {
    Options o;
    o.start();
    EXPECT_FALSE(o.comPortOn());
    o.answer({Kind::Do, kComPort, {}});
    EXPECT_TRUE(o.comPortOn());
    EXPECT_FALSE(o.comPortRefused());

    Options refused;
    refused.start();
    refused.answer({Kind::Dont, kComPort, {}});
    EXPECT_FALSE(refused.comPortOn());
    EXPECT_TRUE(refused.comPortRefused());
}

// When sound is false, protocol, host and port are placeholders that the loop never compares.
struct AddressCase {
    const char* name;
    bool remote;  // the scheme asks for a remote port
    bool sound;
    links::RemoteAddress::Protocol protocol;
    const char* host;
    const char* port;
};

TEST(RemoteAddress, NamesAreTakenApartOrRefused) {
    using P = links::RemoteAddress::Protocol;
    const AddressCase cases[] = {
        {"tcp://127.0.0.1:4001", true, true, P::Raw, "127.0.0.1", "4001"},
        {"rfc2217://bus17.depot.local:2217", true, true, P::Rfc2217, "bus17.depot.local", "2217"},
        {"RFC2217://gw:7000", true, true, P::Rfc2217, "gw", "7000"},
        {"tcp://[::1]:4001", true, true, P::Raw, "::1", "4001"},
        {"tcp://[fe80::1:2]:65535", true, true, P::Raw, "fe80::1:2", "65535"},
        {"tcp://host:0", true, false, P::Raw, "", ""},
        {"tcp://host:65536", true, false, P::Raw, "", ""},
        {"tcp://host", true, false, P::Raw, "", ""},
        {"tcp://:4001", true, false, P::Raw, "", ""},
        {"tcp://::1:4001", true, false, P::Raw, "", ""},
        {"tcp://[::1]4001", true, false, P::Raw, "", ""},
        {"tcp://host:40x1", true, false, P::Raw, "", ""},
        {"tcp://host:4001/path", true, false, P::Raw, "", ""},
        {"tcp://ho st:4001", true, false, P::Raw, "", ""},
        {"tcp://host=x:4001", true, false, P::Raw, "", ""},
        {"/dev/ttyUSB0", false, false, P::Raw, "", ""},
        {"pts/3", false, false, P::Raw, "", ""},
        {"COM3", false, false, P::Raw, "", ""},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(links::IsRemotePortName(c.name), c.remote) << c.name;
        const auto a = links::ParseRemoteAddress(c.name);
        ASSERT_EQ(a.has_value(), c.sound) << c.name;
        // The fields are compared only for names that parsed.
        if (!a) continue;
        EXPECT_EQ(a->protocol, c.protocol) << c.name;
        EXPECT_EQ(a->host, c.host) << c.name;
        EXPECT_EQ(a->port, c.port) << c.name;
    }
}

}  // namespace
