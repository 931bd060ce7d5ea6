// The serial link's contract over the remote ports: a pty's slave side served by Debian's
// ser2net on loopback, raw and by RFC 2217, the far end of the line the pty's master.
#include <termios.h>

#include "links/RemoteLink.h"
#include "links/posix/LineSpeed.h"
#include "tests/contract/SerialLinkContract.h"
#include "tests/links/LinkTestSupport.h"
#include "tests/support/Ser2net.h"

namespace {

using testing_support::Ser2net;

// A pty's speed before anyone set it; the benches never use it.
constexpr unsigned kUnsetSpeed = 38400;

template <Ser2net::Mode Mode>
class Ser2netBench {
public:
    using Port = links::RemoteLink;

    Ser2netBench() : server_(pty_.slavePath(), Mode) {
        EXPECT_TRUE(pty_.ok());
        EXPECT_TRUE(server_.ready()) << "ser2net did not start listening";
    }
    std::string path() const { return server_.url(); }
    std::string missing() const { return "tcp://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()); }
    // The server opens the device once a client connects; bytes sent before would meet no
    // reader and be flushed by its open.
    void send(const contract::Bytes& b) const {
        serverHasLine();
        pty_.send(b);
    }
    contract::Bytes heard(size_t n, int waitMs) const { return pty_.receive(n, waitMs); }
    std::optional<contract::LineSettings> settings() const {
        serverHasLine();
        termios tio{};
        if (::tcgetattr(pty_.master(), &tio) != 0) return std::nullopt;
        contract::LineSettings s;
        s.speed = links::sys::GetLineSpeed(pty_.master());
        s.dataBits = (tio.c_cflag & CSIZE) == CS8 ? 8 : (tio.c_cflag & CSIZE) == CS7 ? 7 : (tio.c_cflag & CSIZE) == CS6 ? 6 : 5;
        s.parity = (tio.c_cflag & PARENB) != 0;
        s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
        s.hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
        s.softwareFlow = (tio.c_iflag & (IXON | IXOFF)) != 0;
        return s;
    }
    void hangUp() { server_.stop(); }
    static bool exclusive() { return false; }
    static bool setsSpeed() { return Mode == Ser2net::Mode::Rfc2217; }

private:
    // The server has opened and set up the device: its speed is no longer the pty's own.
    void serverHasLine() const {
        testing_support::WaitUntil([&] { return links::sys::GetLineSpeed(pty_.master()) != kUnsetSpeed; });
    }

    linktest::Pty pty_;
    Ser2net server_;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Ser2netRaw, SerialLinkContract, ::testing::Types<Ser2netBench<Ser2net::Mode::Raw>>);
INSTANTIATE_TYPED_TEST_SUITE_P(Ser2netRfc2217, SerialLinkContract, ::testing::Types<Ser2netBench<Ser2net::Mode::Rfc2217>>);
}  // namespace contract
