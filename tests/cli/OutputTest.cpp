// What pp_ctl prints of a record, for people and for scripts: readings no counter gives are
// marked implausible and never shown as readings; rows for a spreadsheet quote what needs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cli/Csv.h"
#include "cli/Output.h"
#include "texts/Texts.h"

namespace {

// pp_ctl's own language, as its main chooses it under C.
class InEnglish : public ::testing::Environment {
public:
    void SetUp() override { texts::UseLanguage("en"); }
};
[[maybe_unused]] const auto* const kInEnglish = ::testing::AddGlobalTestEnvironment(new InEnglish);

using ::testing::HasSubstr;
using ::testing::Not;

struct VoltageCase {
    const char* name;
    float volts;
    const char* human;  // the supply voltage row's value
    bool plausible;
};
void PrintTo(const VoltageCase& c, std::ostream* os) { *os << c.name; }

class Voltages : public ::testing::TestWithParam<VoltageCase> {};

TEST_P(Voltages, AnImplausibleOneIsMarkedInWordsAndInJson) {
    const VoltageCase& c = GetParam();
    proto::DeviceInfo info{};
    info.SupplyVoltage = c.volts;

    EXPECT_THAT(cli::HumanInfo(info), HasSubstr(std::string("supply voltage          ") + c.human + "\n"));
    const cli::Json j = cli::JsonInfo(info);
    if (c.plausible) {
        EXPECT_TRUE(j["supply_voltage"].is_number());
        EXPECT_FALSE(j.contains("implausible"));
    } else {
        EXPECT_TRUE(j["supply_voltage"].is_null());
        EXPECT_EQ(j["implausible"], cli::Json::array({"supply_voltage"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Voltages,
    ::testing::Values(VoltageCase{"Usual", 24.04f, "24.0 V", true}, VoltageCase{"None", 0.0f, "0.0 V", true},
                      VoltageCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), "implausible (nan)", false},
                      VoltageCase{"ThirtyNineDigits", 3.0e38f, "implausible (3e+38)", false},
                      VoltageCase{"Negative", -5.0f, "implausible (-5)", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, ASpeedOrDistanceNoCounterHasIsMarkedImplausible) {
    proto::DeviceSettings s{};
    s.Address = 3;
    s.BaudRate = 0;
    s.Distance = 200;
    const std::string human = cli::HumanSettings(s);
    EXPECT_THAT(human, HasSubstr("baud                    0 bit/s  (implausible: no counter speed)\n"));
    EXPECT_THAT(human, HasSubstr("distance                200 cm  (implausible: outside 15..135)\n"));
    EXPECT_EQ(cli::JsonSettings(s)["implausible"], cli::Json::array({"baud", "distance"}));

    s.BaudRate = 57600;
    s.Distance = 98;
    EXPECT_THAT(cli::HumanSettings(s), Not(HasSubstr("implausible")));
    EXPECT_FALSE(cli::JsonSettings(s).contains("implausible"));
}

// Firmware text is the counter's to choose: escape sequences, a bell, line ends and the byte
// the code page has no character for must neither drive a terminal nor read as something else.
TEST(Firmware, NoControlByteReachesAnyOutputRaw) {
    proto::DeviceInfo info{};
    const uint8_t firmware[] = {0x1B, 0x5B, 0x32, 0x4A, 0x07, 0x0D, 0x98, 0x7F, 0xC0};
    std::copy(std::begin(firmware), std::end(firmware), info.Firmware);

    EXPECT_THAT(cli::HumanInfo(info), HasSubstr("firmware                ^[[2J^G^M?^?\xD0\x90\n"));
    const std::string json = cli::JsonLine(cli::JsonInfo(info));
    EXPECT_THAT(json, HasSubstr(R"("firmware":"\u001b[2J\u0007\r?\u007f)" "\xD0\x90\""));
    // What a script reads back is the text itself.
    EXPECT_EQ(cli::Json::parse(json)["firmware"], "\x1B[2J\a\r?\x7F\xD0\x90");
    for (const std::string& out : {cli::HumanInfo(info), json})
        for (char c : out) EXPECT_FALSE((c > 0 && c < 0x20 && c != '\n') || c == 0x7F) << int(c);
}

TEST(Csv, QuotesACellOnlyWhenItMust) {
    EXPECT_EQ(cli::CsvRow({"1", "TRQS-1.07", ""}), "1,TRQS-1.07,\r\n");
    EXPECT_EQ(cli::CsvRow({"a,b", "say \"hi\"", "two\nlines"}), "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n");
}

}  // namespace
