// The Linux FTDI backend against a fake sysfs tree whose device nodes lead to pty slaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "links/FtdiLink.h"
#include "links/SerialFtdiDriver.h"
#include "links/posix/LineSpeed.h"
#include "tests/links/LinkTestSupport.h"

namespace {

using namespace linktest;
using namespace links;

class FtdiLinux : public ::testing::Test {
protected:
    // A converter with this product string on ttyUSB<i>, its node leading to a fresh pty.
    Pty& addConverter(const std::string& product, const std::string& serial = "FT0001") {
        const int i = static_cast<int>(ptys.size());
        ptys.push_back(std::make_unique<Pty>());
        Pty& p = *ptys.back();
        EXPECT_TRUE(p.ok());
        tree.addUsbSerial("ttyUSB" + std::to_string(i), product, serial, p.slavePath());
        return p;
    }
    // Until n received bytes wait at the open converter: what the far end of a pty writes
    // reaches the count in the kernel's own time.
    bool queued(uint32_t n) {
        return WaitUntil([&] {
            uint32_t waiting = 0;
            return driver.GetQueueStatus(link.FtdiHandle(), &waiting) == FT_OK && waiting >= n;
        });
    }
    // Opens the converter as the window does for the USB-RS485 adapter.
    bool openAdapter(FtdiLink& link) { return link.Open("RS485") || link.Open("FT232R USB UART"); }

    TempDir tmp;
    FakeSysfs tree{tmp.path()};
    std::vector<std::unique_ptr<Pty>> ptys;
    SerialFtdiDriver driver{PortSources{tree.sys().string(), tree.dev().string(), {}}};
    FtdiLink link{driver};
};

struct OrderCase {
    std::vector<std::string> products;  // on ttyUSB0, ttyUSB1, …
    int opened;                         // which one the adapter interface opens, -1 none
};

class FtdiDescriptionOrder : public FtdiLinux, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(FtdiDescriptionOrder, TheAdapterOpensTheFirstDescriptionThatMatches) {
    for (const std::string& product : GetParam().products) addConverter(product);
    const int want = GetParam().opened;
    ASSERT_EQ(openAdapter(link), want >= 0);
    if (want < 0) return;
    // The one opened is the one that receives what we send.
    const uint8_t probe[] = {0x31, 0x06, 0x05, 0x00, 0xE9};
    link.Write(probe, sizeof probe);
    for (size_t i = 0; i < ptys.size(); ++i)
        EXPECT_EQ(ptys[i]->receive(5, static_cast<int>(i) == want ? 500 : 50).size(), static_cast<int>(i) == want ? 5u : 0u) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtdiDescriptionOrder,
    ::testing::Values(OrderCase{{"FT232R USB UART", "RS485"}, 1}, OrderCase{{"RS485", "FT232R USB UART"}, 0},
                      OrderCase{{"Kelvarion", "FT232R USB UART"}, 1}, OrderCase{{"Kelvarion"}, -1},
                      OrderCase{{"RS485 ", "rs485", "RS4850"}, -1},  // byte for byte
                      OrderCase{{}, -1}));

TEST_F(FtdiLinux, AConverterInUseCannotBeOpenedTwice) {
    addConverter("Kelvarion");
    FT_HANDLE a = 0, b = 0;
    ASSERT_EQ(driver.OpenByDescription("Kelvarion", &a), FT_OK);
    EXPECT_NE(a, 0u);
    EXPECT_NE(driver.OpenByDescription("Kelvarion", &b), FT_OK);
    EXPECT_EQ(driver.Close(a), FT_OK);
    ASSERT_EQ(driver.OpenByDescription("Kelvarion", &b), FT_OK);
    EXPECT_NE(b, a) << "a closed handle is never handed out again";
    EXPECT_NE(driver.Close(a), FT_OK);
    EXPECT_NE(driver.Close(0), FT_OK);
    EXPECT_NE(driver.Close(12345), FT_OK);
}

TEST_F(FtdiLinux, DeviceInfoGivesTheSerialNumberCutToItsBuffer) {
    addConverter("Kelvarion", "A1B2C3D4E5F6G7H8I9");
    FT_HANDLE h = 0;
    ASSERT_EQ(driver.OpenByDescription("Kelvarion", &h), FT_OK);
    char serial[kSerialNumberSize];
    char description[kDescriptionSize];
    ASSERT_EQ(driver.GetDeviceInfo(h, serial, description), FT_OK);
    EXPECT_STREQ(serial, "A1B2C3D4E5F6G7H");
    EXPECT_STREQ(description, "Kelvarion");
}

// Closed: by us. HungUp: unplugged and back under the same name while our descriptor was open.
enum class Removal { SysfsEntry, DeviceNode, Closed, HungUp };

class FtdiLiveness : public FtdiLinux, public ::testing::WithParamInterface<Removal> {};

TEST_P(FtdiLiveness, TheLivenessTestFailsOnceTheConverterIsGone) {
    addConverter("RS485", "FT777");
    ASSERT_TRUE(openAdapter(link));
    std::string serial;
    ASSERT_TRUE(link.DeviceInfo(&serial));
    EXPECT_EQ(serial, "FT777");
    switch (GetParam()) {
    case Removal::SysfsEntry: fs::remove_all(tree.classEntry("ttyUSB0")); break;
    case Removal::DeviceNode: fs::remove(tree.dev() / "ttyUSB0"); break;
    case Removal::Closed: ASSERT_TRUE(link.Close()); break;
    case Removal::HungUp: ptys.back()->closeMaster(); break;
    }
    EXPECT_FALSE(link.DeviceInfo(&serial));
}

INSTANTIATE_TEST_SUITE_P(Ways, FtdiLiveness, ::testing::Values(Removal::SysfsEntry, Removal::DeviceNode, Removal::Closed,
                                                                Removal::HungUp));

TEST_F(FtdiLinux, AReadWithNoAnswerEndsAfterTheDefaultTimeoutWithNothing) {
    addConverter("Kelvarion");
    ASSERT_TRUE(link.Open("Kelvarion"));
    uint8_t buf[13];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.Read(buf, sizeof buf), 0u);  // no SetTimeouts yet: still bounded, 500 ms
    const auto ms = MsSince(start);
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 500 + kSlack);
}

TEST_F(FtdiLinux, TheLineIsRawAndAReadEndsWhenAllBytesAreThere) {
    Pty& pty = addConverter("Kelvarion");
    ASSERT_TRUE(link.Open("Kelvarion"));
    link.SetTimeouts(static_cast<uint32_t>(2 * kSlack), 0);  // longer than the bound below
    // CR and LF must pass as they are in both directions: they occur in frames as data.
    const Bytes out = Hex("31 0D 0A 0D 00");
    link.Write(out.data(), out.size());
    EXPECT_EQ(pty.receive(out.size() + 2, 300), out);

    const Bytes answer = Hex("3E 06 0D 00 0D 0A 03 00 00 00 0D 0A 99");
    pty.send(answer);
    uint8_t buf[13] = {};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(link.Read(buf, sizeof buf), 13u);
    EXPECT_LT(MsSince(start), kSlack) << "a complete answer must not wait for the time-out";
    EXPECT_EQ(Bytes(buf, buf + 13), answer);
}

TEST_F(FtdiLinux, SpeedAndDataFormatReachTheTty) {
    Pty& pty = addConverter("RS485");
    ASSERT_TRUE(openAdapter(link));
    for (uint32_t baud : {19200u, 57600u, 115200u}) {
        link.SetBaudRate(baud);
        const uint32_t seen = sys::GetLineSpeed(pty.master());
        if (seen == 0) GTEST_SKIP() << "this pty does not report its speed";
        EXPECT_EQ(seen, baud);
    }
    ASSERT_EQ(driver.SetDataCharacteristics(link.FtdiHandle(), 7, 2, 2), FT_OK);
    link.SetDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.master(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(driver.SetDataCharacteristics(link.FtdiHandle(), 9, 0, 0), FT_OK);
}

TEST_F(FtdiLinux, DiscardInputReadsAwayWhatWaitsAndNothingMore) {
    Pty& pty = addConverter("Kelvarion");
    ASSERT_TRUE(link.Open("Kelvarion"));
    link.SetTimeouts(100, 0);
    EXPECT_TRUE(link.DiscardInput().empty());
    pty.send(Hex("3E 06 0D 00 FF"));
    ASSERT_TRUE(queued(5));
    EXPECT_EQ(link.DiscardInput(), Hex("3E 06 0D 00 FF"));
    pty.send(Hex("41"));
    uint8_t buf[2] = {};
    EXPECT_EQ(link.Read(buf, sizeof buf), 1u);
    EXPECT_EQ(buf[0], 0x41);
}

struct PurgeCase {
    uint32_t mask;
    size_t left;  // of 4 bytes waiting to be read
};

class FtdiPurge : public FtdiLinux, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(FtdiPurge, OnlyAReceivePurgeDropsWaitingBytes) {
    Pty& pty = addConverter("Kelvarion");
    ASSERT_TRUE(link.Open("Kelvarion"));
    link.SetTimeouts(100, 0);
    pty.send(Hex("01 02 03 04"));
    ASSERT_TRUE(queued(4));
    ASSERT_EQ(driver.Purge(link.FtdiHandle(), GetParam().mask), FT_OK);
    uint8_t buf[4];
    EXPECT_EQ(link.Read(buf, sizeof buf), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Masks, FtdiPurge,
                         ::testing::Values(PurgeCase{FT_PURGE_TX, 4}, PurgeCase{FT_PURGE_RX, 0},
                                           PurgeCase{FT_PURGE_RX | FT_PURGE_TX, 0}));

TEST_F(FtdiLinux, AVanishedConverterEndsTheReadAtOnceAndFails) {
    Pty& pty = addConverter("Kelvarion");
    ASSERT_TRUE(link.Open("Kelvarion"));
    const FT_HANDLE h = link.FtdiHandle();
    link.SetTimeouts(10000, 0);
    // The bytes are read before the hang-up, which would discard them in the kernel. Nothing at
    // the far end of a pty shows that the near end has read, so the peer pauses, generously.
    static constexpr int kPauseMs = 500;
    std::thread peer([&pty] {
        pty.send(Hex("3E 06 0D"));
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        pty.closeMaster();
    });
    uint8_t buf[13];
    uint32_t got = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(driver.Read(h, buf, sizeof buf, &got), FT_OK);
    EXPECT_LT(MsSince(start), kPauseMs + kSlack) << "must not sit out the 10 s time-out";
    peer.join();
    EXPECT_EQ(got, 3u);
    // Through the link a failed read counts as nothing.
    EXPECT_EQ(link.Read(buf, sizeof buf), 0u);
}

TEST_F(FtdiLinux, CallsOnAHandleThatIsNotOpenFail) {
    uint8_t buf[4] = {};
    uint32_t n = 7;
    EXPECT_NE(driver.Read(42, buf, 4, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(driver.Write(42, buf, 4, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(driver.GetDeviceInfo(42, nullptr, nullptr), FT_OK);
    EXPECT_NE(driver.SetBaudRate(42, 19200), FT_OK);
    EXPECT_NE(driver.Purge(42, FT_PURGE_TX), FT_OK);
}

}  // namespace
