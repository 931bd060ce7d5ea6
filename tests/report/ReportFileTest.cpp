// The report's file rules: a path is tried before the test, an HTML or JSON report never
// overwrites a file, a CSV file is appended to with its header once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "report/ReportFile.h"

namespace {

namespace fs = std::filesystem;
using report::FileProblem;
using report::ReportFile;
using report::ReportFormat;

// Gives each test its own folder under the system temp directory, named with a random number so
// runs do not share files, and removes it afterwards.
class ReportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pp-report-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    // Reads the file's bytes unchanged; binary mode keeps the CRLF line ends as they were written.
    static std::string Read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream is destroyed at the end of the statement, closing the file with the
    // text written exactly as given.
    static void Put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    fs::path dir;
};

// For HTML and JSON, open creates the file at once, and one write fills it and closes it, so
// isOpen is false afterwards.
TEST_F(ReportFileTest, APageOrDocumentIsMadeNewAndWrittenWhole) {
    for (ReportFormat format : {ReportFormat::Html, ReportFormat::Json}) {
        const std::string p = path(format == ReportFormat::Html ? "bus.html" : "bus.json");
        ReportFile f;
        ASSERT_EQ(f.open(p, format), FileProblem::None) << f.systemReason();
        EXPECT_TRUE(fs::exists(p)) << "made at once, so the path is known to be writable before the test";
        ASSERT_EQ(f.write("<html>report</html>\n"), FileProblem::None) << f.systemReason();
        EXPECT_FALSE(f.isOpen());
        EXPECT_EQ(Read(p), "<html>report</html>\n");
    }
}

// An existing file makes open return Exists for both formats, leaving the object closed and the
// file's contents untouched.
TEST_F(ReportFileTest, AnExistingPageOrDocumentIsRefusedAndKept) {
    for (ReportFormat format : {ReportFormat::Html, ReportFormat::Json}) {
        const std::string p = path("earlier.report");
        Put(p, "yesterday's report");
        ReportFile f;
        EXPECT_EQ(f.open(p, format), FileProblem::Exists);
        EXPECT_FALSE(f.isOpen());
        EXPECT_EQ(Read(p), "yesterday's report");
    }
}

TEST_F(ReportFileTest, APathThatCannotBeWrittenIsSaidAtOpen) {
    // A file in a folder that does not exist, and the temp folder itself, which is a directory:
    // every format must fail at open and give a system reason.
    const std::string cases[] = {path("no-such-folder/bus.html"), dir.string()};
    for (ReportFormat format : {ReportFormat::Html, ReportFormat::Json, ReportFormat::Csv}) {
        for (const std::string& p : cases) {
            ReportFile f;
            const FileProblem problem = f.open(p, format);
            EXPECT_NE(problem, FileProblem::None) << p;
            EXPECT_FALSE(f.systemReason().empty()) << p;
        }
    }
    ReportFile f;
    // A missing folder for a CSV file is reported as CannotOpen in particular.
    EXPECT_EQ(f.open(path("no-such-folder/fleet.csv"), ReportFormat::Csv), FileProblem::CannotOpen);
}

TEST_F(ReportFileTest, CsvLinesAreAppendedWithTheHeaderOnlyWhenTheFileIsEmpty) {
    struct Case {
        const char* before;  // nullptr: no file yet
        const char* after;
    };
    // No file, an empty file and a file with content: the header H is written only in the first
    // two, and A and B follow whatever was there.
    const Case cases[] = {
        {nullptr, "H\r\nA\r\nB\r\n"},
        {"", "H\r\nA\r\nB\r\n"},
        {"H\r\nold\r\n", "H\r\nold\r\nA\r\nB\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string p = path(("fleet" + std::to_string(n++) + ".csv").c_str());
        if (c.before) Put(p, c.before);
        ReportFile f;
        ASSERT_EQ(f.open(p, ReportFormat::Csv), FileProblem::None) << f.systemReason();
        ASSERT_EQ(f.appendCsv("H\r\n", {"A\r\n", "B\r\n"}), FileProblem::None) << f.systemReason();
        EXPECT_EQ(Read(p), c.after) << (c.before ? c.before : "(new)");
    }
}

// Both objects open before either writes, yet b's line lands after a's and b adds no header,
// because the file is no longer empty when b appends.
TEST_F(ReportFileTest, TwoTestersAppendingToOneFileKeepEveryLine) {
    const std::string p = path("fleet.csv");
    ReportFile a, b;
    ASSERT_EQ(a.open(p, ReportFormat::Csv), FileProblem::None);
    ASSERT_EQ(b.open(p, ReportFormat::Csv), FileProblem::None);
    ASSERT_EQ(a.appendCsv("H\r\n", {"A\r\n"}), FileProblem::None);
    ASSERT_EQ(b.appendCsv("H\r\n", {"B\r\n"}), FileProblem::None);
    EXPECT_EQ(Read(p), "H\r\nA\r\nB\r\n");
}

// Without a successful open, both write and appendCsv return CannotWrite rather than None.
TEST_F(ReportFileTest, WritingAFileNeverOpenedIsAFailureNotSuccess) {
    ReportFile f;
    EXPECT_EQ(f.write("x"), FileProblem::CannotWrite);
    EXPECT_EQ(f.appendCsv("H", {}), FileProblem::CannotWrite);
}

// The first write closes the file, so a second write fails and the first content stays.
TEST_F(ReportFileTest, AFileIsWrittenOnce) {
    ReportFile f;
    ASSERT_EQ(f.open(path("once.json"), ReportFormat::Json), FileProblem::None);
    ASSERT_EQ(f.write("{}"), FileProblem::None);
    EXPECT_EQ(f.write("{\"again\":1}"), FileProblem::CannotWrite);
    EXPECT_EQ(Read(path("once.json")), "{}");
}

}  // namespace
