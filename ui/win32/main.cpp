// pp_conf.exe: the configuration tool's entry on Windows. Options in ui/StartOptions.h; the
// window's run always returns 0, a trace file that cannot be opened ends it with 2 before it
// starts. Config.ini is kept in the working directory (--user-config: under %APPDATA%).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "links/DeviceMonitor.h"
#include "links/FtdiDriver.h"
#include "texts/Texts.h"
#include "ui/DeviceWatch.h"
#include "ui/PP_Conf.h"
#include "ui/ProgramStart.h"
#include "ui/StartOptions.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/FormView.h"
#include "ui/win32/Win32Ui.h"

#include <shellapi.h>  // CommandLineToArgvW

namespace {

// A window program has no console of its own: answers go to the one it was started from, if
// any, unless its output is already taken somewhere (a pipe, a file).
void ReachParentConsole() {
    if (::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* f = nullptr;
    _wfreopen_s(&f, L"CONOUT$", L"w", stdout);
    _wfreopen_s(&f, L"CONOUT$", L"w", stderr);
}

// The command line in UTF-8, as the program takes every file name. The narrow arguments come in
// the system's ANSI code page, which turns whatever it cannot carry into question marks.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int n = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) args.push_back(ui::win32::Narrow(wide[i]));
        ::LocalFree(wide);
    } else {
        args.assign(argv, argv + argc);
    }
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = Utf8Arguments(argc, argv);
    std::vector<const char*> argp;
    for (const std::string& a : args) argp.push_back(a.c_str());
    const ui::StartOptions options = ui::ParseStartOptions(static_cast<int>(argp.size()), argp.data());
    if (!options.answer.empty() || !options.error.empty()) {
        ReachParentConsole();
        if (!options.answer.empty()) return std::fputs(options.answer.c_str(), stdout) < 0 ? 1 : 0;
        std::fputs(options.error.c_str(), stderr);
        return 2;
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    ui::FrameTrace trace;
    if (options.tracePath == "-") ReachParentConsole();
    if (!trace.open(options.tracePath, ui::win32::Widen(options.tracePath))) {
        const int code = errno;  // before the console calls can change it
        ReachParentConsole();
        const std::string message = texts::Text(texts::Msg::UsageTraceCannotOpen, {options.tracePath, std::strerror(code)});
        std::fprintf(stderr, "pp_conf: %s\n", message.c_str());
        return 2;
    }

    // The FTDI backend is chosen here, once: the vendor's library when installed, else the
    // converter's COM port.
    const std::unique_ptr<links::FtdiDriver> ftdi = links::MakeFtdiDriver();

    // The window goes before the form it shows and the watch it listens to: the view unhooks
    // itself from the model.
    std::unique_ptr<ui::WindowParts> parts;
    std::unique_ptr<ui::win32::FormView> window;
    try {
        parts = std::make_unique<ui::WindowParts>(*ftdi, options.userConfig, trace);
        window = ui::win32::MakeMainWindow(parts->form());
        // A saved acceptance report opens in the system's browser.
        parts->form().acceptance().setOpenPage([](const std::string& page) {
            ::ShellExecuteW(nullptr, L"open", ui::win32::Widen(page).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        });
        // A converter plugged or pulled: the watch's window hears WM_DEVICECHANGE and wakes the
        // loop, which hands it to the form's WMDeviceChange.
        ui::DeviceWatch& devices = parts->watchDevices();
        window->watchEvent(devices.monitor().event(), [&devices] { devices.onReadable(); });
    } catch (const std::exception& e) {
        ui::win32::ShowErrorBox(nullptr, e.what());
        return 0;
    } catch (...) {
        ui::win32::ShowErrorBox(nullptr, {});
        return 0;
    }
    window->show();
    window->runMessageLoop();
    window.reset();
    return 0;
}
