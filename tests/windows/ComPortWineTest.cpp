// The serial port link on Windows against the simulated counter: pp_sim serves it on a
// pseudo-terminal that the wine prefix maps as a COM port (tests/windows/sim-port names it in
// PP_TEST_COM). The port is a real Win32 communication device to the program under test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "links/ComPort.h"
#include "links/windows/Win32.h"
#include "protocol/CounterClient.h"
#include "tests/support/Timing.h"

namespace {

class SimComPort : public ::testing::Test {
protected:
    void SetUp() override {
        const char* com = std::getenv("PP_TEST_COM");
        ASSERT_NE(com, nullptr) << "run through tests/windows/sim-port";
        path = links::sys::CommDevicePath(com);
    }
    std::string path;
};

TEST_F(SimComPort, OpensAtTheSpeedWithTheTimeoutsAndExchanges) {
    links::ComPort port;
    ASSERT_TRUE(port.Open(path, 19200)) << port.lastError().text();
    const links::ComTimeouts& t = port.Timeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, 20u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 20u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 20u);

    proto::CounterClient client(port, proto::Framing::Addressed, 250);
    const auto info = client.readInfo();
    ASSERT_TRUE(info) << proto::FailureName(info.failure);
    const auto settings = client.readSettings();
    ASSERT_TRUE(settings) << proto::FailureName(settings.failure);
    EXPECT_EQ(settings->Address, 250);
}

TEST_F(SimComPort, AMissingAnswerEndsAfterTheTotalTimeout) {
    links::ComPort port;
    ASSERT_TRUE(port.Open(path, 19200)) << port.lastError().text();
    // Nothing was asked, so nothing comes: the read ends on 20 ms per byte plus 20 ms. The
    // lower edge is held exactly, the upper with the shared slack; the figures are measured in
    // bench/wine-timing.
    for (size_t n : {6u, 14u, 23u}) {
        uint8_t buf[32];
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Read(buf, n), 0u);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(ms.count(), static_cast<long long>(20 * n + 20) - 5) << n << " bytes";
        EXPECT_LT(ms.count(), static_cast<long long>(20 * n + 20) + testing_support::kSlack) << n << " bytes";
    }
}

TEST_F(SimComPort, APortHeldByAnotherLinkIsBusy) {
    // Windows keeps a port opened without sharing to its holder; wine does not for a port
    // that is a Unix tty, so this holds on Windows only.
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "wine does not keep serial ports exclusive";
    links::ComPort first, second;
    ASSERT_TRUE(first.Open(path, 19200)) << first.lastError().text();
    EXPECT_FALSE(second.Open(path, 19200));
    EXPECT_EQ(second.lastError().failure, links::SysFailure::Busy) << second.lastError().text();
    first.CloseHandle();
    EXPECT_TRUE(second.Open(path, 19200)) << second.lastError().text();
}

TEST(ComPortWin, APortThatDoesNotExistIsNotFound) {
    links::ComPort port;
    EXPECT_FALSE(port.Open(links::sys::CommDevicePath("COM251"), 19200));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.lastError().failure, links::SysFailure::NotFound) << port.lastError().text();
    EXPECT_EQ(port.lastError().text().rfind("open \\\\.\\COM251: ", 0), 0u) << port.lastError().text();
}

}  // namespace
