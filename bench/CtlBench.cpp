// The whole `pp_ctl counters` process against the simulated counter on a pty, beside the same
// exchange in a few lines of Python with the standard library (bench/counters.py). Both are
// started as a script would start them; the goal is pp_ctl in at most a tenth of Python's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/SimRig.h"

extern char** environ;

namespace {

using bench::TheRig;

// The interpreter behind `python3`, resolved once, so that a version manager's wrapper script
// in PATH is not part of what is measured.
std::string Python() {
    static const std::string python = [] {
        std::string path = "python3";
        if (FILE* p = ::popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
            char buf[4096];
            if (std::fgets(buf, sizeof buf, p)) {
                path = buf;
                while (!path.empty() && path.back() == '\n') path.pop_back();
            }
            ::pclose(p);
        }
        return path;
    }();
    return python;
}

// Runs a program to its end with its output thrown away; its exit code.
int Run(std::vector<std::string> args) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int e = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (e != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Measure(benchmark::State& state, const std::vector<std::string>& command) {
    if (!TheRig().ok) {
        state.SkipWithError("no pty");
        return;
    }
    for (auto _ : state) {
        if (Run(command) != 0) {
            state.SkipWithError("the exchange failed");
            return;
        }
    }
}

void BM_PpCtlCounters(benchmark::State& state) {
    Measure(state, {PP_CTL_BINARY, "--port", TheRig().server.slavePath(), "counters"});
}
BENCHMARK(BM_PpCtlCounters)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PythonCounters(benchmark::State& state) {
    Measure(state, {Python(), PP_COUNTERS_PY, TheRig().server.slavePath()});
}
BENCHMARK(BM_PythonCounters)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same without the site packages (-S): the interpreter's own start, whatever an
// installation adds to it. The stricter of the two comparisons.
void BM_PythonBareCounters(benchmark::State& state) {
    Measure(state, {Python(), "-S", PP_COUNTERS_PY, TheRig().server.slavePath()});
}
BENCHMARK(BM_PythonBareCounters)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
