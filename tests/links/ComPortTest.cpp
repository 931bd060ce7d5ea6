// The serial port link: the port listing from a fake sysfs tree, and the port itself on a
// pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "links/ComPort.h"
#include "links/posix/LineSpeed.h"
#include "tests/links/LinkTestSupport.h"

namespace {

using namespace linktest;
using links::ComPort;
using links::ComPortPath;
using links::EnumerateComPorts;
using links::PortSources;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Listing -----------------------------------------------------------------------------

class PortListing : public ::testing::Test {
protected:
    TempDir tmp;
    FakeSysfs tree{tmp.path()};
    PortSources sources() const { return {tree.sys().string(), tree.dev().string(), ""}; }
};

TEST_F(PortListing, RealPortsSortedByDeviceNameIgnoringCaseThenExtrasInGivenOrder) {
    tree.addTty("ttyUSB0", true);
    tree.addTty("ttyS0", true, 4);   // a 16550A behind it
    tree.addTty("ttyS1", true, 0);   // an empty 8250 slot
    tree.addTty("ttyacm0", true);
    tree.addTty("ttyAMA0", true);
    tree.addTty("tty1", false);      // a virtual console: no device
    tree.addTty("ptmx", false);
    PortSources s = sources();
    s.extraPorts = tree.dev().string() + "/ttyV0::/tmp/elsewhere/port:" + std::string(5000, 'x');
    // Plain byte order would put ttyacm0 last; ignoring case it comes first.
    EXPECT_THAT(EnumerateComPorts(s), ElementsAre("ttyacm0", "ttyAMA0", "ttyS0", "ttyUSB0", "ttyV0", "/tmp/elsewhere/port"));
}

TEST_F(PortListing, TheCounterLinkFollowsTheSystemPortsWhilePluggedIn) {
    tree.addTty("ttyUSB0", true);
    PortSources s = sources();
    s.extraPorts = "/tmp/elsewhere/port";
    // udev removes the link on unplugging; a stale one pointing nowhere is not offered.
    std::filesystem::create_symlink("ttyUSB0", tree.dev() / links::kCounterLink);
    EXPECT_THAT(EnumerateComPorts(s), ElementsAre("ttyUSB0", "/tmp/elsewhere/port"));
    FakeSysfs::writeFile(tree.dev() / "ttyUSB0", "");
    EXPECT_THAT(EnumerateComPorts(s), ElementsAre("ttyUSB0", "ppcounter", "/tmp/elsewhere/port"));
}

TEST_F(PortListing, RemotePortsListedComeLastAndWhole) {
    tree.addTty("ttyUSB0", true);
    PortSources s = sources();
    s.extraPorts = "/tmp/elsewhere/port";
    s.remotePorts = {"rfc2217://gw.depot:2217", "tcp://[::1]:4001"};
    EXPECT_THAT(EnumerateComPorts(s), ElementsAre("ttyUSB0", "/tmp/elsewhere/port", "rfc2217://gw.depot:2217", "tcp://[::1]:4001"));
}

TEST_F(PortListing, NoPortsAnywhereGivesAnEmptyList) {
    tree.addTty("tty1", false);
    EXPECT_THAT(EnumerateComPorts(sources()), IsEmpty());
    EXPECT_THAT(EnumerateComPorts({(tmp.path() / "nothing").string(), "/dev", ""}), IsEmpty());
}

TEST(PortSourcesTest, ExtraPortsComeFromTheEnvironment) {
    const char* old = std::getenv("PP_EXTRA_PORTS");
    const std::string saved = old ? old : "";
    ::setenv("PP_EXTRA_PORTS", "/dev/pts/7:/tmp/p", 1);
    const PortSources s = PortSources::FromEnvironment();
    if (old)
        ::setenv("PP_EXTRA_PORTS", saved.c_str(), 1);
    else
        ::unsetenv("PP_EXTRA_PORTS");
    EXPECT_EQ(s.extraPorts, "/dev/pts/7:/tmp/p");
    EXPECT_EQ(s.sysRoot, "/sys");
    EXPECT_EQ(s.devRoot, "/dev");
}

struct PathCase {
    std::string name, devRoot, expected;
};

TEST(ComPortPathTest, NamesBecomeDevicePaths) {
    const PathCase cases[] = {
        {"ttyUSB0", "/dev", "/dev/ttyUSB0"},
        {"/dev/pts/3", "/dev", "/dev/pts/3"},
        // Relative to the current directory, as the shell that completed it meant.
        {"./peer0", "/dev", "./peer0"},
        {"../ptys/peer1", "/dev", "../ptys/peer1"},
        {".hidden", "/dev", "/dev/.hidden"},
        {"", "/dev", "/dev/"},  // no port selected: the bare prefix, which opens nothing
        {std::string(4091, 'a'), "/dev", ""},
        {"/" + std::string(4095, 'a'), "/dev", ""},
        {std::string(4090, 'a'), "/dev", "/dev/" + std::string(4090, 'a')},
    };
    for (const PathCase& c : cases) EXPECT_EQ(ComPortPath(c.name, c.devRoot), c.expected) << c.name.size();
}

// ---- The port on a pseudo-terminal ------------------------------------------------------

class ComPortOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(port.Open(pty.slavePath(), 19200));
    }
    Pty pty;
    ComPort port;
};

TEST(ComPortOpen, PathsThatCannotBeOpenedLeaveNothingOpen) {
    TempDir tmp;
    for (const std::string& path : {ComPortPath("", tmp.path().string()), (tmp.path() / "missing").string(), std::string()}) {
        ComPort port;
        EXPECT_FALSE(port.Open(path, 19200)) << path;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Read(nullptr, 0), 0u);
    }
}

// Anything offered as a port that is no terminal is refused before a byte is written to it:
// a regular file would get requests written into its contents and read back as answers.
TEST(ComPortOpen, OnlyTerminalsAreOpened) {
    TempDir tmp;
    const std::string file = (tmp.path() / "notes.txt").string();
    const std::string fifo = (tmp.path() / "fifo").string();
    { std::ofstream(file) << "keep me"; }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {file, fifo, std::string("/dev/zero"), std::string("/dev/null"), tmp.path().string()}) {
        ComPort port;
        EXPECT_FALSE(port.Open(path, 19200)) << path;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(port.lastError().failed()) << path;
        port.Write(reinterpret_cast<const uint8_t*>("1234"), 4);
    }
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep me");
}

// Bytes that came unasked are taken away, and only they: what comes after is read as usual.
TEST_F(ComPortOnPty, DiscardInputTakesWhatWaitsAndNothingElse) {
    EXPECT_TRUE(port.DiscardInput().empty());
    // No wait: a read on the port takes in what the far end wrote before it (the kernel hands
    // over the pty's pending input before it reports none), so one discard must find it all.
    pty.send({0x3E, 0xFA, 0x06, 0xFF});
    EXPECT_EQ(port.DiscardInput(), (Bytes{0x3E, 0xFA, 0x06, 0xFF}));
    pty.send({0x41});
    uint8_t b[4] = {};
    EXPECT_EQ(port.Read(b, 4), 1u);
    EXPECT_EQ(b[0], 0x41);
}

TEST_F(ComPortOnPty, AllTimeoutsAre20AndThePortIsRaw8N1WithoutFlowControl) {
    const links::ComTimeouts& t = port.Timeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, 20u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 20u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 20u);
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.master(), &tio), 0);  // the master shows the slave's settings
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST_F(ComPortOnPty, APortAlreadyHeldCannotBeOpenedAgainUntilReleased) {
    ComPort second;
    EXPECT_FALSE(second.Open(pty.slavePath(), 19200));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Close()) << "closing a closed port reports nothing closed";
    EXPECT_TRUE(second.Open(pty.slavePath(), 19200));
}

TEST_F(ComPortOnPty, BytesTravelUntranslatedBothWays) {
    const Bytes request = Hex("31 FA 06 06 00 58 0D 0A");
    port.Write(request.data(), request.size());
    EXPECT_EQ(pty.receive(request.size() + 1, 300), request);

    const Bytes answer = Hex("3E FA 06 0E 00 01 0D 00 0A 00 00 00 00 11");
    pty.send(answer);
    uint8_t buf[14] = {};
    ASSERT_EQ(port.Read(buf, sizeof buf), 14u);
    EXPECT_EQ(Bytes(buf, buf + 14), answer);
}

TEST_F(ComPortOnPty, AMissingAnswerEndsAfterTheTotalTimeout) {
    uint8_t buf[14];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
    const auto ms = MsSince(start);
    EXPECT_GE(ms, 250);   // 20 x 14 + 20 = 300 ms
    EXPECT_LT(ms, 300 + kSlack);
}

TEST_F(ComPortOnPty, OtherTimeoutsHoldUntilTheNextOpenWhichSetsTheWindowsAgain) {
    port.SetTimeouts({0, 0, 40, 0, 40});
    // So many bytes that the window's time-outs (20 ms a byte and 20 more) would last longer
    // than the bound with its slack.
    std::vector<uint8_t> buf(kSlack / 20 + 10);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buf.data(), buf.size()), 0u);
    const auto ms = MsSince(start);
    EXPECT_GE(ms, 35);
    EXPECT_LT(ms, 40 + kSlack) << "the window's time-outs of " << 20 * buf.size() + 20 << " ms held";
    ASSERT_TRUE(port.Open(pty.slavePath(), 19200));
    EXPECT_EQ(port.Timeouts().ReadTotalTimeoutConstant, 20u);
    EXPECT_EQ(port.Timeouts().ReadTotalTimeoutMultiplier, 20u);
}

TEST_F(ComPortOnPty, AGapLongerThanTheIntervalEndsTheRead) {
    // 100 bytes allow 2 s in all; the second burst comes well inside that, yet too late. The
    // pause is the gap under test, so it is a sleep.
    std::thread peer([this] {
        pty.send(Hex("3E FA 06 0E 00"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.send(Hex("01 02 03 04 05"));
    });
    uint8_t buf[100];
    const size_t got = port.Read(buf, sizeof buf);
    peer.join();
    EXPECT_EQ(got, 5u);
}

TEST_F(ComPortOnPty, AVanishedDeviceEndsTheReadAtOnce) {
    pty.closeMaster();
    std::vector<uint8_t> buf(1000);  // a total time-out of 20 s
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buf.data(), buf.size()), 0u);
    EXPECT_LT(MsSince(start), kSlack);
}

struct SpeedCase {
    int baud;
    uint32_t expected;
};

class ComPortSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(ComPortSpeed, TheTypedSpeedIsSet) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ComPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), GetParam().baud));
    const uint32_t speed = links::sys::GetLineSpeed(pty.master());
    if (speed == 0) GTEST_SKIP() << "this pty does not report its speed";
    EXPECT_EQ(speed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ComPortSpeed,
                         ::testing::Values(SpeedCase{9600, 9600}, SpeedCase{115200, 115200}, SpeedCase{250000, 250000}));

TEST(ComPortSpeedRefused, AnUnusableSpeedStillLeavesThePortOpen) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ComPort port;
    EXPECT_TRUE(port.Open(pty.slavePath(), 0));
    EXPECT_TRUE(port.IsOpen());
}

TEST(ComPortModemLines, DtrAndRtsAreOff) {
    // A pty has no modem lines; PP_TEST_SERIAL_PORT names a real port to check instead.
    Pty pty;
    const char* real = std::getenv("PP_TEST_SERIAL_PORT");
    const std::string path = real ? real : pty.slavePath();
    ComPort port;
    ASSERT_TRUE(port.Open(path, 19200)) << path;
    const int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) GTEST_SKIP() << "cannot open the port a second time to look at it";
    int lines = 0;
    const int r = ::ioctl(probe, TIOCMGET, &lines);
    ::close(probe);
    if (r != 0) GTEST_SKIP() << "the device has no modem lines";
    EXPECT_EQ(lines & (TIOCM_DTR | TIOCM_RTS), 0);
}

}  // namespace
