// The report's page printed as a person prints it: by a real browser (the distribution's
// Chromium, headless) to PDF, then read back with poppler's tools. One A4 page per vehicle,
// every figure on it, in every language.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ReportFixture.h"
#include "report/Numbers.h"
#include "report/ReportHtml.h"
#include "texts/Texts.h"

namespace {

namespace fs = std::filesystem;

// The command's standard output; its exit status in *status.
std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}

// Text with every space, line break and no-break space taken out: pdftotext lays cells out
// with runs of spaces, which differ with the fonts.
std::string Squeezed(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t' || s[i] == '\f') continue;
        if (s[i] == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

class ReportPrint : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("pp-print-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        int status = 0;
        Shell("command -v chromium >/dev/null 2>&1", &status);
        if (status != 0) {
            whyNot = "chromium is not installed (scripts/deps installs it)";
            return;
        }
        Shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir='" + (dir / "profile").string() +
                "' --dump-dom about:blank >/dev/null 2>&1",
            &status);
        if (status != 0) whyNot = "chromium cannot start here (exit " + std::to_string(status) + ")";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static fs::path dir;
    static std::string whyNot;
};

fs::path ReportPrint::dir;
std::string ReportPrint::whyNot;

TEST_P(ReportPrint, AThreeDoorVehiclePrintsOnOneA4PageWithEveryFigure) {
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    const std::string lang = GetParam();
    std::vector<report::DoorRecord> doors = reporttest::ThreeDoors();
    // Long names must wrap, never be cut.
    doors[1].door = "middle door, the wide one by the ticket machine";
    const fs::path html = dir / ("vehicle-" + lang + ".html"), pdf = dir / ("vehicle-" + lang + ".pdf");
    std::ofstream(html) << report::VehicleHtml(doors, lang);

    int status = 0;
    Shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir='" + (dir / "profile").string() +
            "' --no-pdf-header-footer --print-to-pdf='" + pdf.string() + "' 'file://" + html.string() + "' >/dev/null 2>&1",
        &status);
    ASSERT_EQ(status, 0) << "chromium did not print " << html;
    ASSERT_TRUE(fs::exists(pdf));

    const std::string info = Shell("pdfinfo '" + pdf.string() + "'", &status);
    ASSERT_EQ(status, 0) << "pdfinfo (poppler-utils) failed";
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;

    const std::string text = Squeezed(Shell("pdftotext -layout -enc UTF-8 '" + pdf.string() + "' -", &status));
    ASSERT_EQ(status, 0);
    // Each row's figures, door by door, as the page sets them side by side.
    auto row = [&](auto cell) {
        std::string s;
        for (const report::DoorRecord& r : doors) s += cell(r);
        return Squeezed(s);
    };
    auto dir_ = [](bool in, const report::DoorRecord& r) -> const proto::DirectionFigures& { return in ? r.figures.in : r.figures.out; };
    std::vector<std::string> figures = {
        row([](const report::DoorRecord& r) { return std::to_string(r.identity->serial); }),
        row([](const report::DoorRecord& r) { return report::Percent(r.figures.unbalancedError()); }),
        row([](const report::DoorRecord& r) { return report::Percent(r.figures.upperBound95()); }),
    };
    for (bool in : {true, false}) {
        figures.push_back(row([&](const report::DoorRecord& r) { return std::to_string(dir_(in, r).asked); }));
        figures.push_back(row([&](const report::DoorRecord& r) { return std::to_string(dir_(in, r).counted); }));
        figures.push_back(row([&](const report::DoorRecord& r) { return std::to_string(dir_(in, r).wrongWay); }));
        figures.push_back(row([&](const report::DoorRecord& r) {
            return report::Signed(dir_(in, r).error()) + "(" + report::Percent(dir_(in, r).errorShare()) + ")";
        }));
    }
    for (const std::string& f : figures) EXPECT_NE(text.find(f), std::string::npos) << "missing on the page: " << f;
    for (texts::Msg m : {texts::Msg::ReportAccepted, texts::Msg::ReportNotAccepted, texts::Msg::ReportNotFinished,
                         texts::Msg::ReportSignature})
        EXPECT_NE(text.find(Squeezed(texts::TextIn(lang, m))), std::string::npos) << texts::Key(m);
    // Wrapped over lines in its cell: each word is there.
    for (const char* word : {"middle", "wide", "ticket", "machine"}) EXPECT_NE(text.find(word), std::string::npos) << "a long door name cut: " << word;
}

INSTANTIATE_TEST_SUITE_P(Languages, ReportPrint, ::testing::ValuesIn(texts::Languages()),
                         [](const auto& info) { return info.param; });

}  // namespace
