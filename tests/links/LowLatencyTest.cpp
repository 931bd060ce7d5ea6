// The low-latency guard: nothing happens where the driver has no such switch, and on a real
// USB-serial converter (PP_TEST_SERIAL_PORT) the switch is on during the guard and as before
// after it.
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <optional>

#include "links/ComPort.h"
#include "links/FtdiLink.h"
#include "links/LowLatency.h"
#include "tests/links/LinkTestSupport.h"
#include "tests/support/SimFtdiDriver.h"

namespace {

using namespace linktest;

// A pty and the simulated FTDI converter both lack a low-latency switch, so the guard must report
// itself not engaged and leave the port usable. A port not yet open gives an empty optional from
// SetLowLatency.
TEST(LowLatency, APtyAClosedPortAndASimulatedConverterAreLeftAlone) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    links::ComPort port;
    EXPECT_FALSE(port.SetLowLatency(true).has_value());
    ASSERT_TRUE(port.Open(pty.slavePath(), 19200));
    {
        links::LowLatency guard(port);
        EXPECT_FALSE(guard.engaged());
    }
    EXPECT_TRUE(port.IsOpen());

    testing_support::SimFtdiDriver driver;
    sim::SimCounter counter;
    driver.plug("RS485", "FT0001", counter);
    links::FtdiLink link(driver);
    ASSERT_TRUE(link.Open("RS485"));
    links::LowLatency guard(link);
    EXPECT_FALSE(guard.engaged());
}

// Reads the flags through TIOCGSERIAL. A driver that rejects that ioctl gives nullopt; otherwise
// the result is whether ASYNC_LOW_LATENCY is set.
std::optional<bool> LowLatencyFlag(int fd) {
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return std::nullopt;
    return (info.flags & ASYNC_LOW_LATENCY) != 0;
}

TEST(LowLatency, ARealConverterIsLowLatencyDuringTheGuardAndAsBeforeAfter) {
    const char* real = std::getenv("PP_TEST_SERIAL_PORT");
    if (!real) GTEST_SKIP() << "PP_TEST_SERIAL_PORT names no USB-serial converter";
    links::ComPort port;
    ASSERT_TRUE(port.Open(real, 19200)) << real;
    // A second, non-blocking descriptor on the same device lets the test read the flag while the
    // port under test holds its own.
    const int probe = ::open(real, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) GTEST_SKIP() << "cannot open the port a second time to look at it";
    const std::optional<bool> before = LowLatencyFlag(probe);
    if (!before) {
        ::close(probe);
        GTEST_SKIP() << "the driver has no low-latency switch";
    }
    {
        links::LowLatency guard(port);
        EXPECT_TRUE(guard.engaged());
        EXPECT_EQ(LowLatencyFlag(probe), std::optional<bool>(true));
    }
    // Leaving the guard's scope must restore the flag as it was, whether it was on or off before.
    EXPECT_EQ(LowLatencyFlag(probe), before);
    ::close(probe);
}

}  // namespace
