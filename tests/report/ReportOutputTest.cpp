// The report's three outputs: the JSON a script reads, the CSV line a depot appends, the page
// a person prints.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ReportFixture.h"
#include "report/Csv.h"
#include "report/Numbers.h"
#include "report/ReportCsv.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "texts/Texts.h"

namespace {

using nlohmann::json;
using reporttest::Door;
using reporttest::DoorCase;

// One door's JSON case: its counts, the expected verdict, the first reason when refused, and the
// two shares the figures should give.
struct JsonCase {
    const char* name;
    DoorCase door;
    bool accepted;
    const char* reason;  // the first, when not accepted
    double unbalanced;
    double upperBound;
};

// Runs DoorJson once for each JsonCase in the list below.
class DoorJsonTest : public ::testing::TestWithParam<JsonCase> {};

// Parses the one-line object and checks each figure. Passes is 20 + 20, and each direction's error
// is counted minus asked, for example 17 - 20 = -3 for the missed door.
TEST_P(DoorJsonTest, HoldsEveryFigureAndTheVerdict) {
    const JsonCase& c = GetParam();
    const report::DoorRecord r = Door(c.door);
    const std::string line = report::DoorJson(r);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one object, one line";
    const json j = json::parse(line);
    EXPECT_EQ(j["door"], c.door.door);
    EXPECT_EQ(j["address"], c.door.address);
    EXPECT_EQ(j["serial"], c.door.serial);
    EXPECT_EQ(j["passes"], 40);
    for (const auto& [key, counted, wrong] :
         {std::tuple{"in", c.door.countedIn, c.door.wrongIn}, std::tuple{"out", c.door.countedOut, c.door.wrongOut}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(j[key]["asked"], 20);
        EXPECT_EQ(j[key]["counted"], counted);
        EXPECT_EQ(j[key]["wrong_way"], wrong);
        EXPECT_EQ(j[key]["error"], static_cast<long long>(counted) - 20);
    }
    // The shares are doubles written as text, so they are compared within 1e-4.
    EXPECT_NEAR(j["unbalanced_error"].get<double>(), c.unbalanced, 1e-4);
    EXPECT_NEAR(j["upper_bound_95"].get<double>(), c.upperBound, 1e-4);
    EXPECT_EQ(j["accepted"], c.accepted);
    // reason is present only on refusal.
    if (c.accepted) {
        EXPECT_FALSE(j.contains("reason"));
    } else {
        EXPECT_EQ(j["reason"], c.reason);
    }
    // finished is true only for the Finished ending, so the silent case reports false while
    // keeping its figures.
    EXPECT_EQ(j["finished"], c.door.ending == proto::TestEnding::Finished);
    EXPECT_EQ(j["vehicle"], "Bus 1217");
    EXPECT_EQ(j["time"], "2026-05-04T10:20:30+0300");
    EXPECT_EQ(j["settings"]["distance"], 98);
    EXPECT_EQ(j["firmware"], "v2.07");
}

// unbalanced_error equals the summed absolute direction errors over the 40 passes: 3/40 = 0.075,
// 1/40 = 0.025 and 11/40 = 0.275. The beam fault case has perfect counts yet is refused, so its
// reason comes from the conditions.
INSTANTIATE_TEST_SUITE_P(
    Doors, DoorJsonTest,
    ::testing::Values(
        // 0 of 40: the bound a clean walk of 20 each way leaves
        JsonCase{"clean", {"front", 1, 40101, 20, 0, 20, 0}, true, "", 0.0, 0.0722},
        // 3 short in, one of them counted out: 3 error events
        JsonCase{"missed", {"middle", 2, 40102, 17, 1, 20, 0}, false, "in_outside_tolerance", 0.075, 0.1826},
        JsonCase{"too_many_out", {"rear", 3, 40103, 20, 0, 21, 0}, false, "out_outside_tolerance", 0.025, 0.1132},
        JsonCase{"beam_fault", {"rear", 3, 40103, 20, 0, 20, 0, proto::TestEnding::Finished, true}, false, "beam_fault", 0.0,
                 0.0722},
        // silent: what was measured is kept, never accepted
        JsonCase{"silent", {"rear", 3, 40103, 20, 0, 9, 0, proto::TestEnding::CounterSilent}, false, "out_outside_tolerance",
                 0.275, 0.4139}),
    [](const auto& info) { return std::string(info.param.name); });

// Reset optionals are written as JSON null, not as missing keys or zeros.
TEST(DoorJson, WithoutAddressOrIdentityTheKeysAreNull) {
    report::DoorRecord r = Door({"1", 1, 1, 20, 0, 20, 0});
    r.address.reset();
    r.identity.reset();
    const json j = json::parse(report::DoorJson(r));
    EXPECT_TRUE(j["address"].is_null());
    EXPECT_TRUE(j["serial"].is_null());
    EXPECT_TRUE(j["firmware"].is_null());
}

// The approved-file comparison is written out with its file name, match flag and each difference.
// A settings mismatch in the conditions gives the reason settings_mismatch even though the counts
// are perfect.
TEST(DoorJson, TheApprovedFileComparisonIsKept) {
    report::DoorRecord r = Door({"1", 1, 1, 20, 0, 20, 0});
    r.approved = report::ApprovedComparison{"type-a.json", true, {{"distance", "98 cm", "100 cm"}}};
    r.conditions.settingsMismatch = true;
    r.verdict = proto::JudgeDoor(r.figures, r.conditions, 2);
    const json j = json::parse(report::DoorJson(r));
    EXPECT_EQ(j["approved"]["file"], "type-a.json");
    EXPECT_EQ(j["approved"]["matches"], false);
    EXPECT_EQ(j["approved"]["differences"][0]["field"], "distance");
    EXPECT_EQ(j["approved"]["differences"][0]["file"], "100 cm");
    EXPECT_EQ(j["reason"], "settings_mismatch");
}

// The byte 0xFF is not valid UTF-8. nlohmann's parse throws on invalid UTF-8, so NO_THROW shows
// the text was replaced in the output.
TEST(DoorJson, TextThatIsNotUtf8IsReplacedNotAFailure) {
    report::DoorRecord r = Door({"1", 1, 1, 20, 0, 20, 0});
    r.door = "door \xFF";
    EXPECT_NO_THROW(json::parse(report::DoorJson(r)));
}

// ThreeDoors gives one accepted, one refused and one silent door. The silent one is listed as not
// finished rather than not accepted, and either case keeps the vehicle from acceptance.
TEST(VehicleJson, TheVehicleIsAcceptedOnlyWhenEveryDoorIs) {
    const std::vector<report::DoorRecord> three = reporttest::ThreeDoors();
    json j = json::parse(report::VehicleJson(three));
    EXPECT_EQ(j["doors"], 3);
    EXPECT_EQ(j["accepted"], false);
    EXPECT_EQ(j["finished"], false);
    EXPECT_EQ(j["doors_accepted"], json::array({"front"}));
    EXPECT_EQ(j["doors_not_accepted"], json::array({"middle"}));
    EXPECT_EQ(j["doors_not_finished"], json::array({"rear"}));

    // A vehicle made of the clean door alone is both accepted and finished.
    j = json::parse(report::VehicleJson({three[0]}));
    EXPECT_EQ(j["accepted"], true);
    EXPECT_EQ(j["finished"], true);

    j = json::parse(report::VehicleJson({}));
    EXPECT_EQ(j["accepted"], false) << "a vehicle without doors tested is not accepted";
}

// The document nests the vehicle summary under vehicle and the door objects, in their given order,
// under doors; the ending is written as a snake_case code.
TEST(JsonDocument, HoldsTheVehicleAndEveryDoor) {
    const json j = json::parse(report::JsonDocument(reporttest::ThreeDoors()));
    EXPECT_EQ(j["vehicle"]["vehicle"], "Bus 1217");
    ASSERT_EQ(j["doors"].size(), 3u);
    EXPECT_EQ(j["doors"][2]["door"], "rear");
    EXPECT_EQ(j["doors"][2]["ending"], "counter_silent");
}

// A CSV row cut into its cells as a spreadsheet reads it (RFC 4180).
std::vector<std::string> Cells(const std::string& row) {
    // Starts with one empty cell so a row without commas still yields one cell; each unquoted
    // comma opens the next.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and a lone quote ends the
            // quoting; commas and line breaks are kept as text.
            if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') cells.back() += '"', ++i;
            else if (c == '"') quoted = false;
            else cells.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else if (c == '\r' && i + 2 == row.size() && row[i + 1] == '\n') {
            break;
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// Every line ends with CRLF and splits into as many cells as the header. The cell helper looks a
// column up by its header name, so reordering the columns does not break the test.
TEST(DoorCsv, EveryLineHasTheHeadersColumns) {
    const std::vector<std::string> header = Cells(report::CsvHeader());
    for (const report::DoorRecord& r : reporttest::ThreeDoors()) {
        const std::string line = report::DoorCsvLine(r);
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        const std::vector<std::string> cells = Cells(line);
        ASSERT_EQ(cells.size(), header.size()) << line;
        auto cell = [&](const char* column) {
            const auto at = std::find(header.begin(), header.end(), column);
            EXPECT_NE(at, header.end()) << column;
            return at == header.end() ? std::string() : cells[static_cast<size_t>(at - header.begin())];
        };
        EXPECT_EQ(cell("door"), r.door);
        EXPECT_EQ(cell("in_counted"), std::to_string(r.figures.in.counted));
        EXPECT_EQ(cell("out_error"), std::to_string(r.figures.out.error()));
        // The expected bound is formatted with report::Share too, so the CSV and the check agree
        // on the digits.
        EXPECT_EQ(cell("upper_bound_95"), report::Share(r.figures.upperBound95()));
        EXPECT_EQ(cell("accepted"), r.verdict.accepted() ? "true" : "false");
        EXPECT_EQ(cell("outcome"), proto::AcceptanceOutcomeCode(r.verdict.outcome));
        EXPECT_EQ(cell("tolerance_percent"), "2");
    }
}

// A quote, a comma and a newline inside names must be quoted so the row keeps its cell count;
// vehicle is the second column and fitter the fourth.
TEST(DoorCsv, NamesWithCommasQuotesAndLineBreaksStayOneCell) {
    report::DoorRecord r = Door({"1", 1, 1, 20, 0, 20, 0});
    r.vehicle = "Bus \"12\", line 7";
    r.fitter = "two\nlines";
    const std::vector<std::string> cells = Cells(report::DoorCsvLine(r));
    ASSERT_EQ(cells.size(), Cells(report::CsvHeader()).size());
    EXPECT_EQ(cells[1], "Bus \"12\", line 7");
    EXPECT_EQ(cells[3], "two\nlines");
}

// Share gives four decimals with a point, or an empty string for no value. Percent gives one
// decimal, a no-break space and %, or an en dash for no value. Plain drops trailing zeros, and
// Signed puts + only on positive numbers.
TEST(Numbers, WrittenWithAPointAndFixedDecimals) {
    const std::pair<std::optional<double>, const char*> shares[] = {{0.0722, "0.0722"}, {0.0, "0.0000"}, {std::nullopt, ""}, {1.0, "1.0000"}};
    for (const auto& [v, text] : shares) EXPECT_EQ(report::Share(v), text);
    EXPECT_EQ(report::Percent(0.0722), "7.2\u00a0%");
    EXPECT_EQ(report::Percent(std::nullopt), "\u2013");
    const std::pair<double, const char*> plain[] = {{2, "2"}, {2.5, "2.5"}, {0.25, "0.25"}, {100, "100"}};
    for (const auto& [v, text] : plain) EXPECT_EQ(report::Plain(v), text);
    EXPECT_EQ(report::Signed(2), "+2");
    EXPECT_EQ(report::Signed(-3), "-3");
    EXPECT_EQ(report::Signed(0), "0");
}

// Besides the five markup characters, a control byte other than tab, a cut-short UTF-8 sequence
// and each byte of an overlong encoding become U+FFFD; valid Cyrillic passes unchanged.
TEST(HtmlText, EscapesWhatCouldMakeMarkup) {
    const std::pair<const char*, const char*> cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
        {"Автобус №7", "Автобус №7"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"cut \xD0", "cut \xEF\xBF\xBD"},       // a sequence cut short
        {"over \xC0\xAF", "over \xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong '/'
        {"tab\there", "tab\there"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(report::HtmlText(in), out) << in;
}

// Tags are planted in text fields of all three doors, including the approved-file comparison. In
// both languages none may appear raw, and the escaped script must appear.
TEST(VehicleHtml, TextFromOutsideNeverBecomesMarkup) {
    std::vector<report::DoorRecord> doors = reporttest::ThreeDoors();
    doors[0].vehicle = "<script>alert(1)</script>";
    doors[0].door = "<img src=x onerror=alert(2)>";
    doors[1].fitter = "</td></tr></table><iframe src=\"http://example.com\">";
    doors[2].identity->firmware = "<style>*{display:none}</style>";
    doors[2].approved = report::ApprovedComparison{"<b>file</b>.json", true, {{"distance", "98 cm", "<u>x</u>"}}};
    for (const char* lang : {"en", "ru"}) {
        const std::string page = report::VehicleHtml(doors, lang);
        for (const char* markup : {"<script", "<img", "<iframe", "<b>file", "<u>x", "<style>*"})
            EXPECT_EQ(page.find(markup), std::string::npos) << lang << ": " << markup;
        EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    }
}

// The page must carry its own styles: an A4 page size, declared UTF-8, and nothing that would
// fetch a script, stylesheet, image or link.
TEST(VehicleHtml, StandsAloneAndIsLaidOutForA4) {
    const std::string page = report::VehicleHtml(reporttest::ThreeDoors(), "en");
    EXPECT_NE(page.find("@page { size: A4"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    for (const char* fetch : {"<script", "<link", "src=", "href=", "url(", "@import"}) EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
}

// For each language, the page must declare that language, contain its escaped texts and show the
// same percentages and serials; the English and Russian pages must differ.
TEST(VehicleHtml, EveryLanguageHasItsOwnWordsAndTheSameFigures) {
    const std::vector<report::DoorRecord> doors = reporttest::ThreeDoors();
    for (const std::string& lang : texts::Languages()) {
        SCOPED_TRACE(lang);
        const std::string page = report::VehicleHtml(doors, lang);
        EXPECT_NE(page.find("lang=\"" + lang + "\""), std::string::npos);
        for (texts::Msg m : {texts::Msg::ReportTitle, texts::Msg::ReportNotAccepted, texts::Msg::ReportNotFinished,
                             texts::Msg::ReportReasonCounterSilent, texts::Msg::ReportUpperBound})
            EXPECT_NE(page.find(report::HtmlText(texts::TextIn(lang, m))), std::string::npos) << texts::Key(m);
        for (const report::DoorRecord& r : doors) {
            EXPECT_NE(page.find(report::Percent(r.figures.upperBound95())), std::string::npos);
            EXPECT_NE(page.find(std::to_string(r.identity->serial)), std::string::npos);
        }
    }
    EXPECT_NE(report::VehicleHtml(doors, "en"), report::VehicleHtml(doors, "ru"));
}

}  // namespace
