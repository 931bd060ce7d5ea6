// The write sequence on a fake link, where the counter's answers can be anything: what goes on
// the wire is the record read from the counter with the named fields changed, and a write
// without its confirmation is reported as such.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace proto;
using testing_support::Bytes;
using testing_support::FakeLink;
using testing_support::MakeFrame;
using testing_support::MakeSettings;
using testing_support::RecordBytes;
using ::testing::HasSubstr;
using ::testing::Not;

class FakeConnection : public cli::Connection {
public:
    FakeConnection() : Connection(*links::InterfaceByKey("rs485-com")) {}
    proto::Link& link() override { return link_; }
    bool changeSpeed(int baud, std::string*) override {
        speeds.push_back(baud);
        return true;
    }
    bool alive() override { return present; }
    std::string describe() const override { return "fake"; }
    void setReadTimeout(std::chrono::milliseconds) override {}
    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<Held>(); }
    FakeLink link_;
    std::vector<int> speeds;
    bool present = true;  // false: the port has gone away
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

    WriteRig() { options.target.iface = links::InterfaceByKey("rs485-com"); }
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
    rig.connection.link_.answers = {rig.settingsAnswer(Odd()), Bytes{},  // nothing at 7 yet
                                    MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250), rig.settingsAnswer(expected, 7)};

    EXPECT_EQ(rig.write({"distance=120", "combined=on", "address=7"}), cli::ExitDone) << rig.err.str();

    const auto& writes = rig.connection.link_.writes;
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[1], MakeFrame(Framing::Addressed, StartRequest, CmdReadInfo, {}, 7));
    EXPECT_EQ(writes[2], MakeFrame(Framing::Addressed, StartRequest, CmdWriteSettings, RecordBytes(expected), 250));
    EXPECT_EQ(writes[3], MakeFrame(Framing::Addressed, StartRequest, CmdReadSettings, {}, 7));
    EXPECT_TRUE(rig.connection.speeds.empty());  // the speed did not change
}

TEST(WriteFlow, AWriteWithoutConfirmationSaysSoAndHowToCheck) {
    WriteRig rig;
    rig.options.target.port = "ttyUSB0";
    rig.connection.link_.answers = {rig.settingsAnswer(Odd())};  // then silence

    EXPECT_EQ(rig.write({"address=7"}), cli::ExitCounter);

    // The read, the question at the new address and the write, then read-backs at the new
    // address and at the old; one write only.
    const auto& writes = rig.connection.link_.writes;
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[1], MakeFrame(Framing::Addressed, StartRequest, CmdReadInfo, {}, 7));
    EXPECT_EQ(writes[2][2], CmdWriteSettings);
    EXPECT_EQ(writes[3], MakeFrame(Framing::Addressed, StartRequest, CmdReadSettings, {}, 7));
    EXPECT_EQ(writes.back(), MakeFrame(Framing::Addressed, StartRequest, CmdReadSettings, {}, 250));
    for (size_t i = 3; i < writes.size(); ++i) EXPECT_EQ(writes[i][2], CmdReadSettings);
    EXPECT_THAT(rig.err.str(), HasSubstr("no confirmation"));
    EXPECT_THAT(rig.err.str(), HasSubstr("check the wiring and power"));  // nothing answered anywhere
    EXPECT_THAT(rig.err.str(), HasSubstr("may or may not have taken the new settings"));
    EXPECT_THAT(rig.err.str(), HasSubstr("pp_ctl --iface rs485-com --port ttyUSB0 --address 250 --baud 19200 settings"));
    EXPECT_THAT(rig.err.str(), HasSubstr("pp_ctl --iface rs485-com --port ttyUSB0 --address 7 --baud 19200 settings"));
}

// A write whose confirmation is lost settles itself: the counter is read where the new
// settings put it, then where it was, and the run says which settings hold.
struct SettleCase {
    const char* name;
    bool newHolds;          // the counter took the write and answers at the new address and speed
    bool oldHolds;          // the counter never took it and answers at the old ones
    int code;
    const char* said;       // a piece of the output (standard output or error)
    std::vector<int> speeds;  // the line's speed changes, in order (the first two ask the new place)
    const char* settled;    // the JSON's verdict
};
void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class WriteSettles : public ::testing::TestWithParam<SettleCase> {};

TEST_P(WriteSettles, ByReadingBackAtTheNewPlaceThenTheOld) {
    const SettleCase& c = GetParam();
    WriteRig rig;
    rig.options.json = true;
    DeviceSettings written = Odd();
    written.Address = 7;
    written.BaudRate = 57600;
    auto& answers = rig.connection.link_.answers;
    answers = {rig.settingsAnswer(Odd()), Bytes{}, Bytes{}};  // the read; nothing at 7 yet; no confirmation
    if (c.newHolds) {
        answers.push_back(rig.settingsAnswer(written, 7));
    } else {
        answers.insert(answers.end(), {Bytes{}, Bytes{}, Bytes{}});  // nothing at 7
        if (c.oldHolds) answers.push_back(rig.settingsAnswer(Odd()));
    }

    EXPECT_EQ(rig.write({"address=7", "baud=57600"}), c.code) << rig.out.str() << rig.err.str();

    EXPECT_THAT(rig.out.str() + rig.err.str(), HasSubstr(c.said));
    EXPECT_EQ(rig.connection.speeds, c.speeds);
    const auto j = nlohmann::json::parse(rig.out.str());
    EXPECT_EQ(j["confirmed"], false);
    EXPECT_EQ(j["verified"], c.newHolds);
    EXPECT_EQ(j["settled"], c.settled);
    // One write went out, whatever came back.
    size_t writes = 0;
    for (const Bytes& w : rig.connection.link_.writes) writes += w[2] == CmdWriteSettings;
    EXPECT_EQ(writes, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteSettles,
    ::testing::Values(SettleCase{"TheNewSettingsHold", true, false, cli::ExitDone, "", {57600, 19200, 57600}, "new"},
                      SettleCase{"TheOldSettingsHold", false, true, cli::ExitCounter, "still has its old settings: the write did not take",
                                 {57600, 19200, 57600, 19200}, "old"},
                      SettleCase{"NeitherAnswers", false, false, cli::ExitCounter, "may or may not have taken the new settings",
                                 {57600, 19200, 57600, 19200}, "unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteFlow, ASettledWriteTellsAPersonWhichSettingsHold) {
    WriteRig rig;
    DeviceSettings written = Odd();
    written.Distance = 120;
    rig.connection.link_.answers = {rig.settingsAnswer(Odd()), Bytes{}, rig.settingsAnswer(written)};

    EXPECT_EQ(rig.write({"distance=120"}), cli::ExitDone) << rig.err.str();
    EXPECT_THAT(rig.out.str(), HasSubstr("No confirmation came; reading back to see which settings hold.\n"));
    EXPECT_THAT(rig.out.str(), HasSubstr("the new settings hold; the write took.\n"));
    // The counter answers: the wiring is not in question.
    EXPECT_THAT(rig.err.str(), Not(HasSubstr("check the wiring")));
}

// A port that goes away around the write leaves the outcome open: the run says what may have
// happened and how to look once the port is back.
struct GoneCase {
    const char* name;
    bool confirmed;  // the confirmation came before the port went
    std::vector<const char*> said;
};
void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class WritePortGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(WritePortGone, SaysTheWriteMayHaveTakenAndHowToCheck) {
    const GoneCase& c = GetParam();
    WriteRig rig;
    rig.options.target.port = "ttyUSB0";
    auto& link = rig.connection.link_;
    link.answers = {rig.settingsAnswer(Odd()), Bytes{}};  // the read; nothing at 7
    if (c.confirmed) link.answers.push_back(MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250));
    link.onWrite = [&](const Bytes& w) {
        // Gone once the write is out (no confirmation) or once the read-back is asked.
        if (w[2] == (c.confirmed ? CmdReadSettings : CmdWriteSettings) && link.writes.size() > 2) rig.connection.present = false;
    };

    EXPECT_EQ(rig.write({"address=7"}), cli::ExitPort);
    for (const char* piece : c.said) EXPECT_THAT(rig.err.str(), HasSubstr(piece));
    EXPECT_THAT(rig.err.str(), Not(HasSubstr("check the wiring")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritePortGone,
    ::testing::Values(GoneCase{"BeforeTheConfirmation", false,
                               {"went away", "may or may not have taken the new settings; once the port is back, check with",
                                "pp_ctl --iface rs485-com --port ttyUSB0 --address 250 --baud 19200 settings",
                                "pp_ctl --iface rs485-com --port ttyUSB0 --address 7 --baud 19200 settings"}},
                      GoneCase{"AfterTheConfirmation", true,
                               {"went away", "the counter confirmed the write",
                                "pp_ctl --iface rs485-com --port ttyUSB0 --address 7 --baud 19200 settings"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Values no counter has go back as read when another field is written, and the person is told.
TEST(WriteFlow, ASpeedOrDistanceNoCounterHasIsKeptAndSaid) {
    WriteRig rig;
    DeviceSettings odd = Odd();
    odd.BaudRate = 0;
    odd.Distance = 200;
    DeviceSettings expected = odd;
    expected.Mode |= ModeCombined;
    rig.connection.link_.answers = {rig.settingsAnswer(odd), MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250),
                                    rig.settingsAnswer(expected)};

    EXPECT_EQ(rig.write({"combined=on"}), cli::ExitDone) << rig.err.str();
    EXPECT_EQ(rig.connection.link_.writes[1], MakeFrame(Framing::Addressed, StartRequest, CmdWriteSettings, RecordBytes(expected), 250));
    EXPECT_THAT(rig.err.str(), HasSubstr("the counter's baud is 0, a value no counter has; it is written back as read"));
    EXPECT_THAT(rig.err.str(), HasSubstr("the counter's distance is 200, a value no counter has"));

    // Set, the value is no longer the counter's own: nothing to say.
    WriteRig set;
    DeviceSettings fixed = odd;
    fixed.Distance = 98;
    set.connection.link_.answers = {set.settingsAnswer(odd), MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250),
                                    set.settingsAnswer(fixed)};
    EXPECT_EQ(set.write({"distance=98"}), cli::ExitDone) << set.err.str();
    EXPECT_THAT(set.err.str(), Not(HasSubstr("distance is")));
    EXPECT_THAT(set.err.str(), HasSubstr("baud is 0"));
}

// check compares a counter with the file `settings --json` made of it, whatever values it has;
// write takes only values a counter can have.
TEST(SettingsFile, AsReadTakesTheValuesNoCounterHasForComparing) {
    DeviceSettings odd = Odd();
    odd.BaudRate = 0;
    odd.Distance = 200;
    const std::string file = cli::JsonLine(cli::JsonSettings(odd));

    const cli::Changes asRead = cli::ParseSettingsJson(file, false, true);
    EXPECT_TRUE(cli::CompareSettings(odd, cli::ApplyChanges(odd, asRead)).empty());
    EXPECT_THROW(cli::ParseSettingsJson(file, false), cli::UsageError);
}

TEST(WriteFlow, ADryRunShowsTheChangeAndSendsNoWrite) {
    WriteRig rig;
    rig.options.dryRun = true;
    rig.connection.link_.answers = {rig.settingsAnswer(Odd())};

    EXPECT_EQ(rig.write({"distance=120"}), cli::ExitDone);
    EXPECT_EQ(rig.connection.link_.writes.size(), 1u);  // the read alone
    EXPECT_THAT(rig.out.str(), HasSubstr("Would change the counter at address 250"));
    EXPECT_THAT(rig.out.str(), HasSubstr("  distance: 98 cm -> 120 cm\n"));
    EXPECT_THAT(rig.out.str(), HasSubstr("Dry run: nothing was written.\n"));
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

// A counter moved onto an address another counter answers at could never be told apart from
// it: the new address is asked first, and whatever answers there stops the write.
struct TakenCase {
    const char* name;
    Bytes atNewAddress;  // what the question at the new address brings
    bool force;
    int code;
    const char* said;  // a piece of standard error; "" for none
};
void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class WriteToATakenAddress : public ::testing::TestWithParam<TakenCase> {};

TEST_P(WriteToATakenAddress, IsRefusedUnlessForced) {
    const TakenCase& c = GetParam();
    WriteRig rig;
    rig.options.json = true;
    rig.options.force = c.force;
    DeviceSettings expected = Odd();
    expected.Address = 4;
    auto& answers = rig.connection.link_.answers;
    answers = {rig.settingsAnswer(Odd(), 250)};
    if (!c.force) answers.push_back(c.atNewAddress);
    answers.insert(answers.end(), {MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250), rig.settingsAnswer(expected, 4)});

    EXPECT_EQ(rig.write({"address=4"}), c.code) << rig.err.str();

    size_t writes = 0;
    for (const Bytes& w : rig.connection.link_.writes) writes += w[2] == CmdWriteSettings;
    EXPECT_EQ(writes, c.code == cli::ExitDone ? 1u : 0u);
    if (*c.said) {
        EXPECT_THAT(rig.err.str(), HasSubstr(c.said));
    }
    const auto j = nlohmann::json::parse(rig.out.str());
    EXPECT_EQ(j["written"], c.code == cli::ExitDone);
    EXPECT_EQ(j["verified"], c.code == cli::ExitDone);
    if (c.code != cli::ExitDone) {
        EXPECT_EQ(j["address_taken"]["address"], 4);
    }
}

DeviceInfo InfoOf(uint16_t serial) {
    DeviceInfo info{};
    info.SerialNumber = serial;
    return info;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteToATakenAddress,
    ::testing::Values(
        TakenCase{"ACounterAnswers", MakeFrame(Framing::Addressed, StartData, CmdReadInfo, RecordBytes(InfoOf(1004)), 4), false,
                  cli::ExitCounter, "address 4 is taken: the counter at address 4 (rs485-com, fake) answers there, serial number 1004"},
        // Two counters at once, or a counter that garbles: anything that answers is someone.
        TakenCase{"GarbledBytesAnswer", Bytes{0x3E, 0x04, 0x13}, false, cli::ExitCounter, "address 4 is taken: something answers there"},
        TakenCase{"NothingAnswers", Bytes{}, false, cli::ExitDone, ""},
        TakenCase{"ForcedAsksNothing", Bytes{}, true, cli::ExitDone, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two counters at one address both answer the read-back; the first answer alone matching the
// record proves nothing about which counter took it.
TEST(WriteFlow, AReadBackFollowedByASecondAnswerIsNotVerified) {
    WriteRig rig;
    rig.options.json = true;
    DeviceSettings expected = Odd();
    expected.Distance = 120;
    rig.connection.link_.answers = {rig.settingsAnswer(Odd()), MakeFrame(Framing::Addressed, StartAck, CmdWriteSettings, {}, 250),
                                    rig.settingsAnswer(expected), rig.settingsAnswer(expected)};

    EXPECT_EQ(rig.write({"distance=120"}), cli::ExitCounter);
    EXPECT_THAT(rig.err.str(), HasSubstr("more than one answer came from the counter at address 250"));
    const auto j = nlohmann::json::parse(rig.out.str());
    EXPECT_EQ(j["verified"], false);
    EXPECT_THAT(j["error"].get<std::string>(), HasSubstr("more than one answer came from the counter at address 250"));
}

}  // namespace
