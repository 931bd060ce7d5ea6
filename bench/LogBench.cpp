// The log after a day's lines, run by hand: 100 000 lines appended to the Qt window's log (the
// line a silent counter adds every 2 s), the window painted as they come. Prints the resident
// memory before the first line, once the log holds its limit and at the end (the goal: within
// 2 MB of each other after 100 000 lines), and the time of one append in each tenth of the run
// (the goal: flat).
//
//   pp_log_bench [LINES]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QApplication>

#include "ui/FormModel.h"
#include "ui/qt/FormView.h"

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ui::FormModel model;
    ui::qt::FormView view(model);
    view.show();
    QCoreApplication::processEvents();

    const long before = ResidentKiB();
    long atLimit = 0;
    const long tenth = lines / 10 > 0 ? lines / 10 : 1;
    std::printf("%-16s %s\n", "lines", "one append (mean over the tenth)");
    auto began = std::chrono::steady_clock::now();
    for (long i = 1; i <= lines; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", (i / 1800) % 24, (i / 30) % 60, (i * 2) % 60);
        model.memoInfo.append(std::string("Ошибка при приеме RS485 null ") + time);
        if (i % 100 == 0) QCoreApplication::processEvents();  // painted as a day's log would be
        if (i == static_cast<long>(model.memoInfo.lineLimit())) atLimit = ResidentKiB();
        if (i % tenth == 0) {
            const auto now = std::chrono::steady_clock::now();
            std::printf("%-16ld %.1f us\n", i, std::chrono::duration<double, std::micro>(now - began).count() / tenth);
            began = now;
        }
    }
    const long after = ResidentKiB();
    std::printf("resident memory: %ld KiB before, %ld KiB at %zu lines (the limit), %ld KiB after %ld lines\n", before,
                atLimit, model.memoInfo.lineLimit(), after, lines);
    std::printf("growth: %+ld KiB from the limit to the end, %+ld KiB from the first line (goal: within 2048 KiB)\n",
                after - atLimit, after - before);
    return 0;
}
