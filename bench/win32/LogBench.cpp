// The Windows window's log after a day's lines, run by hand under wine: 100 000 lines appended
// (the line a silent counter adds every 2 s), the window serving its messages as they come.
// Prints the working set before the first line, once the log holds its limit and at the end
// (the goal: within 2 MB of each other), and the time of one append in each tenth (flat).
//
//   pp_log_bench.exe [LINES]
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/FormModel.h"
#include "ui/win32/FormView.h"

namespace {
long WorkingSetKiB() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &c, sizeof c);
    return static_cast<long>(c.WorkingSetSize / 1024);
}
}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    ui::FormModel model;
    ui::win32::FormView view(model);
    view.show(SW_SHOWNOACTIVATE);
    view.pump(0);

    const long before = WorkingSetKiB();
    long atLimit = 0;
    const long tenth = lines / 10 > 0 ? lines / 10 : 1;
    std::printf("%-16s %s\n", "lines", "one append (mean over the tenth)");
    auto began = std::chrono::steady_clock::now();
    for (long i = 1; i <= lines; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", (i / 1800) % 24, (i / 30) % 60, (i * 2) % 60);
        model.memoInfo.append(std::string("Ошибка при приеме RS485 null ") + time);
        if (i % 100 == 0) view.pump(0);
        if (i == static_cast<long>(model.memoInfo.lineLimit())) atLimit = WorkingSetKiB();
        if (i % tenth == 0) {
            const auto now = std::chrono::steady_clock::now();
            std::printf("%-16ld %.1f us\n", i, std::chrono::duration<double, std::micro>(now - began).count() / tenth);
            began = now;
        }
    }
    const long after = WorkingSetKiB();
    std::printf("working set: %ld KiB before, %ld KiB at %zu lines (the limit), %ld KiB after %ld lines\n", before,
                atLimit, model.memoInfo.lineLimit(), after, lines);
    std::printf("growth: %+ld KiB from the limit to the end, %+ld KiB from the first line (goal: within 2048 KiB)\n",
                after - atLimit, after - before);
    return 0;
}
