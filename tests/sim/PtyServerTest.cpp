// The pty server's model of the line speed, seen through the tool's own serial link.
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <utility>

#include "links/ComPort.h"
#include "sim/PtyServer.h"
#include "sim/SimBus.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace simtest;
using proto::Framing;
using sim::SimCounter;

// The speed check is switched on before start(), and the counter keeps its default speed, which
// the defaults test gives as 19200. So only the 19200 pass should bring back the 23-byte answer,
// and the 115200 pass should read nothing.
TEST(EndToEndSpeed, APtyCounterWithSpeedCheckAnswersOnlyAtItsSpeed) {
    SimCounter counter(Framing::Addressed);
    sim::PtyServer server(counter);
    ASSERT_TRUE(server.open());
    server.setSpeedCheck(true);
    server.start();
    const Bytes poll = Hex("31 FA 53 06 00 16");
    // Each pass opens a new port at its own baud, so the server sees that port's speed. The flag
    // says whether all 23 bytes or nothing is expected back.
    for (const auto& [baud, answered] : {std::pair{115200, false}, std::pair{19200, true}}) {
        links::ComPort port;
        ASSERT_TRUE(port.Open(server.slavePath(), baud));
        port.Write(poll.data(), poll.size());
        uint8_t buf[23];
        // A single Read with no retry. The test expects it to return 0 when nobody answers, and
        // the whole answer in one call when the speeds match.
        EXPECT_EQ(port.Read(buf, sizeof buf), answered ? 23u : 0u) << baud;
    }
    server.stop();
}

// A bus of two on one pty: the client's port speed picks who can hear it.
TEST(EndToEndSpeed, OnABusTheClientsPortSpeedPicksTheCounterThatAnswers) {
    // Counter 1 listens at 19200 and counter 200 at 115200. Each counter's settings are copied,
    // only BaudRate is changed, and the whole record is written back.
    sim::SimBus bus;
    for (auto [address, speed] : {std::pair{1, 19200}, std::pair{200, 115200}}) {
        SimCounter& c = bus.add(Framing::Addressed, static_cast<uint8_t>(address));
        proto::DeviceSettings s = c.settings();
        s.BaudRate = speed;
        c.setSettings(s);
    }
    sim::PtyServer server(bus);
    ASSERT_TRUE(server.open());
    server.setSpeedCheck(true);
    server.start();
    // Each row pairs an address with a port speed. Only a row whose speed equals that counter's
    // speed expects an answer, so the port speed picks which counter speaks.
    for (const auto& [address, baud, answered] : {std::tuple{1, 19200, true}, std::tuple{1, 115200, false},
                                                  std::tuple{200, 115200, true}, std::tuple{200, 19200, false}}) {
        links::ComPort port;
        ASSERT_TRUE(port.Open(server.slavePath(), baud));
        const Bytes request = Request(Framing::Addressed, proto::CmdReadInfo, static_cast<uint8_t>(address));
        port.Write(request.data(), request.size());
        uint8_t buf[23];
        EXPECT_EQ(port.Read(buf, sizeof buf), answered ? 23u : 0u) << address << " @" << baud;
    }
    server.stop();
}

// With line time on, an answer never arrives before its bytes could have crossed the line.
TEST(EndToEndSpeed, WithWireTimingAnAnswerTakesAtLeastItsLineTime) {
    SimCounter counter(Framing::Addressed);
    sim::PtyServer server(counter);
    ASSERT_TRUE(server.open());
    server.setWireTiming(true, std::chrono::microseconds(1500));
    server.start();
    links::ComPort port;
    ASSERT_TRUE(port.Open(server.slavePath(), 19200));
    const Bytes request = Request(Framing::Addressed, proto::CmdReadInfo);
    const auto start = std::chrono::steady_clock::now();
    port.Write(request.data(), request.size());
    uint8_t buf[23];
    size_t got = 0;
    // At most ten reads gather the 23 bytes, since with wire timing the answer arrives spread over
    // time rather than in one piece.
    for (int i = 0; i < 10 && got < sizeof buf; ++i) got += port.Read(buf + got, sizeof buf - got);
    const auto took = std::chrono::steady_clock::now() - start;
    // The bound below rounds a 10-bit byte at 19200 bit/s (520.8 µs) down to 520 µs: 29 × 520 +
    // 1500 = 16580 µs. It stays just under the modelled line time.
    EXPECT_EQ(got, 23u);
    // 6 + 23 bytes of 10 bits at 19200 bit/s, and the turnaround.
    EXPECT_GE(took, std::chrono::microseconds(29 * 520 + 1500));
    server.stop();
}

}  // namespace
