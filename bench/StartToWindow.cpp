// How long a program takes from its start to its first window on the screen: the time from
// spawning it to the X server's MapNotify of a top-level window, for two programs in turn (A B A
// B ...), so that a machine whose speed drifts treats both alike, and the processor time each
// had spent by then (all its threads), which a busy machine disturbs far less than the wall
// time. Each program is ended once its window is mapped. Prints each run and the medians, and
// the ratios A/B pair by pair; judges nothing. Needs DISPLAY (bench/start-time runs it on a virtual X server of its own).
//   pp_start_bench RUNS 'PROGRAM_A [ARG...]' 'PROGRAM_B [ARG...]'
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The processor time all threads of the process have had, in milliseconds (the scheduler's
// nanoseconds, not the coarse clock ticks of /proc/PID/stat).
double CpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* d = opendir(tasks.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
            double onCpu = 0;
            if (in >> onCpu) ns += onCpu;
        }
        closedir(d);
    }
    return ns / 1e6;
}

struct Start {
    double wallMs = -1;
    double cpuMs = -1;
};

// Milliseconds from the spawn to the first top-level window mapped; negative when the program
// ended or nothing was mapped within the bound.
Start StartToMapped(xcb_connection_t* x, const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& w : command) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    Start s;
    double& ms = s.wallMs;
    const auto bound = start + std::chrono::seconds(20);
    const int fd = xcb_get_file_descriptor(x);
    while (ms < 0 && Clock::now() < bound) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                // A window of the program's own, not a tooltip or a menu.
                if (!map->override_redirect) {
                    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    s.cpuMs = CpuMs(pid);
                }
            }
            std::free(e);
        }
        if (ms >= 0) break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return {};
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        timeval tv{0, 20000};
        select(fd + 1, &in, nullptr, nullptr, &tv);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Whatever the ended program's windows still send.
    xcb_flush(x);
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) std::free(e);
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RUNS 'PROGRAM_A [ARG...]' 'PROGRAM_B [ARG...]'\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> a = Words(argv[2]), b = Words(argv[3]);
    if (runs < 1 || a.empty() || b.empty()) return 2;

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X server (DISPLAY)\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // One start of each first, not counted: the disk's cache and the font cache warm.
    StartToMapped(x, a);
    StartToMapped(x, b);
    std::vector<double> ta, tb, ratio, ca, cb, cpuRatio;
    for (int i = 0; i < runs; ++i) {
        const Start ma = StartToMapped(x, a), mb = StartToMapped(x, b);
        if (ma.wallMs < 0 || mb.wallMs < 0) {
            std::fprintf(stderr, "run %d: a window never came\n", i);
            continue;
        }
        ta.push_back(ma.wallMs);
        tb.push_back(mb.wallMs);
        ratio.push_back(ma.wallMs / mb.wallMs);
        ca.push_back(ma.cpuMs);
        cb.push_back(mb.cpuMs);
        cpuRatio.push_back(ma.cpuMs / mb.cpuMs);
        std::printf("%2d  wall A %7.1f ms  B %7.1f ms  A/B %.2f   cpu A %6.1f ms  B %6.1f ms  A/B %.2f\n", i, ma.wallMs,
                    mb.wallMs, ma.wallMs / mb.wallMs, ma.cpuMs, mb.cpuMs, ma.cpuMs / mb.cpuMs);
    }
    xcb_disconnect(x);
    if (ta.empty()) return 1;
    std::printf("median  wall A %.1f ms  B %.1f ms  A/B %.2f   cpu A %.1f ms  B %.1f ms  A/B %.2f (%zu pairs)\n",
                Median(ta), Median(tb), Median(ratio), Median(ca), Median(cb), Median(cpuRatio), ta.size());
    return 0;
}
