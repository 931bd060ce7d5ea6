// The whole `pp_ctl scan` against a bus with line time (pp_sim's --wire-timing: ten bits a byte,
// a 1.5 ms turnaround): counter 1 at 19200 bit/s, counter 200 at 115200. Beside the scan's time
// stands its floor: every request's bytes on the line, a turnaround after each (the least any
// scan must give a counter before it can know nobody answers), and the bytes of the answers
// that came; the bare floor counts a turnaround only where an answer came. Goals: a full scan
// within 20 s and within 3 times its floor; the counter at a likely address (1) within 1 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/BusScan.h"
#include "sim/PtyServer.h"
#include "sim/SimBus.h"

extern char** environ;

namespace {

using namespace std::chrono;

struct Rig {
    sim::SimBus bus;
    sim::PtyServer server{bus};
    bool ok = false;
    Rig() {
        for (auto [address, speed] : {std::pair{1, 19200}, std::pair{200, 115200}}) {
            sim::SimCounter& c = bus.add(proto::Framing::Addressed, static_cast<uint8_t>(address));
            proto::DeviceSettings s = c.settings();
            s.BaudRate = speed;
            c.setSettings(s);
        }
        bus.setSpeedCheck(true);
        bus.setWireTiming(true, sim::SimBus::kDefaultTurnaround);
        if (!server.open()) return;
        server.start();
        ok = true;
    }
};

// Runs a program to its end; its standard output, or nothing when it could not run.
std::string Output(std::vector<std::string> args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t k;
    while (e == 0 && (k = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(k));
    ::close(out[0]);
    if (e == 0) ::waitpid(pid, nullptr, 0);
    return text;
}

// The floor of a scan of this plan that found these (address, speed) pairs.
duration<double> Floor(const proto::ScanPlan& plan, const std::vector<std::pair<int, uint32_t>>& found,
                       microseconds turnaround) {
    microseconds t{};
    for (const proto::Probe& p : proto::ProbeOrder(plan)) t += proto::LineTime(6, p.speed) + turnaround;
    for (const auto& f : found) t += proto::LineTime(23, f.second);
    return t;
}

void BM_FullScanWithLineTime(benchmark::State& state) {
    static Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no pty");
        return;
    }
    double scan = 0, likely = 0, floor = 0, bare = 0;
    bool allFound = true;
    for (auto _ : state) {
        const std::string out = Output({PP_CTL_BINARY, "--port", rig.server.slavePath(), "scan", "--json"});
        std::vector<std::pair<int, uint32_t>> found;
        double seconds = -1, first = -1;
        size_t start = 0;
        while (start < out.size()) {
            const size_t end = out.find('\n', start);
            const auto j = nlohmann::json::parse(out.substr(start, end - start), nullptr, false);
            start = end == std::string::npos ? out.size() : end + 1;
            if (j.is_discarded()) continue;
            if (j["event"] == "found") {
                found.emplace_back(j["address"].get<int>(), j["baud"].get<uint32_t>());
                if (j["address"] == 1) first = j["after_s"].get<double>();
            }
            if (j["event"] == "summary") seconds = j["seconds"].get<double>();
        }
        if (seconds < 0 || found.size() != 2 || first < 0) {
            allFound = false;
            state.SkipWithError(("the scan did not find both counters: " + out).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        scan += seconds;
        likely += first;
        floor = Floor(proto::ScanPlan{}, found, rig.bus.turnaround()).count();
        // Stricter still: a turnaround only where an answer came.
        bare = Floor(proto::ScanPlan{}, found, microseconds(0)).count() +
               static_cast<double>(found.size()) * duration<double>(rig.bus.turnaround()).count();
    }
    const double n = static_cast<double>(state.iterations());
    scan /= n;
    likely /= n;
    state.counters["scan_s"] = scan;
    state.counters["floor_s"] = floor;
    state.counters["x_floor"] = scan / floor;
    state.counters["bare_floor_s"] = bare;
    state.counters["x_bare_floor"] = scan / bare;
    state.counters["likely_s"] = likely;
    const bool met = allFound && scan <= 20 && scan <= 3 * floor && likely <= 1;
    state.SetLabel(met ? "goals met (<= 20 s, <= 3x floor, likely <= 1 s)" : "GOALS NOT MET (<= 20 s, <= 3x floor, likely <= 1 s)");
}
BENCHMARK(BM_FullScanWithLineTime)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
