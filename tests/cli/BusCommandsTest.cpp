// pp_ctl on a whole bus: scan against pp_sim buses (one counter where nobody looks, four at
// 1-4 with the scan stopped early, an empty line), and sniff on a recorded bus in service
// played into a pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CtlProcess.h"
#include "tests/links/LinkTestSupport.h"
#include "tests/support/SimProcess.h"

namespace {

using clitest::CtlProcess;
using clitest::CtlResult;
using clitest::RunCtl;
using testing_support::SimProcess;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;

std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> v;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) v.push_back(nlohmann::json::parse(line));
    return v;
}

// --- scan ---------------------------------------------------------------------------------

using Found = std::tuple<int, int, int>;  // address, speed, serial number

struct ScanCase {
    const char* name;
    Args sim;  // empty: nothing on the line at all
    Args scan;
    std::vector<Found> found;
    int code;
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class Scans : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scans, FindEveryCounterWithItsIdentityAndSayWhatToCheckWhenNone) {
    const ScanCase& c = GetParam();
    std::unique_ptr<SimProcess> sim;
    linktest::Pty empty;
    std::string port = empty.slavePath();
    if (!c.sim.empty()) {
        sim = std::make_unique<SimProcess>(c.sim);
        port = sim->firstLine();
    }
    ASSERT_THAT(port, HasSubstr("/dev/pts/"));
    Args args = {"--port", port, "scan", "--json"};
    args.insert(args.end(), c.scan.begin(), c.scan.end());
    const CtlResult r = RunCtl(args);
    EXPECT_EQ(r.code, c.code) << r.err;

    std::vector<Found> found;
    nlohmann::json summary;
    for (const auto& j : JsonLines(r.out)) {
        if (j["event"] == "found") found.emplace_back(j["address"], j["baud"], j["serial_number"]);
        if (j["event"] == "summary") summary = j;
    }
    EXPECT_EQ(found, c.found) << r.out;
    ASSERT_FALSE(summary.is_null()) << r.out;
    EXPECT_EQ(summary["found"], c.found.size());
    EXPECT_EQ(summary["interrupted"], false);
    EXPECT_EQ(summary.contains("hints"), c.found.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Buses, Scans,
    ::testing::Values(
        ScanCase{"OneCounterAtAnUnlikelyAddressAndSpeed", {"--address", "77", "--speed", "57600", "--check-speed", "--serial", "500"},
                 {}, {Found{77, 57600, 500}}, 0},
        // Narrowed to the speeds and addresses given; 200 lies outside them.
        ScanCase{"NarrowedToSomeSpeedsAndAddresses", {"--bus", "3,9,200", "--speed", "115200,19200,19200", "--serial", "10"},
                 {"--baud", "19200,115200", "--address", "1-10"}, {Found{3, 115200, 10}, Found{9, 19200, 11}}, 0},
        ScanCase{"NothingOnTheLine", {}, {}, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scan, SaysInWordsWhatToCheckWhenNothingAnswersAndTracesEveryRequest) {
    linktest::Pty empty;
    ASSERT_TRUE(empty.ok());
    const CtlResult r = RunCtl({"--port", empty.slavePath(), "scan", "--baud", "115200", "--trace", "-"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("Scanned 256 requests in "));
    EXPECT_THAT(r.out, HasSubstr("no counter found.\nNothing answered at any speed and address. Check:\n"));
    EXPECT_THAT(r.out, HasSubstr("A and B swapped"));
    EXPECT_THAT(r.out, HasSubstr("--wait-ms"));
    // The likely address first; nothing answers, and the trace says so.
    EXPECT_EQ(r.err.find("-> 31 FA 53 06 00"), r.err.find("-> 31"));
    EXPECT_THAT(r.err, HasSubstr("answer missing"));
}

TEST(Scan, FourCountersAtOneToFourAppearOneAfterTheOtherAndCtrlCKeepsThem) {
    SimProcess sim({"--bus", "1,2,3,4", "--speed", "19200,57600,115200,19200"});
    const std::string port = sim.firstLine();
    ASSERT_THAT(port, HasSubstr("/dev/pts/"));
    // Time for a simulator on a loaded machine to answer: the order and the stop count here.
    CtlProcess scan({"--port", port, "scan", "--wait-ms", "20"});
    ASSERT_TRUE(scan.awaitOutput("  address 3  115200 bit/s  serial number 1236"));
    scan.signal(SIGINT);
    const CtlResult& r = scan.finish();
    EXPECT_EQ(r.code, 0) << r.err;
    // The likely addresses at 19200 first, then at 57600, then at 115200.
    const size_t one = r.out.find("  address 1  19200 bit/s  serial number 1234  firmware TRQS-1.07");
    const size_t four = r.out.find("  address 4  19200 bit/s  serial number 1237");
    const size_t two = r.out.find("  address 2  57600 bit/s  serial number 1235");
    const size_t three = r.out.find("  address 3  115200 bit/s");
    ASSERT_NE(one, std::string::npos) << r.out;
    EXPECT_LT(one, four);
    EXPECT_LT(four, two);
    EXPECT_LT(two, three);
    EXPECT_THAT(r.out, HasSubstr("Stopped after "));
    EXPECT_THAT(r.out, HasSubstr(": 4 counters found.\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Check:")));
}

// The port was open when the scan began: once it goes, the scan says so rather than that a
// port of that name cannot be found.
TEST(Scan, APortThatGoesAwayIsSaidToHaveGoneWithExitCode3) {
    auto sim = std::make_unique<SimProcess>(Args{"--address", "250"});
    const std::string port = sim->firstLine();
    ASSERT_THAT(port, HasSubstr("/dev/pts/"));
    CtlProcess scan({"--port", port, "scan", "--address", "250,0-60", "--baud", "19200,57600", "--wait-ms", "20"});
    ASSERT_TRUE(scan.awaitOutput("  address 250  19200 bit/s"));
    sim.reset();  // pp_sim goes, and its pty with it, while the scan is still at 19200
    const CtlResult& r = scan.finish(30000);
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("pp_ctl: the serial port " + port));
    EXPECT_THAT(r.err, HasSubstr(" went away\n"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("cannot open")));
}

// A counter found whose settings then do not come still fills every column of its row, so a
// spreadsheet keeps its columns lined up.
TEST(Scan, ACsvRowWithoutSettingsHasEveryColumn) {
    SimProcess sim({"--bus", "2", "--serial", "70"});
    const std::string port = sim.firstLine();
    ASSERT_THAT(port, HasSubstr("/dev/pts/"));
    CtlProcess scan({"--port", port, "scan", "--address", "2,3-60", "--baud", "19200", "--settings", "--csv", "--wait-ms", "5"});
    // Found first (a likely address); silent from then on, while the scan goes through the rest.
    ASSERT_THAT(sim.log("-> 3E 02 53", 5000), HasSubstr("-> 3E 02 53"));
    sim.say("silence\n");
    const CtlResult& r = scan.finish(60000);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\r\n2,19200,70,TRQS-1.07,24.0,0,no answer,,,,,,,,,\r\n"));
    // The opening line goes beside the table, as the summary does.
    EXPECT_THAT(r.err, HasSubstr("Scanning rs485-com at 19200 bit/s, 59 addresses (2, 3, 4 first); Ctrl+C stops.\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Scanning")));
}

TEST(Scan, AGarbledAnswerIsNotNothingAndTheHeaderTellsTheOrderAsked) {
    SimProcess sim({"--bus", "1,2"});
    const std::string port = sim.firstLine();
    ASSERT_THAT(port, HasSubstr("/dev/pts/"));
    // The next answer of counter 1 goes out damaged; "state" answers once the line is taken.
    sim.say("@1 corrupt\n@1 state\n");
    ASSERT_THAT(sim.log("addressed address 1"), HasSubstr("addressed address 1"));
    const CtlResult r = RunCtl({"--port", port, "scan", "--address", "1", "--baud", "19200", "--wait-ms", "20"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("Scanning rs485-com at 19200 bit/s, 1 address; Ctrl+C stops.\n"));
    EXPECT_THAT(r.out, HasSubstr("  address 1  19200 bit/s  something answered, but no sound identity"));
    EXPECT_THAT(r.out, HasSubstr("Scanned 1 request in "));
    EXPECT_THAT(r.out, HasSubstr("no counter found.\nSomething answered, but never with a sound identity"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Nothing answered")));

    // Addresses asked for that hold none of the likely ones: no claim that those come first.
    const CtlResult narrow = RunCtl({"--port", port, "scan", "--address", "100-110", "--baud", "19200"});
    EXPECT_THAT(narrow.out, HasSubstr("Scanning rs485-com at 19200 bit/s, 11 addresses; Ctrl+C stops.\n"));
    const CtlResult some = RunCtl({"--port", port, "scan", "--address", "2,100-110", "--baud", "19200"});
    EXPECT_THAT(some.out, HasSubstr("12 addresses (2 first); Ctrl+C stops.\n"));
}

TEST(Scan, SettingsMakeAnInventoryAndCsvATableForASpreadsheet) {
    SimProcess sim({"--bus", "1,2", "--speed", "19200,57600", "--serial", "70"});
    const std::string port = sim.firstLine();
    ASSERT_THAT(port, HasSubstr("/dev/pts/"));

    // Time for a simulator on a loaded machine to answer: what is made of the answers counts here.
    const CtlResult text = RunCtl({"--port", port, "scan", "--address", "1-2", "--settings", "--wait-ms", "20"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("  address 2  57600 bit/s  distance 98 cm  combined off  indication on"));

    const CtlResult csv = RunCtl({"--port", port, "scan", "--address", "1-2", "--settings", "--csv", "--wait-ms", "20"});
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(csv.out,
              "address,baud,serial_number,firmware,supply_voltage,extra,settings,distance,combined,indication,"
              "count_when_switch_open,swap_in_out,ignore_door_motion,mode_byte,other_bytes,implausible\r\n"
              "1,19200,70,TRQS-1.07,24.0,0,read,98,false,true,false,false,false,2,11 22 33 44 55 66 77 88 5A,\r\n"
              "2,57600,71,TRQS-1.07,24.0,0,read,98,false,true,false,false,false,2,11 22 33 44 55 66 77 88 5A,\r\n");
    EXPECT_THAT(csv.err, HasSubstr("2 counters found."));  // beside the table, not in it

    const CtlResult json = RunCtl({"--port", port, "scan", "--address", "2", "--baud", "57600", "--settings", "--json", "--wait-ms", "20"});
    std::vector<nlohmann::json> settings;
    for (const auto& j : JsonLines(json.out))
        if (j["event"] == "settings") settings.push_back(j);
    ASSERT_EQ(settings.size(), 1u) << json.out;
    EXPECT_EQ(settings[0]["address"], 2);
    EXPECT_EQ(settings[0]["settings"]["baud"], 57600);
}

// --- sniff --------------------------------------------------------------------------------

// The recording, one frame (or run of noise) a line.
std::vector<linktest::Bytes> Recording() {
    std::ifstream in(PP_CLI_TEST_DATA "/bus-in-service.hex");
    std::vector<linktest::Bytes> frames;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') frames.push_back(linktest::Hex(line));
    return frames;
}

// Plays the recording into a pty that pp_ctl sniff listens on, then stops it with Ctrl+C once
// it has shown the last frame. listening: a piece of the first line, in the language asked
// for; lastFrame: a piece of the line of the recording's last frame, a request to 3, which
// shows twice by then (the first request to 3 comes in the middle).
CtlResult SniffRecording(Args extra, linktest::Bytes* sent, const char* lastFrame, const char* listening = "istening") {
    linktest::Pty pty;
    EXPECT_TRUE(pty.ok());
    Args args = {"--port", pty.slavePath(), "sniff"};
    args.insert(args.end(), extra.begin(), extra.end());
    CtlProcess sniff(args);
    EXPECT_TRUE(sniff.awaitOutput(listening));
    const auto frames = Recording();
    EXPECT_EQ(frames.size(), 13u);
    // A pause after each frame, as a bus has between frames: part of what is played.
    for (const auto& f : frames) {
        pty.send(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_TRUE(sniff.awaitOutput(lastFrame, 10000, 2)) << lastFrame;
    sniff.signal(SIGINT);
    CtlResult r = sniff.finish();
    *sent = pty.receive(64, 50);  // whatever pp_ctl wrote to the line
    return r;
}

TEST(Sniff, CutsARecordedBusIntoFramesDecodesThemAndCountsTheSilentCounter) {
    linktest::Bytes sent;
    const CtlResult r = SniffRecording({"--json"}, &sent, R"("bytes":"31 03 06 06 00 BA")");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(sent.empty()) << "sniff transmitted";

    std::vector<std::string> seen;
    std::vector<nlohmann::json> frames;
    nlohmann::json summary;
    for (const auto& j : JsonLines(r.out)) {
        if (j["event"] == "frame") {
            frames.push_back(j);
            seen.push_back(j["kind"].get<std::string>() + " " + std::to_string(j["address"].get<int>()) + " " +
                           j["command"].get<std::string>() + (j["accepted"] ? "" : " rejected"));
        } else if (j["event"] == "noise") {
            seen.push_back("noise " + j["bytes"].get<std::string>());
        } else if (j["event"] == "unanswered") {
            seen.push_back("unanswered " + std::to_string(j["address"].get<int>()));
        } else if (j["event"] == "summary") {
            summary = j;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "request 1 counters", "answer 1 counters", "acknowledgement 1 counters", "request 2 counters",
                        "answer 2 counters", "acknowledgement 2 counters", "request 3 counters", "noise 00 FF 13 E0",
                        "unanswered 3", "request 1 counters", "answer 1 counters rejected", "unanswered 1",
                        "request 2 info", "answer 2 info", "request 3 counters", "unanswered 3"}));
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_EQ(frames[1]["content"]["door_open"], true);
    EXPECT_EQ(frames[1]["content"]["no_link"], true);
    EXPECT_FALSE(frames[1]["content"]["diagnosis"].empty());
    EXPECT_EQ(frames[4]["content"]["in"], 3);
    EXPECT_EQ(frames[4]["content"]["out"], 1);
    EXPECT_EQ(frames[8]["reason"], "wrong checksum");
    EXPECT_EQ(frames[10]["content"]["serial_number"], 1235);
    EXPECT_EQ(frames[10]["content"]["firmware"], "TRQS-1.07");

    ASSERT_FALSE(summary.is_null()) << r.out;
    EXPECT_EQ(summary["frames"], 12);
    EXPECT_EQ(summary["rejected"], 1);
    EXPECT_EQ(summary["noise_bytes"], 4);
    EXPECT_EQ(summary["counters"], nlohmann::json::parse(R"([
        {"address":1,"requests":2,"answered":1,"unanswered":1},
        {"address":2,"requests":2,"answered":2,"unanswered":0},
        {"address":3,"requests":2,"answered":0,"unanswered":2}])"));
}

TEST(Sniff, ForPeopleOneLineAFrameAndASummaryPerCounter) {
    linktest::Bytes sent;
    const CtlResult r = SniffRecording({"--trace", "-"}, &sent, "  master request to 3         counters  \n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(sent.empty());
    // The trace shows the line as the master's own would.
    EXPECT_THAT(r.err, HasSubstr(" -> 31 03 06 06 00 BA  request\n"));
    EXPECT_THAT(r.err, HasSubstr(" <- 3E 02 53 17 00 D3 04"));
    for (const char* piece :
         {"Listening on rs485-com, serial port /dev/pts/", "; nothing is sent. Ctrl+C ends.\n",
          "  master request to 1         counters  \n",
          "  2      answer               counters  sequence 1  in 3  out 1  door closed",
          "  line   noise, 4 bytes: 00 FF 13 E0\n", "  3      no answer (1 unanswered so far)\n",
          "  1      answer               counters  rejected: wrong checksum (3E 01 06 0E 00",
          "  2      answer               info      serial number 1235  firmware TRQS-1.07  supply 24.0 V\n",
          "  master acknowledgement to 2 counters  \n", "12 frames (1 rejected), 4 bytes of noise.\n", "address 3: 2 requests, 0 answered, 2 unanswered\n"})
        EXPECT_THAT(r.out, HasSubstr(piece));
}

// The same lines in Russian, their columns counted in letters; the command names and the
// bytes stay as they are.
TEST(Sniff, SpeaksRussianWhenAskedAndKeepsItsColumns) {
    linktest::Bytes sent;
    const CtlResult r = SniffRecording({"--lang", "ru"}, &sent, "  мастер запрос для 3         counters  \n", "Прослушивание");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(sent.empty());
    for (const char* piece :
         {"Прослушивание rs485-com, последовательный порт /dev/pts/", "; ничего не передаётся. Ctrl+C — конец.\n",
          "  мастер запрос для 1         counters  \n",
          "  2      ответ                counters  номер 1  вход 3  выход 1  дверь закрыта",
          "  линия  помехи, байтов 4: 00 FF 13 E0\n", "  3      нет ответа (пока без ответа: 1)\n",
          "  1      ответ                counters  отвергнут: неверная контрольная сумма (3E 01 06 0E 00",
          "  2      ответ                info      серийный номер 1235  прошивка TRQS-1.07  питание 24.0 В\n",
          "  мастер подтверждение для 2  counters  \n", "Кадров: 12 (отвергнуто 1), байтов помех: 4.\n",
          "адрес 3: запросов 2, с ответом 0, без ответа 2\n"})
        EXPECT_THAT(r.out, HasSubstr(piece));
}

}  // namespace
