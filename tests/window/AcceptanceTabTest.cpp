// The acceptance tab on the form model: a walk's phases and what they count, the verdict, a
// ride check's tally, a counter that goes silent, and the saved report. The counter's answers
// are scripted on a USB converter; the tab reads only through the window's own exchange.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/window/WindowFixture.h"
#include "texts/Texts.h"
#include "report/ReportCsv.h"
#include "ui/AcceptanceReport.h"

using namespace proto;
using namespace ui;
using namespace testing_support;
using texts::Msg;
using texts::Text;

namespace {

namespace fs = std::filesystem;

// One scripted counter reading: a sequence number, the passes counted in and out since the last
// reading, and status flags that default to none. The tests show a reading adds to the figures,
// and one whose sequence number repeats the last is counted once.
struct Report {
    uint8_t seq;
    uint16_t in, out;
    uint8_t status = 0;
};

class AcceptanceTabTest : public WindowTest {
protected:
    // Selects the first counter and sends reports into the test's own temporary folder, so saved
    // pages never land outside it. Loops that call Restart repeat these steps to get back to the
    // same start.
    AcceptanceTabTest() {
        Select(0);
        form->acceptance().setReportFolder((dir.path() / "reports").string());
    }

    // Queues the counter's answer to the next counter read; none: the counter stays silent.
    void Queue(const std::optional<Report>& r) {
        // The empty byte string is what makes the exchange see no answer. A report is framed
        // exactly as the counter's reply to a counter read would be.
        driver.pending.push_back(r ? Answer(0, StartData, CmdReadCounters, ReportPayload(r->seq, r->in, r->out, 0, r->status))
                                   : Bytes{});
    }
    // A tick of the window's timer that polls the counters, answered so.
    void Poll(const std::optional<Report>& r) {
        // The tick reads counters only when the phase flag is false. Setting it first keeps every
        // Poll a counter read, whichever tick came before.
        form->PollPhase = false;  // the tick turns it over: counters are read
        Queue(r);
        form->Timer1Timer();
    }
    // Clicking start makes one counter read, and `before` answers it. With the default reading of
    // zeros the test starts from nothing, and with `std::nullopt` the start finds no counter.
    void Start(const std::string& passes, const std::optional<Report>& before = Report{1, 0, 0}) {
        form->leAccPasses.setText(passes);
        Queue(before);
        form->btAccStart.userClick();
    }
    // The read made when a phase ends still counts in that phase. In the first case, 3 in from a
    // poll plus 2 in from this read give the 5 counted in.
    void Next(const std::optional<Report>& last) {
        Queue(last);
        form->btAccNext.userClick();
    }
    // Only a whole log line that matches exactly counts, so messages carrying arguments must be
    // built with the same `Text` call.
    bool Logged(const std::string& line) const {
        for (const auto& l : form->memoInfo.lines())
            if (std::string(l) == line) return true;
        return false;
    }
    // Asked, counted, wrong-way and error figures, in then out for each. Errors show as the
    // difference with its share of the asked passes, e.g. 4 counted of 5 asked gives "-1 (-20,0
    // %)".
    std::vector<std::string> Figures() const {
        return {form->lbAccAskedIn.text(),   form->lbAccAskedOut.text(), form->lbAccCountedIn.text(),
                form->lbAccCountedOut.text(), form->lbAccWrongIn.text(),  form->lbAccWrongOut.text(),
                form->lbAccErrorIn.text(),    form->lbAccErrorOut.text()};
    }
};

TEST_F(AcceptanceTabTest, AWalkInThenOutIsJudgedFromTheWindowsOwnReports) {
    struct Case {
        const char* name;
        // Every report but the last in each list goes to a Poll. The last one answers the read
        // made by Next, which closes the phase.
        std::vector<Report> inPhase, outPhase;  // polls during each phase; the last of each ends it
        std::vector<std::string> figures;
        Msg verdict;
        std::string reasons;
    } cases[] = {
        {"every pass counted",
         {{2, 3, 0, StatusDoorOpen}, {3, 2, 0}},
         {{4, 0, 4, StatusDoorOpen}, {5, 0, 1}},
         {"5", "5", "5", "5", "0", "0", "0 (0,0 %)", "0 (0,0 %)"},
         Msg::VerdictAccepted,
         ""},
        {"one pass in missed, one out counted the wrong way",
         {{2, 4, 0, StatusDoorOpen}, {3, 0, 0}},
         {{4, 1, 5, StatusDoorOpen}, {5, 0, 0}},
         {"5", "5", "4", "5", "0", "1", "-1 (-20,0 %)", "0 (0,0 %)"},
         Msg::VerdictNotAccepted,
         Text(Msg::ReasonAccIn)},
        {"a beam fault during the walk",
         {{2, 5, 0, StatusDoorOpen | StatusNoLink}, {3, 0, 0}},
         {{4, 0, 5, StatusDoorOpen}, {5, 0, 0}},
         {"5", "5", "5", "5", "0", "0", "0 (0,0 %)", "0 (0,0 %)"},
         Msg::VerdictNotAccepted,
         Text(Msg::ReasonAccBeam)},
        {"a repeated report counts once",
         {{2, 3, 0, StatusDoorOpen}, {2, 3, 0, StatusDoorOpen}, {3, 2, 0}},
         {{4, 0, 5}, {4, 0, 5}, {5, 0, 0}},
         {"5", "5", "5", "5", "0", "0", "0 (0,0 %)", "0 (0,0 %)"},
         Msg::VerdictAccepted,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Select(0);
        form->acceptance().setReportFolder((dir.path() / "reports").string());
        // Taken before the walk, so the check below can show the window's running totals still
        // took in these reports.
        const int32_t totalInBefore = form->TotalIn;
        Start("5");
        ASSERT_TRUE(form->acceptance().running());
        EXPECT_EQ(form->lbAccPrompt.text(), Text(Msg::PromptAccWalkIn, {"5"}));
        // `i + 1 < size` stops before the last report, which Next then delivers.
        for (size_t i = 0; i + 1 < c.inPhase.size(); ++i) Poll(c.inPhase[i]);
        Next(c.inPhase.back());
        EXPECT_EQ(form->lbAccPrompt.text(), Text(Msg::PromptAccWalkOut, {"5"}));
        // The verdict label keeps its placeholder until the out phase is closed.
        EXPECT_EQ(form->lbAccVerdict.text(), "-") << "no verdict before the end";
        for (size_t i = 0; i + 1 < c.outPhase.size(); ++i) Poll(c.outPhase[i]);
        Next(c.outPhase.back());
        EXPECT_FALSE(form->acceptance().running());
        EXPECT_EQ(form->lbAccPrompt.text(), Text(Msg::PromptAccOver));
        EXPECT_EQ(Figures(), c.figures);
        EXPECT_EQ(form->lbAccVerdict.text(), Text(c.verdict));
        EXPECT_EQ(form->lbAccReason.text(), c.reasons);
        EXPECT_TRUE(Logged(Text(Msg::LogAccEnded, {Text(c.verdict)})));
        // The window's own totals went on counting beside the test.
        EXPECT_GT(form->TotalIn, totalInBefore);
        EXPECT_EQ(form->lbIn.text(), std::to_string(form->TotalIn));
    }
}

TEST_F(AcceptanceTabTest, FiguresFollowTheReportsAsTheyCome) {
    Start("20");
    EXPECT_EQ(form->lbAccAskedIn.text(), "20");
    EXPECT_EQ(form->lbAccCountedIn.text(), "0");
    Poll(Report{2, 7, 0, StatusDoorOpen});
    EXPECT_EQ(form->lbAccCountedIn.text(), "7");
    Poll(Report{3, 6, 1, StatusDoorOpen});
    EXPECT_EQ(form->lbAccCountedIn.text(), "13");
    EXPECT_EQ(form->lbAccWrongIn.text(), "1");
}

// The start read of 9 in and 4 out falls before the in phase. The tab keeps it in the recorder
// instead of adding it to the figures or to wrong-way.
TEST_F(AcceptanceTabTest, WhatWasCountedBeforeTheStartBelongsToNoPhase) {
    Start("5", Report{1, 9, 4});
    EXPECT_EQ(form->lbAccCountedIn.text(), "0");
    EXPECT_EQ(form->lbAccWrongIn.text(), "0");
    ASSERT_NE(form->acceptance().recorder(), nullptr);
    EXPECT_EQ(form->acceptance().recorder()->countedOutsidePhasesIn(), 9u);
}

TEST_F(AcceptanceTabTest, ACounterThatGoesSilentLeavesTheTestNotFinished) {
    struct Case {
        const char* name;
        // Either path ends the test: the consecutive unanswered polls reaching kSilentPolls, or
        // one unanswered read when a phase is closed.
        int silentPolls;     // polls unanswered during the in phase
        bool silentAtTheEnd; // the read at the phase's end unanswered
    } cases[] = {
        {"silent when the fitter says done", 0, true},
        {"silent through enough polls", AcceptanceTab::kSilentPolls, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Select(0);
        Start("5");
        Poll(Report{2, 5, 0, StatusDoorOpen});
        for (int i = 0; i < c.silentPolls; ++i) Poll(std::nullopt);
        if (c.silentAtTheEnd) Next(std::nullopt);
        EXPECT_FALSE(form->acceptance().running());
        EXPECT_EQ(form->lbAccVerdict.text(), Text(Msg::VerdictNotFinished));
        EXPECT_EQ(form->lbAccReason.text(), Text(Msg::ReasonAccSilent));
        // The 5 counted before the silence stays on screen beside the not-finished verdict.
        EXPECT_EQ(form->lbAccCountedIn.text(), "5") << "what was measured is kept";
    }
}

TEST_F(AcceptanceTabTest, APollThatMissesNowAndThenDoesNotEndTheTest) {
    Start("5");
    for (int i = 0; i < 3; ++i) {
        // One miss short of the limit, then an answer. The test still runs after three rounds, so
        // an answer breaks the run of misses, and each answered report adds its one pass to reach
        // 3.
        for (int m = 0; m + 1 < AcceptanceTab::kSilentPolls; ++m) Poll(std::nullopt);
        Poll(Report{static_cast<uint8_t>(2 + i), 1, 0});
    }
    EXPECT_TRUE(form->acceptance().running());
    EXPECT_EQ(form->lbAccCountedIn.text(), "3");
}

TEST_F(AcceptanceTabTest, BadPassesOrNoCounterStartNothing) {
    // Values below 1, above 1000, non-numeric, fractional, negative and too large for an int32 are
    // each refused before anything goes to the counter. The second loop shows 1 and 1000 are
    // accepted.
    for (const char* passes : {"0", "1001", "abc", "", "-5", "2.5", "99999999999"}) {
        SCOPED_TRACE(passes);
        form->memoInfo.clear();
        form->leAccPasses.setText(passes);
        form->btAccStart.userClick();
        EXPECT_FALSE(form->acceptance().running());
        EXPECT_TRUE(Logged(Text(Msg::LogAccBadPasses)));
        EXPECT_TRUE(driver.writes.empty()) << "nothing was sent";
    }
    for (const char* passes : {"1", "1000"}) {
        SCOPED_TRACE(passes);
        Restart();
        Select(0);
        Start(passes);
        EXPECT_TRUE(form->acceptance().running());
    }
    // No counter connected: neither a walk nor a ride check starts.
    Restart();
    form->leAccPasses.setText("5");
    for (tk::Button* start : {&form->btAccStart, &form->btAccRide}) {
        form->memoInfo.clear();
        start->userClick();
        EXPECT_FALSE(form->acceptance().running());
        EXPECT_TRUE(Logged(Text(Msg::LogAccNotConnected)));
    }
    // Connected, but the counter does not answer the first read.
    Select(0);
    // A counter is selected this time, but the start read gets no reply. That is logged the same
    // way as no counter.
    Start("5", std::nullopt);
    EXPECT_FALSE(form->acceptance().running());
    EXPECT_TRUE(Logged(Text(Msg::LogAccNotConnected)));
}

TEST_F(AcceptanceTabTest, ARideCheckCountsTheTallyAgainstTheCounter) {
    Queue(Report{1, 0, 0});
    form->btAccRide.userClick();
    ASSERT_TRUE(form->acceptance().running());
    EXPECT_EQ(form->lbAccPrompt.text(), Text(Msg::PromptAccTally));
    // In, In, Out, In, and then Undo removes only the last In, leaving 2 in and 1 out as the asked
    // figures the counter is judged against.
    for (tk::Button* b : {&form->btAccTallyIn, &form->btAccTallyIn, &form->btAccTallyOut, &form->btAccTallyIn})
        b->userClick();
    form->btAccUndo.userClick();  // the last In was pressed by mistake
    EXPECT_EQ(form->lbAccAskedIn.text(), "2");
    EXPECT_EQ(form->lbAccAskedOut.text(), "1");
    Poll(Report{2, 2, 1, StatusDoorOpen});
    // 2 in and 1 out from the poll match the tally, and the closing read adds nothing, so the ride
    // is accepted.
    Next(Report{3, 0, 0});
    EXPECT_EQ(Figures(), (std::vector<std::string>{"2", "1", "2", "1", "0", "0", "0 (0,0 %)", "0 (0,0 %)"}));
    EXPECT_EQ(form->lbAccVerdict.text(), Text(Msg::VerdictAccepted));
}

TEST_F(AcceptanceTabTest, TallyButtonsDoNothingOutsideARideCheck) {
    form->btAccTallyIn.userClick();
    form->btAccUndo.userClick();
    Start("5");
    form->btAccTallyIn.userClick();
    form->btAccTallyOut.userClick();
    // Neither the clicks before any test nor the tally clicks during a walk changed the asked
    // figures: 5 comes from the walk's pass count, and asked out is still 0 in the in phase.
    EXPECT_EQ(form->lbAccAskedIn.text(), "5");
    EXPECT_EQ(form->lbAccAskedOut.text(), "0");
}

TEST_F(AcceptanceTabTest, StartMidWalkEndsThePhaseAsReturnOnItsFocusWould) {
    Start("5");
    EXPECT_EQ(form->btAccStart.text(), Text(Msg::ButtonAccNext)) << "the button says what it does now";
    Poll(Report{2, 3, 0});
    Queue(Report{3, 2, 0});
    // While a test runs the start button acts as Next: 3 from the poll plus 2 from this read give
    // 5 counted in, within the same test.
    form->btAccStart.userClick();
    EXPECT_EQ(form->lbAccPrompt.text(), Text(Msg::PromptAccWalkOut, {"5"}));
    EXPECT_EQ(form->lbAccCountedIn.text(), "5") << "the same test goes on";
    Queue(Report{4, 0, 5});
    form->btAccStart.userClick();
    EXPECT_FALSE(form->acceptance().running());
    EXPECT_EQ(form->lbAccVerdict.text(), Text(Msg::VerdictAccepted));
    EXPECT_EQ(form->btAccStart.text(), Text(Msg::ButtonAccStart));
}

TEST_F(AcceptanceTabTest, ARideCheckStartedMidWalkEndsTheWalkAsInterrupted) {
    Start("5");
    Poll(Report{2, 3, 0});
    Queue(Report{3, 0, 0});
    // Starting a ride check abandons the running walk as not finished and begins a fresh test with
    // zeroed figures.
    form->btAccRide.userClick();
    EXPECT_TRUE(form->acceptance().running());
    EXPECT_TRUE(Logged(Text(Msg::LogAccEnded, {Text(Msg::VerdictNotFinished)})));
    EXPECT_EQ(form->lbAccPrompt.text(), Text(Msg::PromptAccTally));
    EXPECT_EQ(form->lbAccCountedIn.text(), "0") << "a fresh test";
}

std::string ReadAll(const fs::path& p) {
    // Read in binary so the file's bytes, line endings included, reach the string unchanged.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(AcceptanceTabTest, SavingWritesTheRecordPageAndCsvLineAndNeverOverwrites) {
    const fs::path folder = dir.path() / "reports";
    std::vector<std::string> opened;
    form->acceptance().setOpenPage([&](const std::string& page) { opened.push_back(page); });

    form->btAccSave.userClick();
    EXPECT_TRUE(Logged(Text(Msg::LogAccNothingToSave)));
    DeviceInfo info{};
    info.SerialNumber = 4242;
    // The window reads the device record here, and the serial 4242 taken from it later appears in
    // the saved record.
    Run(0, CmdReadInfo, Answer(0, StartData, CmdReadInfo, RecordBytes(info)));
    // The person's words name no folder of their own.
    form->leAccVehicle.setText("../../bus 7");
    form->leAccDoor.setText("2");
    Start("5");
    // A save while the test runs opens nothing. The walk then ends with 4 of 5 in, an in error of
    // -1, and is not accepted.
    form->btAccSave.userClick();
    EXPECT_TRUE(opened.empty()) << "nothing to save while the test runs";
    Poll(Report{2, 4, 0, StatusDoorOpen});
    Next(Report{3, 0, 0});
    Poll(Report{4, 0, 5, StatusDoorOpen});
    Next(Report{5, 0, 0});

    form->btAccSave.userClick();
    form->btAccSave.userClick();
    // Two saves of the same result give two distinct pages, so neither overwrites the other.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]) << "the second save is a new page";
    for (const std::string& page : opened) {
        SCOPED_TRACE(page);
        EXPECT_EQ(fs::path(page).parent_path(), folder);
        EXPECT_NE(fs::path(page).filename().string().find("______bus_7-door2"), std::string::npos);
        EXPECT_TRUE(Logged(Text(Msg::LogAccSaved, {page})));
        const std::string html = ReadAll(page);
        EXPECT_NE(html.find("<!DOCTYPE html>"), std::string::npos);
        EXPECT_EQ(html.find("<script"), std::string::npos);
        EXPECT_NE(html.find("../../bus 7"), std::string::npos) << "the vehicle as typed on the page";
        // The record sits next to the page under the same name with a .json extension.
        fs::path json = page;
        json.replace_extension(".json");
        const nlohmann::json record = nlohmann::json::parse(ReadAll(json), nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << ReadAll(json);
        const nlohmann::json& door = record.at("doors").at(0);
        EXPECT_EQ(door.at("in").at("asked"), 5);
        EXPECT_EQ(door.at("in").at("counted"), 4);
        EXPECT_EQ(door.at("in").at("error"), -1);
        EXPECT_EQ(door.at("out").at("counted"), 5);
        EXPECT_EQ(door.at("out").at("wrong_way"), 0);
        // 10 is the 5 asked in plus the 5 asked out.
        EXPECT_EQ(door.at("passes"), 10);
        EXPECT_EQ(door.at("accepted"), false);
        EXPECT_EQ(door.at("reason"), "in_outside_tolerance");
        EXPECT_EQ(door.at("vehicle"), "../../bus 7");
        EXPECT_EQ(door.at("door"), "2");
        EXPECT_EQ(door.at("serial"), 4242) << "the identity the window read";
        EXPECT_EQ(door.at("interface"), "usb");
        EXPECT_DOUBLE_EQ(door.at("unbalanced_error").get<double>(), 0.1);
        EXPECT_TRUE(door.at("door_seen_open").get<bool>());
        EXPECT_FALSE(door.at("time").get<std::string>().empty());
    }
    // One header, then a line per save.
    const std::string csv = ReadAll(folder / "acceptance.csv");
    // One header line plus one line for each of the two saves makes three newlines. The header
    // must begin the file.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
    EXPECT_EQ(csv.rfind(report::CsvHeader(), 0), 0u);
}

TEST_F(AcceptanceTabTest, AFolderThatCannotTakeReportsIsNamedBeforeTheTestAndTheSaveFails) {
    const fs::path blocker = dir.path() / "not-a-folder";
    // A regular file with this name means the reports folder beneath it can never be created.
    std::ofstream(blocker) << "x";
    form->acceptance().setReportFolder((blocker / "reports").string());
    Start("1");
    ASSERT_TRUE(form->acceptance().running()) << "the test may still be walked";
    bool named = false;
    for (const auto& l : form->memoInfo.lines())
        named = named || std::string(l).find((blocker / "reports").string()) != std::string::npos;
    EXPECT_TRUE(named) << "the folder is named before the walk";
    Next(Report{2, 1, 0});
    Next(Report{3, 0, 1});
    form->memoInfo.clear();
    form->btAccSave.userClick();
    ASSERT_EQ(form->memoInfo.lines().size(), 1u);
    // `rfind(x, 0) == 0` tests only whether the line starts with the message filled with an empty
    // argument, so the failure text can follow.
    EXPECT_EQ(std::string(form->memoInfo.lines()[0]).rfind(Text(Msg::LogAccNotSaved, {""}), 0), 0u);
    EXPECT_TRUE(form->acceptance().savedPage().empty());
}

TEST(AcceptanceFileNames, OnlyPlainCharactersNameAFile) {
    struct Case {
        const char* typed;
        const char* part;
    } cases[] = {{"A123-b_7", "A123-b_7"}, {"../etc", "___etc"}, {"a/b\\c:d", "a_b_c_d"}, {"", ""}, {"Автобус", "______________"}};
    for (const Case& c : cases) EXPECT_EQ(ui::FileNamePart(c.typed), c.part) << c.typed;
}

}  // namespace
