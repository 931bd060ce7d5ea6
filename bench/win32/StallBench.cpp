// How long the Windows window's thread stalls, run by hand under wine: the window connects over
// RS485(COM) to a counter that never answers (pp_sim at another address, on the COM port that
// bench/wine-window maps) and polls it for 10 s, while another thread asks the window for an
// answer every 5 ms, as the window manager's ping does, and notes the longest round trip.
// The goal: at most 50 ms. `--blocking` runs the handlers on the window's thread.
//
//   pp_window_stall.exe COMn [--blocking] [SECONDS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "links/NoFtdiDriver.h"
#include "protocol/Clock.h"
#include "ui/PP_Conf.h"
#include "ui/win32/FormView.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pp_window_stall.exe COMn [--blocking] [SECONDS]\n");
        return 2;
    }
    const std::string port = argv[1];
    bool blocking = false;
    int seconds = 10;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--blocking") == 0)
            blocking = true;
        else
            seconds = std::atoi(argv[i]);
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    char dir[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, dir);
    links::NoFtdiDriver ftdi;
    proto::SystemClock clock;
    ui::TForm1 form(ui::Environment{ftdi, clock, links::PortSources{}, std::string(dir) + "pp_window_stall.ini"});
    auto view = ui::win32::MakeMainWindow(form);
    if (blocking) form.setLinkWaitHook(nullptr);
    view->show(SW_SHOWNOACTIVATE);
    view->run([&form, &port] {
        form.cbInterface.userSelect(2);
        form.cbComPort.setItems({port});
        form.cbComPort.setItemIndex(0);
    });

    std::atomic<bool> done{false};
    std::atomic<long long> longest{0};
    HWND window = view->hwnd();
    std::thread ping([&] {
        while (!done) {
            const auto sent = std::chrono::steady_clock::now();
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
            const long long us =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent).count();
            if (us > longest) longest = us;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The press comes once the ping runs, so the connection's own waits are measured too.
    for (int i = 0; i < 10; ++i) view->pump(10);
    view->run([&form] { form.btConnect.userClick(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) view->pump(10);
    done = true;
    ping.join();
    while (view->busy()) view->pump(10);

    std::printf("%s: %d s connected to a silent counter on %s, %zu log lines\n",
                blocking ? "handlers on the window's thread" : "handlers off the window's thread", seconds, port.c_str(),
                form.memoInfo.lines().size());
    std::printf("longest round trip to the window's thread: %.1f ms (goal: at most 50 ms)\n",
                static_cast<double>(longest.load()) / 1000.0);
    form.state().clear(ui::ComLinkOpen);
    form.port().close();
    view.reset();
    return 0;
}
