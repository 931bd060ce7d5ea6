// pp_ctl accept end to end: the real binary against pp_sim on a pty, driven as a script drives
// it: pp_sim walks the passes (walk in|out N), and once it says "walk done" a line on pp_ctl's
// standard input ends the phase. Every wait is for a line seen, never a fixed time.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/cli/CtlProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using clitest::CtlProcess;
using clitest::CtlResult;
using testing_support::SimProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;
using nlohmann::json;

// What pp_sim says it did in one walk.
struct WalkDone {
    unsigned address = 0, passes = 0, missed = 0, doubled = 0, turned = 0, counted = 0, wrongWay = 0;
};

// pp_sim and pp_ctl accept beside it, pp_ctl's standard input on a pipe.
class AcceptRun {
public:
    // Starts pp_sim and takes its first line as the pty path. If that line does not begin with
    // "/dev/", ctl_ stays null and ok() returns false, so every test must assert ok() before
    // calling ctl(). The port options come before the caller's arguments, which lets global
    // options such as --address precede the subcommand.
    AcceptRun(const Args& simArgs, const Args& ctlArgs) {
        sim_ = std::make_unique<SimProcess>(simArgs);
        path_ = sim_->firstLine();
        if (path_.rfind("/dev/", 0) != 0) return;
        Args args = {"--port", path_};
        args.insert(args.end(), ctlArgs.begin(), ctlArgs.end());
        // Standard input goes on a pipe so that type() and closeStdin() can drive pp_ctl. pp_ctl
        // then sees no terminal, which is why the tests expect plain lines without "\r".
        ctl_ = std::make_unique<CtlProcess>(args, std::vector<std::string>{"PP_EXTRA_PORTS="}, CtlProcess::PipedInput{});
    }
    bool ok() const { return ctl_ != nullptr; }
    // Dereferences without a check, so it is only valid after ok() has returned true.
    CtlProcess& ctl() { return *ctl_; }
    SimProcess& sim() { return *sim_; }

    // Waits for pp_ctl's prompt (the `nth` of its kind), lets pp_sim walk, waits for its
    // "walk done", then presses Enter.
    WalkDone walk(const std::string& way, unsigned n, unsigned nth = 1, const std::string& at = "") {
        // Stays all zeros if the prompt never comes, so a later check such as counted against 20
        // also fails rather than passing by accident.
        WalkDone d;
        // The prompt's text is rebuilt from the walk, e.g. way "in" and n 20 give "walk in 20
        // times". nth picks which occurrence to wait for when several doors repeat the same
        // prompt.
        const std::string prompt = "walk " + way + " " + std::to_string(n) + " times";
        if (!ctl_->awaitOutput(prompt, 10000, nth)) {
            ADD_FAILURE() << "no prompt '" << prompt << "' #" << nth << ":\n" << ctl_->sofar().out << ctl_->sofar().err;
            // Returns before telling pp_sim to walk, so a missing prompt never starts a walk that
            // nobody waits for.
            return d;
        }
        // `at` addresses one counter on a multi-counter bus. For example, "@2 " with "out" and 5
        // sends "@2 walk out 5\n"; an empty `at` suits a single counter.
        sim_->say(at + "walk " + way + " " + std::to_string(n) + "\n");
        // Enter ends the phase, so it is pressed only after "walk done"; pressing it earlier could
        // close the phase before the counter has counted the passes.
        d = awaitWalkDone();
        // EXPECT rather than ASSERT, so the figures already read are still returned to the caller.
        EXPECT_TRUE(ctl_->type("\n"));
        return d;
    }

    // Reads pp_sim's lines and skips any that do not match. It gives up after 100 tries of
    // nextLine(200), i.e. after about 20 s if every wait runs out.
    WalkDone awaitWalkDone() {
        // Seven capture groups, one per WalkDone field; the way word is matched but not captured.
        static const std::regex done(
            R"(walk done address (\d+) way \w+ passes (\d+) missed (\d+) doubled (\d+) turned (\d+) counted (\d+) wrong_way (\d+))");
        WalkDone d;
        // A walk of up to a few dozen passes at 0.2 s each.
        for (int tries = 0; tries < 100; ++tries) {
            const std::optional<std::string> line = sim_->nextLine(200);
            std::smatch m;
            // A timed-out read and a line of other output each use up one try.
            if (!line || !std::regex_search(*line, m, done)) continue;
            // The pointer order must follow the capture groups. m[0] is the whole match, hence i +
            // 1: "walk done address 250 way in passes 20 missed 0 doubled 0 turned 0 counted 20
            // wrong_way 0" gives address 250 and counted 20.
            unsigned* fields[] = {&d.address, &d.passes, &d.missed, &d.doubled, &d.turned, &d.counted, &d.wrongWay};
            for (size_t i = 0; i < 7; ++i) *fields[i] = static_cast<unsigned>(std::stoul(m[i + 1]));
            return d;
        }
        ADD_FAILURE() << "pp_sim never said walk done";
        return d;
    }

private:
    std::unique_ptr<SimProcess> sim_;
    std::string path_;
    std::unique_ptr<CtlProcess> ctl_;
};

// Skips empty lines; any other line that is not JSON makes json::parse throw, so standard output
// must carry JSON alone.
std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(json::parse(l));
    return lines;
}

// "  in:  asked 20, counted 19, the other way 0, error -1 (-5.0 %), tolerated ±0"
std::string FiguresLine(const char* way, unsigned asked, const WalkDone& d) {
    // Converted to long long before subtracting, so counted 19 against asked 20 gives -1 instead
    // of wrapping around as unsigned.
    const long long error = static_cast<long long>(d.counted) - asked;
    // Builds the expected line only up to the error figure, leaving out the percentage and
    // tolerance. The sign is explicit only above zero: counted 21 gives "+1", 20 gives "0" and 19
    // gives "-1".
    return std::string(way) + "asked " + std::to_string(asked) + ", counted " + std::to_string(d.counted) + ", the other way " +
           std::to_string(d.wrongWay) + ", error " + (error > 0 ? "+" : "") + std::to_string(error);
}

TEST(Accept, AWalkWithoutErrorsIsAccepted) {
    testing_support::TempDir dir;
    const std::string html = (dir.path() / "bus.html").string();
    // Seed 1 without --miss gives a walk in which every pass is counted, which the exact counts
    // below rely on.
    AcceptRun run({"--seed", "1"}, {"accept", "--vehicle", "Bus 12", "--door", "front", "--report", html});
    ASSERT_TRUE(run.ok());
    const WalkDone in = run.walk("in", 20);
    const WalkDone out = run.walk("out", 20);
    const CtlResult& r = run.ctl().finish();
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(in.counted, 20u);
    EXPECT_EQ(out.counted, 20u);
    EXPECT_THAT(r.out, HasSubstr("door front (address 250): accepted\n"));
    EXPECT_THAT(r.out, HasSubstr("  in:  asked 20, counted 20, the other way 0, error 0 (0.0"));
    EXPECT_THAT(r.out, HasSubstr("  out: asked 20, counted 20, the other way 0, error 0 (0.0"));
    // Checks that the door was seen open during the test and found closed at its end.
    EXPECT_THAT(r.out, HasSubstr("door seen open: yes; closed at the end: yes"));
    // Not a terminal: the live figures as plain lines, the last one the whole walk.
    EXPECT_THAT(r.out, HasSubstr("  in: counted 20 of 20, the other way 0"));
    EXPECT_THAT(r.out, Not(HasSubstr("\r")));
    EXPECT_THAT(r.out, HasSubstr("Report written: " + html));
    // Reads the whole HTML page written by --report, to find the vehicle's name and the verdict in
    // it.
    std::ifstream page(html);
    std::stringstream text;
    text << page.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("Bus 12"));
    EXPECT_THAT(text.str(), HasSubstr("Vehicle accepted"));
}

TEST(Accept, MissedPassesFailTheDoorWithTheSimulatorsOwnFigures) {
    // Seed 5 at 10 % missed misses a pass or more each way (asserted below).
    AcceptRun run({"--miss", "0.1", "--seed", "5"}, {"accept"});
    ASSERT_TRUE(run.ok());
    const WalkDone in = run.walk("in", 20);
    const WalkDone out = run.walk("out", 20);
    const CtlResult& r = run.ctl().finish();
    // Checked after the run: with no misses, the door could be accepted and the exit code 1 below
    // would mean nothing.
    ASSERT_GT(in.missed + out.missed, 0u) << "the seed must give misses for this case to mean anything";
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("door 1 (address 250): not accepted\n"));
    // The expected figures come from what pp_sim reports it did, so the check holds for whatever
    // seed 5 produces.
    EXPECT_THAT(r.out, HasSubstr("  in:  " + FiguresLine("", 20, in)));
    EXPECT_THAT(r.out, HasSubstr("  out: " + FiguresLine("", 20, out)));
}

TEST(Accept, JsonGivesAnObjectPerDoorAndOneForTheVehicle) {
    // 10 passes each way, which is why the door's "passes" below is expected to be 20.
    AcceptRun run({"--miss", "0.1", "--seed", "5"}, {"accept", "--passes", "10", "--json"});
    ASSERT_TRUE(run.ok());
    // The prompts go to standard error, so standard output is JSON alone.
    ASSERT_TRUE(run.ctl().awaitError("walk in 10 times"));
    run.sim().say("walk in 10\n");
    const WalkDone in = run.awaitWalkDone();
    ASSERT_TRUE(run.ctl().type("\n"));
    ASSERT_TRUE(run.ctl().awaitError("walk out 10 times"));
    run.sim().say("walk out 10\n");
    const WalkDone out = run.awaitWalkDone();
    ASSERT_TRUE(run.ctl().type("\n"));
    const CtlResult& r = run.ctl().finish();
    const std::vector<json> lines = JsonLines(r.out);
    // One object for the door, then one for the vehicle.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const json& door = lines[0];
    for (const char* key : {"door", "address", "serial", "passes", "in", "out", "unbalanced_error", "upper_bound_95", "accepted"})
        EXPECT_TRUE(door.contains(key)) << key;
    EXPECT_EQ(door["door"], "1");
    EXPECT_EQ(door["address"], 250);
    EXPECT_EQ(door["serial"], 1234);
    EXPECT_EQ(door["passes"], 20);
    for (const auto& [key, walked] : {std::pair{"in", in}, std::pair{"out", out}}) {
        EXPECT_EQ(door[key]["asked"], 10) << key;
        EXPECT_EQ(door[key]["counted"], walked.counted) << key;
        EXPECT_EQ(door[key]["wrong_way"], walked.wrongWay) << key;
        // Signed, like FiguresLine: counted 9 gives -1.
        EXPECT_EQ(door[key]["error"], static_cast<long long>(walked.counted) - 10) << key;
    }
    // The verdict is recomputed from the simulator's figures: only exact counts both ways and no
    // pass the wrong way, as the default tolerance of ±0 implies.
    const bool accepted = in.counted == 10 && out.counted == 10 && in.wrongWay == 0 && out.wrongWay == 0;
    EXPECT_EQ(door["accepted"], accepted);
    // "reason" is present exactly when the door is not accepted.
    EXPECT_EQ(door.contains("reason"), !accepted);
    EXPECT_EQ(lines[1]["doors"], 1);
    EXPECT_EQ(lines[1]["accepted"], accepted);
    // Exit 0 for an accepted vehicle, 1 otherwise.
    EXPECT_EQ(r.code, accepted ? 0 : 1);
}

// A test cut short keeps what was measured, never accepts the door, and still writes the report.
struct CutShortCase {
    // Picks the action taken in the test body and names the instantiated case.
    const char* name;
    // Expected among the "reasons" of the door in the JSON report.
    const char* reason;
    const char* said;  // on standard output
};
// Lets gtest print a case by its name alone.
void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }

class CutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CutShort, TheDoorIsNotFinishedAndTheReportIsWritten) {
    const CutShortCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string report = (dir.path() / "bus.json").string();
    AcceptRun run({"--seed", "1"}, {"accept", "--passes", "5", "--report-json", report});
    ASSERT_TRUE(run.ok());
    const WalkDone in = run.walk("in", 5);
    // The cut comes while pp_ctl waits at the out prompt, after a complete in walk.
    ASSERT_TRUE(run.ctl().awaitOutput("walk out 5 times"));
    const std::string name = c.name;
    // Only one of the three actions matches a given name; "silence" makes pp_sim stop answering.
    if (name == "SilentCounter") run.sim().say("silence\n");
    // Closing the pipe ends pp_ctl's standard input; this is expected to give the reason
    // "interrupted", the same as SIGINT.
    if (name == "InputClosed") run.ctl().closeStdin();
    if (name == "Interrupted") run.ctl().signal(SIGINT);
    const CtlResult& r = run.ctl().finish();
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.said));
    EXPECT_THAT(r.out, HasSubstr("door 1 (address 250): not finished\n"));
    // What was walked before is kept.
    EXPECT_THAT(r.out, HasSubstr("  in:  asked 5, counted " + std::to_string(in.counted)));
    std::ifstream file(report);
    ASSERT_TRUE(file) << report;
    const json doc = json::parse(file);
    ASSERT_EQ(doc["doors"].size(), 1u);
    EXPECT_EQ(doc["doors"][0]["accepted"], false);
    EXPECT_EQ(doc["doors"][0]["finished"], false);
    EXPECT_EQ(doc["doors"][0]["in"]["counted"], in.counted);
    const json& reasons = doc["doors"][0]["reasons"];
    // std::find compares each JSON element with the C string of the reason.
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), c.reason), reasons.end()) << reasons.dump();
}

// The lambda names each instantiated test after its case, e.g. Cases/CutShort.SilentCounter.
INSTANTIATE_TEST_SUITE_P(Cases, CutShort,
                         ::testing::Values(CutShortCase{"SilentCounter", "counter_silent", "the counter does not answer"},
                                           CutShortCase{"InputClosed", "interrupted", "standard input ended"},
                                           CutShortCase{"Interrupted", "interrupted", "the test was stopped"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Accept, ThreeDoorsOnOneBusAreTestedInTurnIntoOneReport) {
    testing_support::TempDir dir;
    const std::string html = (dir.path() / "bus.html").string(), csv = (dir.path() / "fleet.csv").string();
    // Three counters at 1 to 3; serials are expected to run on from 501, as 501 + k below checks.
    AcceptRun run({"--bus", "1,2,3", "--serial", "501", "--seed", "3"},
                  {"--address", "1,2,3", "accept", "--passes", "5", "--door", "front,middle,rear", "--json", "--report", html,
                   "--report-csv", csv});
    ASSERT_TRUE(run.ok());
    // Each prefix sends a walk to one counter, so door k walks only at address k + 1.
    const char* at[] = {"@1 ", "@2 ", "@3 "};
    for (unsigned k = 0; k < 3; ++k) {
        // Every door shows the same prompt text, so door k's prompt is occurrence k + 1 on
        // standard error.
        ASSERT_TRUE(run.ctl().awaitError("walk in 5 times", 10000, k + 1)) << run.ctl().sofar().err;
        run.sim().say(std::string(at[k]) + "walk in 5\n");
        // The address in "walk done" confirms that the counter of this door is the one that
        // walked.
        EXPECT_EQ(run.awaitWalkDone().address, k + 1);
        ASSERT_TRUE(run.ctl().type("\n"));
        ASSERT_TRUE(run.ctl().awaitError("walk out 5 times", 10000, k + 1));
        run.sim().say(std::string(at[k]) + "walk out 5\n");
        EXPECT_EQ(run.awaitWalkDone().address, k + 1);
        ASSERT_TRUE(run.ctl().type("\n"));
    }
    const CtlResult& r = run.ctl().finish();
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<json> lines = JsonLines(r.out);
    // Three door objects, then the vehicle's.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const char* doors[] = {"front", "middle", "rear"};
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k]["door"], doors[k]);
        EXPECT_EQ(lines[k]["address"], k + 1);
        EXPECT_EQ(lines[k]["serial"], 501 + k);
        EXPECT_EQ(lines[k]["in"]["counted"], 5);
        EXPECT_EQ(lines[k]["accepted"], true);
    }
    EXPECT_EQ(lines[3]["accepted"], true);
    EXPECT_EQ(lines[3]["doors"], 3);
    std::ifstream fleet(csv);
    std::vector<std::string> rows;
    for (std::string row; std::getline(fleet, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 4u) << "a header and a line per door";
    // rfind at position 0 tests that the header begins with these columns.
    EXPECT_EQ(rows[0].rfind("time,vehicle,door,", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(html));
}

TEST(Accept, ARideCheckCountsTheTallyAgainstTheCounter) {
    AcceptRun run({"--seed", "1"}, {"accept", "--tally"});
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.ctl().awaitOutput("an empty line ends the check"));
    // Three boarded, one of them undone again, one alighted: two in, one out.
    ASSERT_TRUE(run.ctl().type("i\ni\ni\nu\no\n"));
    // The counter has counted nothing yet, so its side still shows 0.
    ASSERT_TRUE(run.ctl().awaitOutput("tallied in 2, out 1; counted in 0, out 0"));
    // pp_sim's counter now counts the same people, and pp_ctl's live line shows them.
    run.sim().say("in 2\nout 1\n");
    ASSERT_TRUE(run.ctl().awaitOutput("tallied in 2, out 1; counted in 2, out 1"));
    // An empty line ends the check.
    ASSERT_TRUE(run.ctl().type("\n"));
    const CtlResult& r = run.ctl().finish();
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("accepted\n"));
    EXPECT_THAT(r.out, HasSubstr("  in:  tallied 2, counted 2, the other way 0, error 0"));
    EXPECT_THAT(r.out, HasSubstr("  out: tallied 1, counted 1, the other way 0, error 0"));
}

// A person at a terminal: keys count at once, without Enter, and are not echoed; the terminal
// is put back as it was when pp_ctl ends, by Ctrl+C too.
TEST(Accept, TallyKeysOnATerminalAndTheTerminalPutBack) {
    // A pty pair: pp_ctl gets the slave as its terminal and the test types on the master.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    // A second descriptor on the slave lets the test read its mode with tcgetattr; O_NOCTTY keeps
    // it from becoming the test's controlling terminal.
    const int held = ::open(slave.c_str(), O_RDWR | O_NOCTTY);  // to look at its mode
    ASSERT_GE(held, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(held, &before), 0);
    // The slave starts canonical, so the changes checked below are pp_ctl's own.
    ASSERT_TRUE(before.c_lflag & ICANON);

    SimProcess sim({"--seed", "1"});
    const std::string port = sim.firstLine();
    ASSERT_EQ(port.rfind("/dev/", 0), 0u);
    CtlProcess ctl({"--port", port, "accept", "--tally"}, {"PP_EXTRA_PORTS="}, slave);
    ASSERT_TRUE(ctl.awaitOutput("press i for each person who boards")) << ctl.sofar().err;
    termios during{};
    ASSERT_EQ(::tcgetattr(held, &during), 0);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_TRUE(during.c_lflag & ISIG) << "Ctrl+C must stay a signal";
    // Three bytes without a newline, each counted at once since canonical mode is off.
    ASSERT_EQ(::write(master, "iio", 3), 3);
    EXPECT_TRUE(ctl.awaitOutput("tallied in 2, out 1;")) << ctl.sofar().out;
    ctl.signal(SIGINT);
    const CtlResult& r = ctl.finish();
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("the test was stopped"));
    termios after{};
    ASSERT_EQ(::tcgetattr(held, &after), 0);
    // After SIGINT the local flags and VMIN match the mode from before pp_ctl started.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    ::close(held);
    ::close(master);
}

TEST(Accept, SettingsThatDifferFromTheApprovedFileFailTheDoor) {
    testing_support::TempDir dir;
    const std::string approved = (dir.path() / "approved.json").string();
    // The simulated counter's own settings but another beam distance.
    std::ofstream(approved) << R"({"address":250,"baud":19200,"distance":60,"combined":false,"indication":true,)"
                               R"("count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})";
    AcceptRun run({"--seed", "1"}, {"accept", "--passes", "3", "--from", approved, "--keep-address"});
    ASSERT_TRUE(run.ok());
    // The difference is said before any walk begins.
    ASSERT_TRUE(run.ctl().awaitOutput("the settings differ from " + approved));
    // The walks still run to the end, even though the door can no longer be accepted.
    run.walk("in", 3);
    run.walk("out", 3);
    const CtlResult& r = run.ctl().finish();
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("  distance: counter 98 cm, file 60 cm\n"));
    EXPECT_THAT(r.out, HasSubstr("not accepted\n  the settings differ from the approved ones\n"));
}

// --- Refusals before the test: exit 2, nothing sent ----------------------------------------

struct RefusalCase {
    const char* name;
    // Only the first "{DIR}" in each argument is replaced.
    Args args;            // after the port; {DIR} is a folder of the test's own
    const char* message;  // a piece of standard error
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class AcceptRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AcceptRefusals, AreSaidBeforeTheTestStarts) {
    const RefusalCase& c = GetParam();
    testing_support::TempDir dir;
    // An existing file whose content must still be there afterwards, so that no report overwrites
    // it.
    std::ofstream((dir.path() / "old.html").string()) << "yesterday";
    SimProcess sim({});
    const std::string port = sim.firstLine();
    ASSERT_EQ(port.rfind("/dev/", 0), 0u);
    Args args = {"--port", port};
    // Taken by value, so the replacement leaves the shared case untouched.
    for (std::string a : c.args) {
        const size_t at = a.find("{DIR}");
        // 5 is the length of "{DIR}".
        if (at != std::string::npos) a.replace(at, 5, dir.path().string());
        args.push_back(a);
    }
    // Runs to completion with no piped input; a refusal must come before any prompt.
    const CtlResult r = clitest::RunCtl(args, {"PP_EXTRA_PORTS="});
    // 2 marks a refusal, apart from 1 for a door not accepted.
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.out, Not(HasSubstr("walk in")));
    // pp_sim's log of the last 200 must hold no "<-" line, i.e. nothing reached the simulator.
    EXPECT_THAT(sim.log("", 200), Not(HasSubstr("<-")));
    // Covers OneOfTwoRefused: the first report, already created, must be removed when the second
    // is refused.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.html")) << "a report given up is not left behind";
    std::ifstream old((dir.path() / "old.html").string());
    std::string kept;
    std::getline(old, kept);
    EXPECT_EQ(kept, "yesterday");
}

// Each range is tried just outside its ends: passes 0 and 1001 for 1 to 1000, tolerance -1 and
// 100.5 for 0 to 100, plus words that are not numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptRefusals,
    ::testing::Values(
        RefusalCase{"NoPasses", {"accept", "--passes", "0"}, "--passes takes the passes each way, a whole number from 1 to 1000, not '0'"},
        RefusalCase{"TooManyPasses", {"accept", "--passes", "1001"}, "from 1 to 1000, not '1001'"},
        RefusalCase{"PassesNoNumber", {"accept", "--passes", "twenty"}, "not 'twenty'"},
        RefusalCase{"NegativeTolerance", {"accept", "--tolerance", "-1"}, "--tolerance takes a percentage from 0 to 100, not '-1'"},
        RefusalCase{"ToleranceAbove100", {"accept", "--tolerance", "100.5"}, "not '100.5'"},
        RefusalCase{"ToleranceNoNumber", {"accept", "--tolerance", "nan"}, "not 'nan'"},
        RefusalCase{"DoorsAndAddressesDiffer", {"--address", "1,2", "accept", "--door", "front"}, "--door names 1 doors for 2 addresses"},
        RefusalCase{"EmptyDoorName", {"--address", "1,2", "accept", "--door", "front,"}, "--door takes the doors' names"},
        RefusalCase{"PassesBelongToAccept", {"watch", "--passes", "5"}, "--passes belongs to accept"},
        RefusalCase{"ReportExists", {"accept", "--report", "{DIR}/old.html"}, "old.html exists already; a report is never written over another"},
        RefusalCase{"JsonReportExists", {"accept", "--report-json", "{DIR}/old.html"}, "exists already"},
        RefusalCase{"ReportFolderMissing", {"accept", "--report", "{DIR}/no/bus.html"}, "/no/bus.html: No such file"},
        RefusalCase{"CsvFolderMissing", {"accept", "--report-csv", "{DIR}/no/fleet.csv"}, "cannot write the report"},
        // The page named first was made, then given up: no empty file is left to block the next run.
        RefusalCase{"OneOfTwoRefused", {"accept", "--report", "{DIR}/new.html", "--report-json", "{DIR}/old.html"}, "exists already"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
