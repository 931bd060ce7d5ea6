// The serial link's and the converter device's contracts on Linux: the port is the slave side of a
// pseudo-terminal, the far end of the line its master.
#include <termios.h>

#include "links/posix/LineSpeed.h"
#include "tests/contract/ConverterDeviceContract.h"
#include "tests/contract/SerialLinkContract.h"
#include "tests/links/LinkTestSupport.h"

namespace {

class PtyBench {
public:
    PtyBench() { EXPECT_TRUE(pty_.ok()); }
    std::string path() const { return pty_.slavePath(); }
    std::string missing() const { return "/dev/pp-no-such-tty"; }
    void send(const contract::Bytes& b) const { pty_.send(b); }
    contract::Bytes heard(size_t n, int waitMs) const { return pty_.receive(n, waitMs); }
    std::optional<contract::LineSettings> settings() const {
        termios tio{};
        // The master shows the settings the slave was given.
        if (::tcgetattr(pty_.master(), &tio) != 0) return std::nullopt;
        contract::LineSettings s;
        s.speed = links::sys::GetLineSpeed(pty_.master());
        switch (tio.c_cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
        }
        s.parity = (tio.c_cflag & PARENB) != 0;
        s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
        s.hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
        s.softwareFlow = (tio.c_iflag & (IXON | IXOFF)) != 0;
        return s;
    }
    void hangUp() { pty_.closeMaster(); }
    static bool exclusive() { return true; }

private:
    linktest::Pty pty_;
};

// Linux tells a port whose line hung up (wine's pty-backed COM port does not).
TEST(PtyPort, AHungUpLineIsNoLongerAttached) {
    linktest::Pty pty;
    links::ComPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 19200)) << port.lastError().text();
    EXPECT_TRUE(port.StillAttached());
    pty.closeMaster();
    EXPECT_FALSE(port.StillAttached());
}

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Pty, SerialLinkContract, ::testing::Types<PtyBench>);
INSTANTIATE_TYPED_TEST_SUITE_P(PtyConverter, ConverterDeviceContract, ::testing::Types<PtyBench>);
}  // namespace contract
