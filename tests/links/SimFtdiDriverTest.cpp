// Virtual FTDI converters: plugging, the open order, the liveness test, the line speed and the
// record of calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "links/FtdiLink.h"
#include "tests/support/SimFtdiDriver.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace simtest;
using links::FT_OK;
using proto::Framing;
using sim::SimCounter;
using testing_support::SimFtdiDriver;
using ::testing::ElementsAre;

// Two counters: one framed Direct, as behind its own USB converter, and one framed Addressed, as
// behind an RS485 adapter. changes counts the driver's device-change notices.
class SimFtdi : public ::testing::Test {
protected:
    SimCounter usbCounter{Framing::Direct};
    SimCounter rsCounter{Framing::Addressed};
    SimFtdiDriver driver;
    links::FtdiLink link{driver};
    int changes = 0;
    // The callback is set before any plug, so the count starts at zero and each plug or unplug
    // adds one.
    void SetUp() override { driver.onDeviceChange = [this] { ++changes; }; }

    // Read's count trims the buffer, so an empty result means no answer came.
    Bytes exchange(const Bytes& request, size_t n) {
        link.Write(request.data(), request.size());
        Bytes buf(n);
        buf.resize(link.Read(buf.data(), n));
        return buf;
    }
};

TEST_F(SimFtdi, PluggingAndUnpluggingAreNoticedAndEndTheLivenessTest) {
    const int id = driver.plug("Kelvarion", "KV0042", usbCounter);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(link.Open("Kelvarion"));
    std::string serial;
    ASSERT_TRUE(link.DeviceInfo(&serial));
    EXPECT_EQ(serial, "KV0042");

    // Unplugging ends the liveness test: DeviceInfo fails, a read gives nothing, and the
    // description no longer opens until the converter is plugged in again.
    driver.unplug(id);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(link.DeviceInfo());
    uint8_t buf[13];
    EXPECT_EQ(link.Read(buf, sizeof buf), 0u);
    EXPECT_FALSE(link.Open("Kelvarion")) << "an unplugged converter cannot be opened";

    driver.plug("Kelvarion", "KV0042", usbCounter);
    EXPECT_TRUE(link.Open("Kelvarion"));
    EXPECT_TRUE(link.DeviceInfo());
}

TEST_F(SimFtdi, TheAdapterInterfaceOpensRs485BeforeTheGenericConverter) {
    const int generic = driver.plug("FT232R USB UART", "A", rsCounter);
    const int rs485 = driver.plug("RS485", "B", rsCounter);
    // The || runs the generic open only if the RS485 one fails, so here only "RS485" is tried.
    ASSERT_TRUE(link.Open("RS485") || link.Open("FT232R USB UART"));
    EXPECT_EQ(driver.openHandles(rs485), 1);
    EXPECT_EQ(driver.openHandles(generic), 0);
    EXPECT_THAT(driver.descriptionsTried(), ElementsAre("RS485"));

    links::FtdiLink second(driver);
    // The RS485 converter is held by the first link, so this open falls through to the generic
    // one. The record of descriptions tried spans both links.
    EXPECT_TRUE(second.Open("RS485") || second.Open("FT232R USB UART")) << "the RS485 one is taken";
    EXPECT_EQ(driver.openHandles(generic), 1);
    EXPECT_THAT(driver.descriptionsTried(), ElementsAre("RS485", "RS485", "FT232R USB UART"));
}

TEST_F(SimFtdi, CallsAreRecordedInOrder) {
    driver.plug("RS485", "B", rsCounter);
    ASSERT_TRUE(link.Open("RS485"));
    link.DeviceInfo();
    link.SetTimeouts(500, 0);
    link.SetBaudRate(19200);
    link.SetDataCharacteristics(8, 0, 0);
    link.PurgeTx();
    EXPECT_TRUE(link.Close());
    // Each recorded call ends with its status. A second Close on a closed handle gives 1, not
    // FT_OK.
    EXPECT_FALSE(link.Close());
    EXPECT_THAT(driver.calls(), ElementsAre("OpenByDescription(RS485)=0", "GetDeviceInfo=0", "SetTimeouts(500,0)=0",
                                            "SetBaudRate(19200)=0", "SetDataCharacteristics(8,0,0)=0", "Purge(2)=0",
                                            "Close=0", "Close=1"));
}

TEST_F(SimFtdi, AReadWithoutAnAnswerReturnsAtOnceButCountsTheWait) {
    driver.plug("Kelvarion", "A", usbCounter);
    ASSERT_TRUE(link.Open("Kelvarion"));
    // The counter skips one answer, so the read comes back empty at once. The driver still counts
    // one timed-out read and 500 ms of simulated wait, and the next exchange is answered with the
    // count still at 1.
    usbCounter.silence(1);
    EXPECT_THAT(exchange(Hex("31 53 05 00 A7"), 22), ::testing::IsEmpty());
    EXPECT_EQ(driver.readsTimedOut(), 1u);
    EXPECT_EQ(driver.simulatedWaitMs(), 500u);
    EXPECT_EQ(exchange(Hex("31 53 05 00 A7"), 22).size(), 22u);
    EXPECT_EQ(driver.readsTimedOut(), 1u);
}

TEST_F(SimFtdi, AnAdapterCarriesBytesOnlyAtTheCountersSpeed) {
    const Bytes poll = Hex("31 FA 53 06 00 16");
    const int id = driver.plug("RS485", "B", rsCounter);
    ASSERT_TRUE(link.Open("RS485"));
    // The adapter starts at 9600 while the counter listens at 19200, so nothing is answered until
    // the speeds match.
    EXPECT_EQ(driver.baudRate(id), 9600u);
    EXPECT_TRUE(exchange(poll, 23).empty()) << "9600 against the counter's 19200";
    link.SetBaudRate(19200);
    EXPECT_EQ(exchange(poll, 23).size(), 23u);

    // A write that changes the speed is still confirmed at the old one...
    proto::DeviceSettings next = rsCounter.settings();
    next.BaudRate = 57600;
    // The counter confirms the settings write at the speed it had and then changes over. The poll
    // that follows goes unanswered until the link also moves to 57600.
    EXPECT_EQ(exchange(Write(Framing::Addressed, next), 6), MakeFrame(Framing::Addressed, 'A', 1));
    // ...and from then on only the new speed reaches it.
    EXPECT_TRUE(exchange(poll, 23).empty());
    link.SetBaudRate(57600);
    EXPECT_EQ(exchange(poll, 23).size(), 23u);
}

TEST_F(SimFtdi, TheCountersOwnUsbConverterIgnoresTheSpeed) {
    driver.plug("Kelvarion", "A", usbCounter);
    ASSERT_TRUE(link.Open("Kelvarion"));
    // The Direct-framed counter answers even at 1200 baud, because its simulated USB converter
    // does not compare speeds.
    link.SetBaudRate(1200);
    EXPECT_EQ(exchange(Hex("31 53 05 00 A7"), 22).size(), 22u);
}

}  // namespace
