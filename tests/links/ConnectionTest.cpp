// The one connection both faces open: the converter's open sequence call by call, what a face
// hears between its steps, why an open failed, and the table choosing the kind by the choice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "links/Connection.h"
#include "tests/support/SimFtdiDriver.h"

namespace {

using links::LinkChoice;
using links::OpenError;
using testing_support::SimFtdiDriver;
using ::testing::ElementsAreArray;

// What the open told, in order.
struct Heard : links::OpenSteps {
    // Each hook appends one entry, so said keeps the steps in the order OpenConnection reported
    // them; identified carries the serial number the converter gave.
    void opened() override { said.push_back("opened"); }
    void identified(const std::string& serial) override { said.push_back("identified " + serial); }
    std::vector<std::string> said;
};

// One parametrised open: iface picks the interface through InterfaceAt, plugged lists the
// descriptions attached to the simulated driver, and calls is the exact driver log expected, each
// entry written as call(arguments)=status.
struct OpenCase {
    const char* name;
    int iface;
    int baud;
    std::vector<std::string> plugged;  // converter descriptions attached
    std::vector<std::string> calls;
};

class ConverterOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ConverterOpen, RunsTheOneSequence) {
    const OpenCase& c = GetParam();
    SimFtdiDriver driver;
    // Each converter gets SN plus the first three characters of its description as its serial, so
    // Kelvarion becomes SNKel, which the identified step must report for the last one plugged.
    for (const std::string& d : c.plugged) driver.plug(d, "SN" + d.substr(0, 3));
    links::LinkPlaces places{driver};
    // The choice holds the interface, a port name and the speed; a converter open is given no port
    // name.
    const LinkChoice choice{links::InterfaceAt(c.iface), {}, c.baud};
    std::unique_ptr<links::Connection> connection;
    Heard heard;
    OpenError error;
    ASSERT_TRUE(links::OpenConnection(&connection, choice, places, &error, &heard));
    // ElementsAreArray compares the whole log in order, so an extra, missing or reordered driver
    // call fails the case.
    EXPECT_THAT(driver.calls(), ElementsAreArray(c.calls));
    EXPECT_EQ(heard.said, (std::vector<std::string>{"opened", "identified SN" + c.plugged.back().substr(0, 3)}));
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(connection->describe().device, c.plugged.back());
}

// The lambda names each instance after OpenCase::name, such as
// Interfaces/ConverterOpen.RunsTheOneSequence/Usb.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, ConverterOpen,
    ::testing::Values(
        // USB: no speed and no data format, whatever speed is given.
        OpenCase{"Usb", 0, 57600, {"Kelvarion"},
                 {"OpenByDescription(Kelvarion)=0", "GetDeviceInfo=0", "SetTimeouts(500,0)=0"}},
        // The adapter: the second description only when the first fails; speed, then 8N1.
        OpenCase{"AdapterSecondDescription", 1, 115200, {"FT232R USB UART"},
                 {"OpenByDescription(RS485)=2", "OpenByDescription(FT232R USB UART)=0", "GetDeviceInfo=0",
                  "SetTimeouts(500,0)=0", "SetBaudRate(115200)=0", "SetDataCharacteristics(8,0,0)=0"}},
        // No speed chosen: the data format all the same.
        OpenCase{"AdapterNoSpeed", 1, 0, {"RS485"},
                 {"OpenByDescription(RS485)=0", "GetDeviceInfo=0", "SetTimeouts(500,0)=0",
                  "SetDataCharacteristics(8,0,0)=0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same places, error and Heard are reused across two attempts, so each expectation reflects
// the latest attempt.
TEST(ConverterOpenFailure, SaysHowFarItGot) {
    SimFtdiDriver driver;
    links::LinkPlaces places{driver};
    std::unique_ptr<links::Connection> c;
    OpenError error;
    Heard heard;
    // Nothing attached: not opened, nothing heard, every description tried.
    EXPECT_FALSE(links::OpenConnection(&c, {links::InterfaceAt(1), {}, 19200}, places, &error, &heard));
    EXPECT_EQ(error.stage, OpenError::Stage::Converter);
    EXPECT_TRUE(heard.said.empty());
    EXPECT_EQ(driver.descriptionsTried(), (std::vector<std::string>{"RS485", "FT232R USB UART"}));

    // Opened but failing its liveness test: opened was heard, and nothing was set.
    driver.plug("RS485", "AD1");
    // GetDeviceInfo now fails, and clearCalls drops the first attempt's log before the second
    // attempt runs.
    driver.failCall("GetDeviceInfo");
    driver.clearCalls();
    EXPECT_FALSE(links::OpenConnection(&c, {links::InterfaceAt(1), {}, 19200}, places, &error, &heard));
    // The device named is the description that opened, and the called checks below show no setting
    // was tried after the failed liveness test.
    EXPECT_EQ(error.stage, OpenError::Stage::ConverterGone);
    EXPECT_EQ(error.device, "RS485");
    EXPECT_THAT(heard.said, ElementsAreArray({"opened"}));
    EXPECT_FALSE(driver.called("SetTimeouts"));
    EXPECT_FALSE(driver.called("SetBaudRate"));
}

TEST(ConverterReopen, ReleasesTheHandleOfAVanishedConverter) {
    SimFtdiDriver driver;
    // The id returned by plug is what unplug, replug and openHandles take.
    const int id = driver.plug("Kelvarion", "KV1");
    links::LinkPlaces places{driver};
    std::unique_ptr<links::Connection> c;
    ASSERT_TRUE(links::OpenConnection(&c, {links::InterfaceAt(0), {}, 0}, places, nullptr));
    links::Connection* first = c.get();
    driver.unplug(id);
    EXPECT_FALSE(c->alive());
    driver.replug(id);
    // Reopening with the same kind keeps the same Connection object; an openHandles count of 1
    // shows the handle of the vanished converter was released, not left beside the new one.
    ASSERT_TRUE(links::OpenConnection(&c, {links::InterfaceAt(0), {}, 0}, places, nullptr));
    EXPECT_EQ(c.get(), first) << "the same kind keeps its connection";
    EXPECT_EQ(driver.openHandles(id), 1);
    EXPECT_TRUE(c->alive());
}

// A pty's slave as a port: the serial kind, chosen by the interface, replacing a converter.
TEST(PortOpen, TheKindFollowsTheChoice) {
    // posix_openpt, grantpt and unlockpt must run in this order before ptsname gives a slave path
    // that can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    SimFtdiDriver driver;
    links::LinkPlaces places{driver};
    // MakeConnection only builds the converter kind for interface 0, unopened; the OpenConnection
    // below with interface 2 puts a serial-port connection in the same pointer.
    std::unique_ptr<links::Connection> c = links::MakeConnection({links::InterfaceAt(0), {}, 0}, places);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->kind().name, "converter");
    Heard heard;
    ASSERT_TRUE(links::OpenConnection(&c, {links::InterfaceAt(2), slave, 19200}, places, nullptr, &heard));
    EXPECT_STREQ(c->kind().name, "serial port");
    EXPECT_THAT(heard.said, ElementsAreArray({"opened"}));
    EXPECT_EQ(c->describe().device, slave);
    EXPECT_EQ(c->describe().baud, 19200);
    EXPECT_TRUE(c->alive());
    EXPECT_TRUE(driver.calls().empty()) << "a port asks no converter driver";
    EXPECT_TRUE(c->close());
    EXPECT_FALSE(c->isOpen());
    ::close(master);
}

// Both roots point nowhere, so the bare name ttyX becomes /nonexistent/ttyX and opening it fails
// with NotFound.
TEST(PortOpen, FailuresSayWhichPortAndWhy) {
    SimFtdiDriver driver;
    links::LinkPlaces places{driver, links::PortSources{"/nonexistent", "/nonexistent", ""}};
    std::unique_ptr<links::Connection> c;
    OpenError error;
    EXPECT_FALSE(links::OpenConnection(&c, {links::InterfaceAt(2), "ttyX", 19200}, places, &error));
    EXPECT_EQ(error.stage, OpenError::Stage::Port);
    EXPECT_EQ(error.device, "/nonexistent/ttyX");
    EXPECT_EQ(error.error.failure, links::SysFailure::NotFound) << error.error.text();

    // A 5000-character name fails earlier, at the PortName stage, yet a serial-port connection is
    // still left in c, closed.
    EXPECT_FALSE(links::OpenConnection(&c, {links::InterfaceAt(2), std::string(5000, 'x'), 19200}, places, &error));
    EXPECT_EQ(error.stage, OpenError::Stage::PortName);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isOpen());

    // A null interface in the choice makes the open fail.
    EXPECT_FALSE(links::OpenConnection(&c, {nullptr, "ttyX", 19200}, places, &error)) << "no interface chosen";
}

}  // namespace
