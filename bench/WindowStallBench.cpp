// How long the window's thread stalls, run by hand: the Qt window (offscreen unless a display is
// asked for) connects over RS485(COM) to a counter that never answers and polls it for 10 s,
// while a 5 ms timer on the window's thread notes the longest gap between its ticks. The goal:
// at most 50 ms. `--blocking` runs the handlers on the window's thread, as the window once did.
//
//   pp_window_stall [--blocking] [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "links/NoFtdiDriver.h"
#include "protocol/Clock.h"
#include "sim/PtyServer.h"
#include "sim/SimCounter.h"
#include "ui/PP_Conf.h"
#include "ui/qt/FormView.h"

int main(int argc, char** argv) {
    bool blocking = false;
    int seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--blocking") == 0)
            blocking = true;
        else
            seconds = std::atoi(argv[i]);
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // A counter on the line that answers nothing at all.
    sim::SimCounter counter(proto::Framing::Addressed, 250);
    counter.silence(sim::SimCounter::kForever);
    sim::PtyServer server(counter);
    std::string error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "pp_window_stall: no pseudo-terminal: %s\n", error.c_str());
        return 2;
    }
    server.start();

    char dir[] = "/tmp/pp_window_stall.XXXXXX";
    if (!::mkdtemp(dir)) return 2;
    links::NoFtdiDriver ftdi;
    proto::SystemClock clock;
    ui::TForm1 form(ui::Environment{ftdi, clock, links::PortSources{dir, "/dev", server.slavePath()},
                                    std::string(dir) + "/Config.ini"});
    auto view = ui::qt::MakeMainWindow(form);
    if (blocking) form.setLinkWaitHook(nullptr);
    view->show();
    view->run([&form] {
        form.cbInterface.userSelect(2);
        form.cbComPort.setItemIndex(form.cbComPort.itemCount() - 1);
    });

    QElapsedTimer clockOfTicks;
    qint64 last = -1, longest = 0, ticks = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clockOfTicks.nsecsElapsed();
        if (last >= 0 && now - last > longest) longest = now - last;
        last = now;
        ++ticks;
    });
    clockOfTicks.start();
    probe.start();
    // The press comes once the probe ticks, so the connection's own waits are measured too.
    QTimer::singleShot(100, view.get(), [&] { view->run([&form] { form.btConnect.userClick(); }); });
    QTimer::singleShot(100 + seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();
    probe.stop();
    while (view->busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const double stallMs = static_cast<double>(longest) / 1e6 - 5.0;
    std::printf("%s: %d s connected to a silent counter, %zu log lines, %lld probe ticks\n",
                blocking ? "handlers on the window's thread" : "handlers off the window's thread", seconds,
                form.memoInfo.lines().size(), static_cast<long long>(ticks));
    std::printf("longest stall of the window's thread: %.1f ms (goal: at most 50 ms)\n", stallMs < 0 ? 0.0 : stallMs);
    view.reset();
    server.stop();
    return 0;
}
