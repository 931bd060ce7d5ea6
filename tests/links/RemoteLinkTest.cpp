// The remote ports against a server of our own that does what a real one may but ser2net will
// not: refusals, silence, a close in the middle of an answer, Telnet between data bytes, slow
// answers; and the connection kind in the table of links.
#include <gtest/gtest.h>

#include <chrono>

#include "links/Connection.h"
#include "links/NoFtdiDriver.h"
#include "links/RemoteLink.h"
#include "links/Telnet.h"
#include "tests/links/FakeServer.h"
#include "tests/support/Ser2net.h"
#include "tests/support/Timing.h"

namespace {

using namespace links::telnet;
using Bytes = std::vector<uint8_t>;
using linktest::FakeServer;
using linktest::Peer;
using testing_support::kSlack;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

Bytes Sub(std::initializer_list<uint8_t> body) { return Subnegotiation(kComPort, Bytes(body)); }

// Big-endian, as the baud value travels in a set request: 19200 is 0x00004B00, giving {0x00, 0x00,
// 0x4B, 0x00}.
Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The server's side of a setting: the client's request, then an answer with the value given.
struct Setting {
    uint8_t command;
    Bytes asked;
    // The value the server reports back. When it differs from the value asked, as in the 9600 case
    // below, the open fails.
    Bytes answered;
};

// The four requests an open at this speed makes, in order: speed, data size 8, parity 1 and stop
// size 1. Each is answered with the value asked, and ServeStart and the spoiled servers await them
// in this order.
std::vector<Setting> SettingsAt(uint32_t baud) {
    return {{1, Be32(baud), Be32(baud)}, {2, {8}, {8}}, {3, {1}, {1}}, {4, {1}, {1}}};
}

Bytes SetRequest(const Setting& s) {
    Bytes body{s.command};
    body.insert(body.end(), s.asked.begin(), s.asked.end());
    return Subnegotiation(kComPort, body);
}
Bytes SetAnswer(const Setting& s) {
    // RFC 2217 numbers a server's reply as the client's command plus 100, so the answer to the
    // speed request carries 101.
    Bytes body{static_cast<uint8_t>(s.command + 100)};
    body.insert(body.end(), s.answered.begin(), s.answered.end());
    return Subnegotiation(kComPort, body);
}

// A well-behaved RFC 2217 server's start: the option taken, each setting answered after
// `delayMs`, as a far server behind a slow network.
bool ServeStart(Peer& p, uint32_t baud = 19200, int delayMs = 0) {
    // The client begins by offering the COM-PORT option. On anything else the start returns false,
    // so the caller's ASSERT stops the server.
    if (!p.await({kIac, kWill, kComPort})) return false;
    if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    p.send(Bytes{kIac, kDo, kComPort, kIac, kDo, kBinary});
    for (const Setting& s : SettingsAt(baud)) {
        if (!p.await(SetRequest(s))) return false;
        // The delay comes before each answer, so every round trip the client measures is at least
        // delayMs.
        if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        p.send(SetAnswer(s));
    }
    return true;
}

const Bytes kInfoRequest{0x31, 0xFA, 0x02, 0x06, 0x00, 0xC6};

TEST(RemoteLink, Rfc2217NegotiatesTakesASettingForEachAnswerAndDropsTheBanner) {
    // The banner arrives before the option is offered. If the link kept it as data, the two bytes
    // read would be its first characters instead of the reply.
    FakeServer server([](Peer& p) {
        // A banner before anything: some servers greet whoever connects.
        p.send(std::string("ser2net port 2001\r\n"));
        ASSERT_TRUE(ServeStart(p));
        p.await(kInfoRequest);
        p.send(Bytes{0x3E, 0xFA});
        p.awaitClose();
    });
    ASSERT_TRUE(server.ok());
    links::RemoteLink link;
    ASSERT_TRUE(link.Open(server.url("rfc2217"), 19200)) << link.lastError().text();
    link.Write(kInfoRequest.data(), kInfoRequest.size());
    uint8_t b[8] = {};
    ASSERT_EQ(link.Read(b, 2), 2u) << "the banner was taken for the answer, or nothing came";
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x3E, 0xFA}));
    link.CloseHandle();
}

// A server that spoils the open, and how the open ends.
struct SpoiledOpen {
    const char* what;
    std::function<void(Peer&)> serve;
    const char* said;      // in the error's message
    long long atLeastMs;   // the open waited this long first
};

class RemoteOpenRefused : public ::testing::TestWithParam<SpoiledOpen> {};

// A refusal or a close must fail the open at once, and silence only after the answer wait. The
// elapsed time is held between atLeastMs and atLeastMs plus kSlack.
TEST_P(RemoteOpenRefused, TheOpenFailsWithAClearReasonWithinItsBound) {
    const SpoiledOpen& c = GetParam();
    FakeServer server([&](Peer& p) {
        c.serve(p);
        // Keeping the connection up for up to 8 s makes the client's own wait, not a server close,
        // end the silent cases.
        p.awaitClose(8000);
    });
    links::RemoteLink link;
    const auto start = Clock::now();
    EXPECT_FALSE(link.Open(server.url("rfc2217"), 19200));
    const long long ms = MsSince(start);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_NE(link.lastError().text().find(c.said), std::string::npos) << link.lastError().text();
    EXPECT_GE(ms, c.atLeastMs);
    EXPECT_LT(ms, c.atLeastMs + kSlack);
}

const long long kWait = links::kRemoteAnswerWait.count();

INSTANTIATE_TEST_SUITE_P(
    Servers, RemoteOpenRefused,
    ::testing::Values(
        SpoiledOpen{"refuses the option",
                    [](Peer& p) {
                        p.await({kIac, kWill, kComPort});
                        p.send(Bytes{kIac, kDont, kComPort});
                    },
                    "refused the COM-port option", 0},
        SpoiledOpen{"never takes the option", [](Peer& p) { p.await({kIac, kWill, kComPort}); }, "did not take the COM-port option",
                    kWait},
        SpoiledOpen{"answers another speed",
                    [](Peer& p) {
                        p.await({kIac, kWill, kComPort});
                        p.send(Bytes{kIac, kDo, kComPort});
                        // The speed request asks for 19200 but the answer reports 9600, and the
                        // error text must quote that 9600.
                        Setting s{1, Be32(19200), Be32(9600)};
                        p.await(SetRequest(s));
                        p.send(SetAnswer(s));
                    },
                    "refused it (its line has 9600)", 0},
        SpoiledOpen{"leaves the parity unanswered",
                    [](Peer& p) {
                        p.await({kIac, kWill, kComPort});
                        p.send(Bytes{kIac, kDo, kComPort});
                        // Every request except command 3 is answered, so the open stalls on parity
                        // and fails after kWait with an error naming it.
                        for (const Setting& s : SettingsAt(19200))
                            if (s.command != 3 && p.await(SetRequest(s))) p.send(SetAnswer(s));
                    },
                    "set parity 1", kWait},
        SpoiledOpen{"closes during the negotiation",
                    [](Peer& p) {
                        p.await({kIac, kWill, kComPort});
                        p.close();
                    },
                    "closed", 0}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so "refuses the
        // option" becomes "refuses_the_option".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

links::LinkPlaces NoPlaces() {
    static links::NoFtdiDriver none;
    return {none};
}

// Opens through the connection table with the rs485-com interface at 19200. Callers check both the
// pointer and isOpen, and error tells why an open failed.
std::unique_ptr<links::Connection> OpenRemote(const std::string& url, links::OpenError* error) {
    std::unique_ptr<links::Connection> c;
    links::OpenConnection(&c, {links::InterfaceByKey("rs485-com"), url, 19200}, NoPlaces(), error);
    return c;
}

TEST(RemoteConnection, ASpeedChangeTheServerNeverAnswersFailsWithinItsBound) {
    FakeServer server([](Peer& p) {
        ASSERT_TRUE(ServeStart(p));
        // The speed request is awaited but never answered, and the server then idles until the
        // client closes.
        p.await(SetRequest({1, Be32(57600), {}}));
        p.awaitClose(8000);
    });
    links::OpenError error;
    auto c = OpenRemote(server.url("rfc2217"), &error);
    ASSERT_TRUE(c && c->isOpen()) << error.error.text();
    EXPECT_STREQ(c->kind().name, "remote port");
    EXPECT_TRUE(c->canChangeSpeed());
    const auto start = Clock::now();
    // changeSpeed must give up after the answer wait plus the measured network allowance, and
    // report the Speed stage with the baud it asked for.
    EXPECT_FALSE(c->changeSpeed(57600, &error));
    const long long ms = MsSince(start);
    EXPECT_EQ(error.stage, links::OpenError::Stage::Speed);
    EXPECT_EQ(error.baud, 57600);
    EXPECT_NE(error.error.message.find("did not answer"), std::string::npos) << error.error.text();
    EXPECT_GE(ms, kWait);
    EXPECT_LT(ms, kWait + c->netAllowance().count() + kSlack);
}

TEST(RemoteConnection, RawTcpKeepsItsSpeedAndRefusesAnother) {
    FakeServer server([](Peer& p) { p.awaitClose(); });
    links::OpenError error;
    auto c = OpenRemote(server.url("tcp"), &error);
    ASSERT_TRUE(c && c->isOpen()) << error.error.text();
    EXPECT_FALSE(c->canChangeSpeed());
    // Raw TCP cannot set the far line, so the speed the link was opened with is accepted as no
    // change. Any other speed fails at the SpeedFixed stage.
    EXPECT_TRUE(c->changeSpeed(19200, &error)) << "the speed it has is no change";
    EXPECT_FALSE(c->changeSpeed(57600, &error));
    EXPECT_EQ(error.stage, links::OpenError::Stage::SpeedFixed);
    EXPECT_EQ(c->describe().what, links::LinkDescription::What::RemotePort);
    EXPECT_FALSE(c->describe().speedShown);
}

TEST(RemoteConnection, AServerThatClosesInTheMiddleOfAnAnswerIsAPortGone) {
    for (const char* scheme : {"tcp", "rfc2217"}) {
        SCOPED_TRACE(scheme);
        const bool telnet = std::string(scheme) == "rfc2217";
        FakeServer server([&](Peer& p) {
            if (telnet) {
                ASSERT_TRUE(ServeStart(p));
            }
            // Three bytes of the answer, then a close. Over both schemes the link must hand back
            // what arrived and then treat the port as gone.
            p.await(kInfoRequest);
            p.send(Bytes{0x3E, 0xFA, 0x02});
            p.close();
        });
        links::OpenError error;
        auto c = OpenRemote(server.url(scheme), &error);
        ASSERT_TRUE(c && c->isOpen()) << error.error.text();
        EXPECT_TRUE(c->alive());
        // A long total time-out: the close, not the time-out, ends the read.
        c->setReadTimeout(std::chrono::milliseconds(4 * kSlack));
        c->link().Write(kInfoRequest.data(), kInfoRequest.size());
        uint8_t b[22] = {};
        const auto start = Clock::now();
        EXPECT_EQ(c->link().Read(b, sizeof b), 3u);
        EXPECT_LT(MsSince(start), kSlack);
        EXPECT_FALSE(c->alive());
        EXPECT_EQ(c->link().Read(b, sizeof b), 0u);
    }
}

TEST(RemoteLink, TelnetBetweenDataBytesIsTakenOutAndAnswered) {
    const Bytes answer{0x3E, 0xFA, 0x06, 0xFF, 0x02};
    // The request holds 0xFF, the Telnet IAC byte, so the link must send it doubled, and the
    // server awaits it that way.
    const Bytes request{0x31, 0xFF, 0x02};
    FakeServer server([&](Peer& p) {
        ASSERT_TRUE(ServeStart(p));
        // The request's 0xFF doubled, after the purge that precedes every request.
        EXPECT_TRUE(p.await(Sub({12, 1})));
        EXPECT_TRUE(p.await({0x31, 0xFF, 0xFF, 0x02}));
        // The data bytes 0x3E and 0xFA arrive with a two-byte Telnet command and an unasked WILL
        // between them, and both must be stripped.
        p.send(Bytes{0x3E, kIac, 241, 0xFA, kIac, kWill, 1});
        // A COM-PORT notification with code 107 is removed whole. The trailing IAC starts an
        // escaped 0xFF that is finished in the next write, so the parser must keep its state
        // across reads.
        p.send(Bytes{0x06, kIac, kSb, kComPort, 107, 0x30, kIac, kSe, kIac});
        p.send(Bytes{kIac, 0x02});
        // An option nobody asked for is refused.
        EXPECT_TRUE(p.await({kIac, kDont, 1}));
        p.awaitClose();
    });
    links::RemoteLink link;
    ASSERT_TRUE(link.Open(server.url("rfc2217"), 19200)) << link.lastError().text();
    link.Write(request.data(), request.size());
    uint8_t b[5] = {};
    ASSERT_EQ(link.Read(b, sizeof b), answer.size());
    EXPECT_EQ(Bytes(b, b + 5), answer);
    link.CloseHandle();
}

TEST(RemoteLink, ASlowServersRoundTripIsAddedToEveryWait) {
    // Every negotiation answer and the reply come 300 ms late, so the allowance measured during
    // the open must be at least that.
    constexpr int kDelay = 300;
    FakeServer server([&](Peer& p) {
        ASSERT_TRUE(ServeStart(p, 19200, kDelay));
        p.await(kInfoRequest);
        std::this_thread::sleep_for(std::chrono::milliseconds(kDelay));
        p.send(Bytes{0x3E, 0xFA, 0x02, 0x06, 0x00, 0x00});
        p.awaitClose();
    });
    links::RemoteLink link;
    ASSERT_TRUE(link.Open(server.url("rfc2217"), 19200)) << link.lastError().text();
    EXPECT_GE(link.Allowance().count(), kDelay);
    // The answer comes later than a local line's bound for it (20 ms a byte and 20 more).
    link.Write(kInfoRequest.data(), kInfoRequest.size());
    uint8_t b[6] = {};
    // Six bytes arrive after a 300 ms delay, more than the local bound of 20 * 6 + 20 = 140 ms, so
    // without the allowance the read would end empty.
    EXPECT_EQ(link.Read(b, sizeof b), 6u);
    // None comes: the read ends on the bound and the allowance.
    const long long bound = 20 * 6 + 20 + link.Allowance().count();
    const auto start = Clock::now();
    EXPECT_EQ(link.Read(b, sizeof b), 0u);
    const long long ms = MsSince(start);
    EXPECT_GE(ms, bound - 5);
    EXPECT_LT(ms, bound + kSlack);
}

TEST(RemoteLink, AnAllowanceGivenReplacesTheMeasuredOne) {
    FakeServer server([](Peer& p) { p.awaitClose(); });
    links::RemoteLink link;
    // Set before Open, it replaces whatever Open would measure, so Allowance reads back exactly
    // 250.
    link.SetAllowance(std::chrono::milliseconds(250));
    ASSERT_TRUE(link.Open(server.url("tcp"), 19200)) << link.lastError().text();
    EXPECT_EQ(link.Allowance().count(), 250);
    uint8_t b[1];
    const auto start = Clock::now();
    EXPECT_EQ(link.Read(b, 1), 0u);
    // For one byte the bound is 20 + 20 plus the 250 ms allowance; less 5 ms, the empty read must
    // take at least 285 ms.
    EXPECT_GE(MsSince(start), 20 + 20 + 250 - 5);
}

TEST(RemoteLink, HostsByNameAndIpv6AddressesConnect) {
    struct Case {
        bool ipv6;
        const char* host;
    };
    for (const Case& c : {Case{false, "localhost"}, Case{true, "[::1]"}, Case{false, "127.0.0.1"}}) {
        FakeServer server([](Peer& p) {
            p.await({0x55});
            p.send(Bytes{0xAA});
            p.awaitClose();
        }, c.ipv6);
        if (!server.ok()) {
            ADD_FAILURE() << "no loopback server for " << c.host;
            continue;
        }
        std::string url = server.url("tcp");
        url.replace(url.find("://") + 3, url.rfind(':') - url.find("://") - 3, c.host);
        links::RemoteLink link;
        ASSERT_TRUE(link.Open(url, 19200)) << url << ": " << link.lastError().text();
        const uint8_t out = 0x55;
        link.Write(&out, 1);
        uint8_t in = 0;
        EXPECT_EQ(link.Read(&in, 1), 1u) << url;
        EXPECT_EQ(in, 0xAA) << url;
    }
}

TEST(RemoteLink, WhatCannotBeReachedIsRefusedAtOnce) {
    links::RemoteLink link;
    // A port nobody listens on, and a name no resolver knows (.invalid is kept so).
    for (const std::string& url : {"tcp://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()), std::string("tcp://no-such-host.invalid:4001")}) {
        const auto start = Clock::now();
        EXPECT_FALSE(link.Open(url, 19200)) << url;
        // Both failures must come before the connect time-out runs out and be reported as
        // NotFound. The one link is reused, and each failed open must leave it closed.
        EXPECT_LT(MsSince(start), links::kConnectTimeout.count()) << url;
        EXPECT_EQ(link.lastError().failure, links::SysFailure::NotFound) << link.lastError().text();
        EXPECT_FALSE(link.IsOpen());
    }
}

}  // namespace
