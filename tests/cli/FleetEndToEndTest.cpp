// pp_ctl --fleet end to end: the real binary against buses of pp_sim, with a dead port and a
// silent counter among them.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CtlProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Timing.h"

namespace {

using clitest::CtlResult;
using clitest::RunCtl;
using testing_support::SimProcess;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// How the buses are reached.
enum class Via { Pty, Tcp };

// A loopback port nobody listens on: one the system just gave out and took back.
uint16_t UnusedTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

std::string ViaName(const ::testing::TestParamInfo<Via>& info) { return info.param == Via::Pty ? "Pty" : "Tcp"; }

// Two buses of three counters each (addresses 1, 2, 3), serial numbers 100..105, in one pp_sim;
// a port where nothing is; a fleet file over them.
class Fleet : public ::testing::TestWithParam<Via> {
protected:
    void SetUp() override {
        std::vector<std::string> args = {"--buses", "2", "--bus", "1,2,3", "--serial", "100"};
        if (GetParam() == Via::Tcp) args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
        sim_ = std::make_unique<SimProcess>(args);
        for (int k = 0; k < 2; ++k) ports_.push_back(sim_->firstLine());
        ASSERT_FALSE(ports_[1].empty());
        dead_ = GetParam() == Via::Tcp ? "tcp://127.0.0.1:" + std::to_string(UnusedTcpPort())
                                       : (dir_.path() / "ttyGone").string();
    }

    // A script line for the simulator, taken before this returns.
    void say(const std::string& line) {
        sim_->say(line + "\nbus 1 state\n");
        ASSERT_TRUE(testing_support::WaitUntil([&] { return Count(sim_->log("", 0), "bus 1: ") > said_; }));
        said_ = Count(sim_->log("", 0), "bus 1: ");
    }

    // The fleet file: vehicle V<bus>, door D<address>, for each (bus, address); bus 0 is the dead
    // port.
    std::string file(const std::vector<std::pair<int, int>>& doors, const std::string& extraHeader = "") {
        const std::string path = (dir_.path() / ("fleet" + std::to_string(files_++) + ".csv")).string();
        std::ofstream f(path);
        f << "vehicle,door,port,address" << extraHeader << "\r\n";
        for (const auto& [bus, address] : doors)
            f << "V" << bus << ",D" << address << "," << (bus == 0 ? dead_ : ports_[static_cast<size_t>(bus - 1)]) << ","
              << address << "\r\n";
        return path;
    }

    CtlResult run(std::vector<std::string> args) { return RunCtl(args, {"PP_EXTRA_PORTS="}); }

    // The addresses of the requests each bus heard, in order.
    std::map<int, std::vector<int>> requests() {
        std::map<int, std::vector<int>> heard;
        std::istringstream log(sim_->log("", 0));
        static const std::regex frame(R"(^\S+ bus (\d) <- [0-9A-F]{2} ([0-9A-F]{2}))");
        for (std::string line; std::getline(log, line);) {
            std::smatch m;
            if (std::regex_search(line, m, frame)) heard[std::stoi(m[1])].push_back(std::stoi(m[2], nullptr, 16));
        }
        return heard;
    }

    static size_t Count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    testing_support::TempDir dir_;
    std::unique_ptr<SimProcess> sim_;
    std::vector<std::string> ports_;
    std::string dead_;
    size_t said_ = 0;
    int files_ = 0;
};

const std::vector<std::pair<int, int>> kAllDoors = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {0, 1}, {0, 2}};

// A line per door, each once: the live ones with their readings, the silent counter and the
// dead port each failing alone, and the summary.
TEST_P(Fleet, EveryDoorReportsAndTheDeadPortAndTheSilentCounterFailAlone) {
    say("bus 2 @3 silence");
    const CtlResult r = run({"--fleet", file(kAllDoors), "info"});
    EXPECT_EQ(r.code, 3) << r.err;  // a door not reached is the worst
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), kAllDoors.size() + 1) << r.out;
    for (int serial = 100; serial <= 104; ++serial) EXPECT_EQ(Count(r.out, "serial number " + std::to_string(serial) + ";"), 1u) << serial;
    EXPECT_EQ(Count(r.out, "serial number 105"), 0u);
    EXPECT_EQ(Count(r.out, "V2, door D3 (" + ports_[1] + ", address 3): failed — info: the counter at address 3"), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "V0, door D1 (" + dead_ + ", address 1): not reached — "), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "V0, door D2 (" + dead_ + ", address 2): not reached — "), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "): ok — "), 5u);
    EXPECT_THAT(lines.back(), HasSubstr("Fleet of 8 doors: 5 ok, 1 failed, 2 not reached, in "));
}

// One bus, one master: a door's exchanges (a report and its acknowledgement) are over before the
// next door on that bus is asked, however many lines run at once.
TEST_P(Fleet, DoorsOfOnePortTakeTurnsOnTheBus) {
    const CtlResult r = run({"--fleet", file({{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}), "--jobs", "8", "counters"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "): ok — "), 6u) << r.out;
    // The last acknowledgement may reach the log after pp_ctl has ended.
    testing_support::WaitUntil([&] {
        const auto h = requests();
        return h.size() == 2 && h.at(1).size() >= 6 && h.at(2).size() >= 6;
    });
    const auto heard = requests();
    for (int bus : {1, 2}) {
        ASSERT_EQ(heard.count(bus), 1u) << sim_->log("", 0);
        // Each address's requests in one run: 1 1 2 2 3 3, never 1 2 1 ...
        std::vector<int> runs;
        for (int a : heard.at(bus))
            if (runs.empty() || runs.back() != a) runs.push_back(a);
        EXPECT_EQ(runs, (std::vector<int>{1, 2, 3})) << "bus " << bus << "\n" << sim_->log("", 0);
        EXPECT_EQ(heard.at(bus).size(), 6u) << "a request and an acknowledgement each\n" << sim_->log("", 0);
    }
}

// A bus whose counters are all silent holds its own doors, one time-out each, and no other's.
TEST_P(Fleet, ASlowBusHoldsOnlyItsOwnDoors) {
    say("bus 2 silence");
    const CtlResult r = run({"--fleet", file({{2, 1}, {2, 2}, {2, 3}, {1, 1}, {1, 2}, {1, 3}, {0, 1}}), "--jobs", "3", "settings"});
    EXPECT_EQ(r.code, 3);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 8u) << r.out;
    size_t lastFast = 0, secondSlow = lines.size();
    size_t slow = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("V1,", 0) == 0 || lines[i].rfind("V0,", 0) == 0) lastFast = i;
        if (lines[i].rfind("V2,", 0) == 0 && ++slow == 2) secondSlow = i;
    }
    // The silent bus's doors come one a time-out; the others are all done within its first.
    EXPECT_LT(lastFast, secondSlow) << r.out;
    EXPECT_EQ(Count(r.out, "V2, door D"), 3u);
    EXPECT_EQ(Count(r.out, ": failed — settings: "), 3u) << r.out;
}

const char* kApproved = R"({"address":1,"baud":19200,"distance":98,"combined":false,"indication":true,)"
                        R"("count_when_switch_open":false,"swap_in_out":false,"ignore_door_motion":false})";

// For scripts: an object per door with the outcome and the command's own objects, then the
// summary; the per-door seconds say that each failure came within its own time.
TEST_P(Fleet, JsonHasAnObjectPerDoorWithTheCommandsOwnAndASummary) {
    say("bus 1 @2 silence");
    const std::string approved = (dir_.path() / "approved.json").string();
    std::ofstream(approved) << kApproved;
    const CtlResult r = run({"--fleet", file({{1, 1}, {1, 2}, {0, 1}}), "--json", "check", "--from", approved, "--keep-address"});
    EXPECT_EQ(r.code, 3);
    std::map<std::string, Json> byDoor;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const Json j = Json::parse(lines[i]);
        ASSERT_EQ(j["event"], "door") << lines[i];
        for (const char* key : {"vehicle", "door", "port", "address", "outcome", "exit", "seconds", "output"})
            EXPECT_TRUE(j.contains(key)) << key << " in " << lines[i];
        byDoor[j["vehicle"].get<std::string>() + j["door"].get<std::string>()] = j;
    }
    const Json& ok = byDoor["V1D1"];
    EXPECT_EQ(ok["outcome"], "ok");
    EXPECT_EQ(ok["exit"], 0);
    EXPECT_EQ(ok["port"], ports_[0]);
    EXPECT_EQ(ok["address"], 1);
    ASSERT_EQ(ok["output"].size(), 2u) << ok.dump();
    EXPECT_EQ(ok["output"][0]["event"], "counter");
    EXPECT_EQ(ok["output"][0]["matches"], true);
    EXPECT_EQ(ok["output"][1]["event"], "summary");

    const Json& silent = byDoor["V1D2"];
    EXPECT_EQ(silent["outcome"], "failed");
    EXPECT_EQ(silent["exit"], 1);
    EXPECT_EQ(silent["output"][0]["answered"], false);
    // A serial port waits 460 ms for 22 bytes of settings.
    EXPECT_LT(silent["seconds"].get<double>(), 0.5 + testing_support::kSlack / 1000.0);

    const Json& dead = byDoor["V0D1"];
    EXPECT_EQ(dead["outcome"], "not_reached");
    EXPECT_EQ(dead["exit"], 3);
    EXPECT_FALSE(dead["error"].get<std::string>().empty());
    EXPECT_LT(dead["seconds"].get<double>(), 0.5 + testing_support::kSlack / 1000.0);

    const Json summary = Json::parse(lines.back());
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["doors"], 3);
    EXPECT_EQ(summary["ok"], 1);
    EXPECT_EQ(summary["failed"], 1);
    EXPECT_EQ(summary["not_reached"], 1);
    EXPECT_EQ(summary["exit"], 3);
}

// Refused before any door is reached: the bus hears nothing.
TEST_P(Fleet, ARefusedRunSendsNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    };
    const std::string good = file({{1, 1}, {2, 1}});
    const std::string bad = (dir_.path() / "bad.csv").string();
    std::ofstream(bad) << "vehicle,door,port,address\nV1,D1," << ports_[0] << ",1\nV1,D2," << ports_[0] << ",300\n";
    for (const Case& c : std::vector<Case>{
             {"write without --yes", {"--fleet", good, "write", "distance=120"}, "add --yes"},
             {"a bad row", {"--fleet", bad, "info"}, "line 3: address '300' is not 0..255"},
         }) {
        const CtlResult r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_THAT(r.err, HasSubstr(c.error)) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
    }
    EXPECT_TRUE(requests().empty()) << sim_->log("", 0);
}

// With --yes a write reaches every door, each verified as a single write is.
TEST_P(Fleet, AWriteWithYesChangesEveryDoor) {
    const std::string doors = file({{1, 1}, {1, 2}, {2, 3}});
    const CtlResult w = run({"--fleet", doors, "write", "distance=120", "--yes"});
    EXPECT_EQ(w.code, 0) << w.out << w.err;
    EXPECT_EQ(Count(w.out, "): ok — "), 3u) << w.out;
    const CtlResult r = run({"--fleet", doors, "--csv", "settings"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "vehicle,door,port,address,outcome,exit,seconds,detail\r");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_THAT(lines[i], HasSubstr("distance 120 cm")) << lines[i];
    EXPECT_THAT(r.err, HasSubstr("Fleet of 3 doors: 3 ok, 0 failed, 0 not reached"));
}

INSTANTIATE_TEST_SUITE_P(Buses, Fleet, ::testing::Values(Via::Pty, Via::Tcp), ViaName);

}  // namespace
