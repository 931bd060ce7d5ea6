// The fleet file as pp_ctl reads it, and the options a fleet takes: every row is checked, with
// its line, before any door is reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Csv.h"
#include "cli/FleetFile.h"
#include "cli/Options.h"
#include "links/ComPort.h"
#include "texts/Texts.h"

namespace {

using ::testing::HasSubstr;

// One ReadCsv case: the text, and either the rows expected with the line each starts on, or the
// kind of failure and the line it is reported at.
struct CsvCase {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> rows;  // empty with a failure
    std::vector<size_t> lines;                   // where each row starts
    // Defaults to None, so a case that must parse can leave out the last two fields.
    cli::CsvError::What failure = cli::CsvError::What::None;
    size_t failureLine = 0;
};
// Lets gtest show a failing case by its name rather than by its fields.
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class CsvReading : public ::testing::TestWithParam<CsvCase> {};

// On an expected failure, ReadCsv must give no rows and fill in the error's kind and line.
// Otherwise each row is compared by its cells and by the line it starts on.
TEST_P(CsvReading, CellsQuotesAndLines) {
    const CsvCase& c = GetParam();
    cli::CsvError error;
    const auto rows = cli::ReadCsv(c.text, &error);
    if (c.failure != cli::CsvError::What::None) {
        ASSERT_FALSE(rows);
        EXPECT_EQ(error.what, c.failure);
        EXPECT_EQ(error.line, c.failureLine);
        return;
    }
    ASSERT_TRUE(rows);
    // This assert stops the test on a size mismatch, so c.rows[i] and c.lines[i] below stay in
    // range. Each case must list one start line per row.
    ASSERT_EQ(rows->size(), c.rows.size());
    for (size_t i = 0; i < rows->size(); ++i) {
        EXPECT_EQ((*rows)[i].cells, c.rows[i]) << "row " << i;
        EXPECT_EQ((*rows)[i].line, c.lines[i]) << "row " << i;
    }
}

using What = cli::CsvError::What;
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvReading,
    ::testing::Values(
        CsvCase{"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        CsvCase{"crlf_and_no_last_break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        CsvCase{"blank_lines_skipped", "a\n\n\r\nb\n", {{"a"}, {"b"}}, {1, 4}},
        CsvCase{"byte_order_mark", "\xEF\xBB\xBF" "a,b\n", {{"a", "b"}}, {1}},
        CsvCase{"empty_cells", ",x,\n", {{"", "x", ""}}, {1}},
        CsvCase{"quoted_comma_and_doubled_quote", "\"Bus, 7\",\"say \"\"hi\"\"\"\n", {{"Bus, 7", "say \"hi\""}}, {1}},
        CsvCase{"quoted_line_break_counts_lines", "\"two\nlines\",x\ny,z\n", {{"two\nlines", "x"}, {"y", "z"}}, {1, 3}},
        CsvCase{"quoted_empty_is_a_row", "\"\"\n", {{""}}, {1}},
        CsvCase{"unclosed_quote", "a\n\"open,b\nc\n", {}, {}, What::QuoteNotClosed, 2},
        CsvCase{"quote_inside_plain_cell", "a\nab\"c,d\n", {}, {}, What::StrayQuote, 2},
        CsvCase{"text_after_closing_quote", "a\nb\n\"x\"y\n", {}, {}, What::StrayQuote, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// CsvRow's output must read back to the same cells, including a comma, a doubled quote, a quoted
// CRLF and an empty last cell. The second row shows that the first row ends where it should.
TEST(CsvReading, WhatIsWrittenReadsBack) {
    const std::vector<std::string> cells = {"plain", "a,b", "q\"uote", "line\r\nbreak", ""};
    // A null error pointer is passed because this input must parse.
    const auto rows = cli::ReadCsv(cli::CsvRow(cells) + cli::CsvRow({"x"}), nullptr);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].cells, cells);
}

// One ParseFleet case: a text and a piece of the expected message, or an empty piece for a good
// file.
struct FleetCase {
    const char* name;
    std::string text;
    std::string error;  // a piece of the message; empty: the file is good
};
void PrintTo(const FleetCase& c, std::ostream* os) { *os << c.name; }

class FleetFiles : public ::testing::TestWithParam<FleetCase> {};

// English is set so the expected message pieces match. A good file must parse without throwing,
// and a bad one must throw a UsageError whose message contains the piece.
TEST_P(FleetFiles, ABadRowIsNamedByItsLine) {
    const texts::LanguageScope english("en");
    const FleetCase& c = GetParam();
    if (c.error.empty()) {
        EXPECT_NO_THROW(cli::ParseFleet(c.text));
        return;
    }
    try {
        cli::ParseFleet(c.text);
        // This is reached only when ParseFleet accepted a file it should have refused. Any other
        // exception type leaves the test and fails it.
        ADD_FAILURE() << "taken";
    } catch (const cli::UsageError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
}

const std::string kHeader = "vehicle,door,port,address\n";

INSTANTIATE_TEST_SUITE_P(
    Fleet, FleetFiles,
    ::testing::Values(
        FleetCase{"header_plain", kHeader + "1,1,pts/3,1\n", ""},
        FleetCase{"header_any_order_case_and_spaces", " Address , PORT,door,vehicle,Baud,iface\n1,pts/3,2,7,57600,rs485-com\n", ""},
        FleetCase{"header_with_converter", "vehicle,door,port,address,iface,baud\n1,1,,4,rs485-mv,115200\n2,1,,,usb,\n", ""},
        FleetCase{"remote_port", kHeader + "1,1,tcp://10.0.0.7:4001,1\n", ""},
        FleetCase{"empty_address_is_the_default", kHeader + "1,1,pts/3,\n", ""},
        FleetCase{"empty_file", "", "the file is empty"},
        FleetCase{"header_only", kHeader, "line 1: no door under the header"},
        FleetCase{"column_missing", "vehicle,door,port\n1,1,pts/3\n", "line 1: the header has no column address"},
        FleetCase{"column_unknown", "vehicle,door,port,address,buad\n1,1,pts/3,1,19200\n", "line 1: the header's column 'buad'"},
        FleetCase{"column_twice", "vehicle,door,port,address,Port\n1,1,a,1,b\n", "line 1: the header names the column port twice"},
        FleetCase{"too_few_cells", kHeader + "1,1,pts/3,1\n2,1,pts/4\n", "line 3: 3 cells where the header has 4"},
        FleetCase{"too_many_cells", kHeader + "1,1,pts/3,1,x\n", "line 2: 5 cells where the header has 4"},
        FleetCase{"address_out_of_range", kHeader + "1,1,pts/3,256\n", "line 2: address '256' is not 0..255"},
        FleetCase{"address_not_a_number", kHeader + "1,1,pts/3,-1\n", "line 2: address '-1'"},
        FleetCase{"address_on_usb", "vehicle,door,port,address,iface\n1,1,,3,usb\n", "line 2: an address on the usb interface"},
        FleetCase{"port_missing", kHeader + "1,1,,1\n", "line 2: no port; rs485-com needs one"},
        FleetCase{"port_on_converter", "vehicle,door,port,address,iface\n1,1,pts/3,1,rs485-mv\n", "line 2: a port on the rs485-mv"},
        FleetCase{"iface_unknown", "vehicle,door,port,address,iface\n1,1,pts/3,1,rs232\n", "line 2: iface 'rs232'"},
        FleetCase{"baud_not_a_number", "vehicle,door,port,address,baud\n1,1,pts/3,1,fast\n", "line 2: baud 'fast' is not a speed"},
        FleetCase{"baud_converter_unknown", "vehicle,door,port,address,iface,baud\n1,1,,1,rs485-mv,12345\n", "line 2: baud '12345' is not one of"},
        FleetCase{"baud_on_usb", "vehicle,door,port,address,iface,baud\n1,1,,,usb,19200\n", "line 2: a speed on the usb interface"},
        FleetCase{"line_counts_quoted_breaks", kHeader + "\"Bus\n7\",1,pts/3,1\n2,1,pts/3,x\n", "line 4: address 'x'"},
        FleetCase{"quote_open", kHeader + "\"Bus 7,1,pts/3,1\n", "line 2: a quoted cell is not closed"},
        FleetCase{"stray_quote", kHeader + "Bus \"7\",1,pts/3,1\n", "line 2: a quote in a cell"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row becomes a door with its vehicle, its line and a target. Doors whose ports name the same
// device map to one BusKey, so they share one line.
TEST(FleetFiles, RowsBecomeTargetsAndDoorsOfOnePortShareALine) {
    // The second row names the first row's port by its whole path, as this system writes it.
    const auto doors = cli::ParseFleet(
        "vehicle,door,port,address,baud\n"
        "\"Bus, 7\",front,pts/3,1,\n"
        "Bus 7,rear," + links::ComPortPath("pts/3") + ",2,57600\n"
        "Bus 8,front,tcp://127.0.0.1:4001,250,\n");
    ASSERT_EQ(doors.size(), 3u);
    EXPECT_EQ(doors[0].vehicle, "Bus, 7");
    EXPECT_EQ(doors[0].line, 2u);
    // There is no iface column, so the door gets the interface whose key is rs485-com.
    EXPECT_EQ(doors[0].target.iface->key, "rs485-com");
    EXPECT_EQ(doors[0].target.addresses, std::vector<uint8_t>{1});
    // An empty baud cell falls back to proto::DefaultSpeed and is recorded as not given, unlike
    // 57600 in the next row.
    EXPECT_EQ(doors[0].target.baud, proto::DefaultSpeed);
    EXPECT_FALSE(doors[0].baudGiven);
    EXPECT_EQ(doors[1].target.baud, 57600);
    EXPECT_TRUE(doors[1].baudGiven);
    // A port's short name and its whole path are one port, one bus.
    EXPECT_EQ(cli::BusKey(doors[0]), cli::BusKey(doors[1]));
    // A tcp URL is a bus of its own, separate from the local pty.
    EXPECT_NE(cli::BusKey(doors[0]), cli::BusKey(doors[2]));
    // A remote port is kept exactly as it was written in the file.
    EXPECT_EQ(doors[2].target.port, "tcp://127.0.0.1:4001");
}

// One ParseOptions case: the arguments and a piece of the expected message, or an empty piece when
// the arguments are taken.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // a piece of the message; empty: taken
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class FleetOptions : public ::testing::TestWithParam<OptionCase> {};

// Same pattern as the fleet file cases: arguments that are taken must not throw, and refused ones
// must throw a UsageError with the piece.
TEST_P(FleetOptions, WhatAFleetTakes) {
    const texts::LanguageScope english("en");
    const OptionCase& c = GetParam();
    if (c.error.empty()) {
        EXPECT_NO_THROW(cli::ParseOptions(c.args));
        return;
    }
    try {
        cli::ParseOptions(c.args);
        ADD_FAILURE() << "taken";
    } catch (const cli::UsageError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
}

// --jobs takes 1..256: 256 is accepted while 0 and 257 are refused. --port, --address, --iface and
// --baud are refused alongside --fleet, as the file gives each door's values. --yes needs both
// --fleet and write, and --csv still needs a fleet.
INSTANTIATE_TEST_SUITE_P(
    Fleet, FleetOptions,
    ::testing::Values(
        OptionCase{"info", {"--fleet", "f.csv", "info"}, ""},
        OptionCase{"check_json_jobs", {"--fleet", "f.csv", "--jobs", "256", "--json", "check", "--from", "a.json"}, ""},
        OptionCase{"scan_csv", {"--fleet=f.csv", "scan", "--csv"}, ""},
        OptionCase{"counters_csv", {"--fleet", "f.csv", "counters", "--csv"}, ""},
        OptionCase{"write_with_yes", {"--fleet", "f.csv", "write", "distance=120", "--yes"}, ""},
        OptionCase{"write_dry_run", {"--fleet", "f.csv", "write", "distance=120", "--dry-run"}, ""},
        OptionCase{"write_without_yes", {"--fleet", "f.csv", "write", "distance=120"}, "add --yes"},
        OptionCase{"watch", {"--fleet", "f.csv", "watch"}, "watch does not run on a fleet"},
        OptionCase{"sniff", {"--fleet", "f.csv", "sniff"}, "sniff does not run on a fleet"},
        OptionCase{"ports", {"--fleet", "f.csv", "ports"}, "ports does not run on a fleet"},
        OptionCase{"port_given", {"--fleet", "f.csv", "--port", "pts/3", "info"}, "--port does not go with it"},
        OptionCase{"address_given", {"--fleet", "f.csv", "--address", "1", "info"}, "--address does not go with it"},
        OptionCase{"iface_given", {"--fleet", "f.csv", "--iface", "usb", "info"}, "--iface does not go with it"},
        OptionCase{"baud_given", {"--fleet", "f.csv", "--baud", "19200", "scan"}, "--baud does not go with it"},
        OptionCase{"trace", {"--fleet", "f.csv", "--trace", "-", "info"}, "--trace does not go with --fleet"},
        OptionCase{"jobs_zero", {"--fleet", "f.csv", "--jobs", "0", "info"}, "--jobs: '0'"},
        OptionCase{"jobs_too_many", {"--fleet", "f.csv", "--jobs", "257", "info"}, "1..256"},
        OptionCase{"jobs_without_fleet", {"--port", "pts/3", "--jobs", "4", "info"}, "--jobs belongs to --fleet"},
        OptionCase{"yes_without_fleet", {"--port", "pts/3", "write", "distance=120", "--yes"}, "--yes belongs to --fleet"},
        OptionCase{"yes_on_a_read", {"--fleet", "f.csv", "--yes", "info"}, "--yes belongs to write"},
        OptionCase{"fleet_empty", {"--fleet=", "info"}, "--fleet needs a file name"},
        OptionCase{"csv_still_needs_a_fleet", {"--port", "pts/3", "info", "--csv"}, "--csv belongs to"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
