// The write sequence on a fake link, where the counter's answers can be anything: what goes on
// the wire is the record read from the counter with the named fields changed, and a write
// without its confirmation is reported as such.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Commands.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace proto;
using testing_support::Bytes;
using testing_support::FakeLink;
using testing_support::MakeFrame;
using testing_support::MakeSettings;
using testing_support::RecordBytes;
using ::testing::HasSubstr;

class FakeConnection : public cli::Connection {
public:
    FakeConnection() : Connection(*InterfaceByKey("rs485-com")) {}
    proto::Link& link() override { return link_; }
    bool changeSpeed(int baud, std::string*) override {
        speeds.push_back(baud);
        return true;
    }
    bool alive() override { return true; }
    std::string describe() const override { return "fake"; }
    void setReadTimeout(std::chrono::milliseconds) override {}
    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<Held>(); }
    FakeLink link_;
    std::vector<int> speeds;
};

DeviceSettings Odd() {
    // Mode 0xE2: indication and three bits this tool has no name for.
    return MakeSettings({.address = 250, .mode = 0xE2, .opaqueFrom = 0xA0, .distance = 98, .opaque2 = 0x77, .baud = 19200});
}

struct WriteRig {
    FakeConnection connection;
    cli::Options options;
    std::ostringstream out, err;
    cli::Session session{options, connection, nullptr, out, err};

    WriteRig() { options.target.iface = InterfaceByKey("rs485-com"); }
    Bytes settingsAnswer(const DeviceSettings& s, uint8_t address = 250) {
        return MakeFrame(Framing::Addressed, StartData, CmdReadSettings, RecordBytes(s), address);
    }
    int write(const std::vector<std::string>& words) {
        cli::Changes changes;
        cli::ParseAssignments(words, &changes);
        return cli::RunWrite(session, changes);
    }
};

TEST(WriteFlow, SendsTheRecordAsReadWithOnlyTheNamedFieldsChangedAndVerifiesAtTheNewAddress) {
    WriteRig rig;
    DeviceSettings expected = Odd();
    expected.Distance = 120;
    expected.Mode = 0xE3;
    expected.Address = 7;
    rig.connection.link_.answers = {rig.settingsAnswer(Odd()), MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250),
                                    rig.settingsAnswer(expected, 7)};

    EXPECT_EQ(rig.write({"distance=120", "combined=on", "address=7"}), cli::ExitDone) << rig.err.str();

    const auto& writes = rig.connection.link_.writes;
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1], MakeFrame(Framing::Addressed, StartRequest, CmdWriteSettings, RecordBytes(expected), 250));
    EXPECT_EQ(writes[2], MakeFrame(Framing::Addressed, StartRequest, CmdReadSettings, {}, 7));
    EXPECT_TRUE(rig.connection.speeds.empty());  // the speed did not change
}

TEST(WriteFlow, AWriteWithoutConfirmationSaysSoAndHowToCheck) {
    WriteRig rig;
    rig.options.target.port = "ttyUSB0";
    rig.connection.link_.answers = {rig.settingsAnswer(Odd())};  // then silence

    EXPECT_EQ(rig.write({"address=7"}), cli::ExitCounter);

    EXPECT_EQ(rig.connection.link_.writes.size(), 2u);  // the read and the write, no read-back
    EXPECT_THAT(rig.err.str(), HasSubstr("no confirmation"));
    EXPECT_THAT(rig.err.str(), HasSubstr("may or may not have taken the new settings"));
    EXPECT_THAT(rig.err.str(), HasSubstr("pp_ctl --iface rs485-com --port ttyUSB0 --address 250 --baud 19200 settings"));
    EXPECT_THAT(rig.err.str(), HasSubstr("pp_ctl --iface rs485-com --port ttyUSB0 --address 7 --baud 19200 settings"));
}

TEST(WriteFlow, AReadBackThatDiffersFails) {
    WriteRig rig;
    DeviceSettings other = Odd();
    other.Distance = 99;  // the counter kept something else
    rig.connection.link_.answers = {rig.settingsAnswer(Odd()), MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250),
                                    rig.settingsAnswer(other)};

    EXPECT_EQ(rig.write({"distance=120"}), cli::ExitCounter);
    EXPECT_THAT(rig.err.str(), HasSubstr("distance: written 120 cm, read back 99 cm"));
}

TEST(WriteFlow, NothingIsWrittenWhenTheSettingsCannotBeRead) {
    WriteRig rig;
    rig.connection.link_.answers = {Bytes{0x3E, 0xFA}};  // a short answer

    EXPECT_EQ(rig.write({"distance=120"}), cli::ExitCounter);
    EXPECT_EQ(rig.connection.link_.writes.size(), 1u);  // the read alone
    EXPECT_THAT(rig.err.str(), HasSubstr("short answer"));
    EXPECT_THAT(rig.err.str(), HasSubstr("nothing was written"));
}

TEST(WriteFlow, ASpeedChangeMovesTheLinkBeforeReadingBack) {
    WriteRig rig;
    DeviceSettings expected = Odd();
    expected.BaudRate = 115200;
    rig.connection.link_.answers = {rig.settingsAnswer(Odd()), MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250),
                                    rig.settingsAnswer(expected)};

    EXPECT_EQ(rig.write({"baud=115200"}), cli::ExitDone) << rig.err.str();
    EXPECT_EQ(rig.connection.speeds, std::vector<int>{115200});
}

}  // namespace
