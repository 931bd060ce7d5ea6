// The pty server's model of the line speed, seen through the tool's own serial link.
#include <gtest/gtest.h>

#include <utility>

#include "links/Comport.h"
#include "sim/PtyServer.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace simtest;
using proto::Framing;
using sim::SimCounter;

TEST(EndToEndSpeed, APtyCounterWithSpeedCheckAnswersOnlyAtItsSpeed) {
    SimCounter counter(Framing::Addressed);
    sim::PtyServer server(counter);
    ASSERT_TRUE(server.open());
    server.setSpeedCheck(true);
    server.start();
    const Bytes poll = Hex("31 FA 53 06 00 16");
    for (const auto& [baud, answered] : {std::pair{115200, false}, std::pair{19200, true}}) {
        links::ComPort port;
        ASSERT_TRUE(port.Open(server.slavePath(), baud));
        port.Write(poll.data(), poll.size());
        uint8_t buf[23];
        EXPECT_EQ(port.Read(buf, sizeof buf), answered ? 23u : 0u) << baud;
    }
    server.stop();
}

}  // namespace
