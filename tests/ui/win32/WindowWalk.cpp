// pp_conf.exe itself under wine, worked from outside through its controls the way a person
// works it, against pp_sim on a pseudo-terminal mapped as a COM port (run through sim-port and
// on-x): connect on RS485(COM), the totals follow the simulated passengers, change the distance
// and save, read back; the close keeps Config.ini in the working folder and the next start
// comes back to the same port.
//
// Keys are posted to the control that would have the focus, buttons get BM_CLICK: the system's
// controls then send the window the same notices a keyboard and a mouse make them send.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "tests/ui/win32/Screenshot.h"
#include "ui/win32/ControlAdapters.h"
#include "ui/win32/Win32Ui.h"

namespace {

using ui::win32::Narrow;
using ui::win32::Widen;
using namespace std::chrono_literals;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Waits up to limit for done() to hold, looking every 50 ms; generous, for a loaded machine.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The port as the system's serial-port map lists it, for as long as the walk runs. On Windows
// the port's driver enters it when the port appears; wine does it only for the ports its
// prefix had when it started, and sim-port maps the simulated counter's after that.
class ListedPort {
public:
    explicit ListedPort(const std::string& port) : value_(L"\\Device\\PpSimulated" + Widen(port)) {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                              nullptr) != ERROR_SUCCESS)
            return;
        const std::wstring data = Widen(port);
        ok_ = ::RegSetValueExW(key, value_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        ::RegCloseKey(key);
    }
    ~ListedPort() { ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, value_.c_str()); }
    ListedPort(const ListedPort&) = delete;
    ListedPort& operator=(const ListedPort&) = delete;
    bool ok() const { return ok_; }

private:
    static constexpr const wchar_t* kKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
    std::wstring value_;
    bool ok_ = false;
};

// pp_conf.exe started in a folder of its own; ended at the latest with the walk.
class Program {
public:
    explicit Program(const std::wstring& folder, const std::wstring& options = {}) {
        // The walk reads the window's own Russian texts, whatever language wine's user has.
        std::wstring command = L"\"" + Widen(PP_CONF_EXE) + L"\" --lang ru " + options;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                                    &pi_) != 0;
        if (started_) Eventually([this] { return (window_ = topWindow(L"PpConfWindow")) != nullptr; }, 30s);
    }
    ~Program() {
        if (!started_) return;
        if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(pi_.hProcess, 1);
        ::WaitForSingleObject(pi_.hProcess, 10000);
        ::CloseHandle(pi_.hThread);
        ::CloseHandle(pi_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND window() const { return window_; }

    // The control's window by its name in the window's description.
    HWND control(const std::string& name) const {
        struct Search {
            int id;
            HWND found;
        } s{ui::win32::ControlId(name), nullptr};
        ::EnumChildWindows(
            window_,
            [](HWND w, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                // A drop-down combo box's own field and list carry small fixed numbers too.
                wchar_t parentClass[32] = {};
                ::GetClassNameW(::GetParent(w), parentClass, 32);
                if (::GetDlgCtrlID(w) != s->id || lstrcmpiW(parentClass, WC_COMBOBOXW) == 0) return TRUE;
                s->found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&s));
        return s.found;
    }

    std::string text(const std::string& name) const { return Text(control(name)); }
    LRESULT send(const std::string& name, UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        DWORD_PTR result = 0;
        const HWND w = control(name);
        EXPECT_NE(w, nullptr) << name;
        const bool answered =
            ::SendMessageTimeoutW(w, msg, wp, lp, SMTO_ABORTIFHUNG, 20000, &result) != 0;
        EXPECT_TRUE(answered) << name << ": the window did not answer";
        return static_cast<LRESULT>(result);
    }
    void click(const std::string& name) const { send(name, BM_CLICK); }
    bool checked(const std::string& name) const { return send(name, BM_GETCHECK) == BST_CHECKED; }
    // A key pressed and let go on a control that has the focus.
    void key(HWND w, UINT vk) const {
        ::PostMessageW(w, WM_KEYDOWN, vk, 1);
        ::PostMessageW(w, WM_KEYUP, vk, 1 | 0xC0000000);
    }
    // Down the list of a drop-down combo box, in its field, until it shows text.
    bool choose(const std::string& combo, const std::string& text) const {
        const HWND field = ::GetWindow(control(combo), GW_CHILD);
        const LRESULT count = send(combo, CB_GETCOUNT);
        for (LRESULT i = 0; i <= count; ++i) {
            const std::string shown = this->text(combo);
            if (shown == text) return true;
            key(field ? field : control(combo), VK_DOWN);
            // One step at a time, however slowly the program takes it; no step: the list's end.
            if (!Eventually([&] { return this->text(combo) != shown; }, 5s)) return false;
        }
        return false;
    }
    // A message box the program shows, or null.
    HWND box() const { return topWindow(L"#32770"); }
    // Its title and its message, or empty when there is none. A box's own loop still answers
    // the walk's messages, so nothing else would tell.
    std::string boxText() const {
        const HWND found = box();
        if (!found) return {};
        std::string all = Text(found);
        for (HWND c = ::GetWindow(found, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            wchar_t cls[32] = {};
            ::GetClassNameW(c, cls, 32);
            if (lstrcmpiW(cls, L"Static") == 0 && !Text(c).empty()) all += " | " + Text(c);
        }
        return all;
    }
    // The system icon a box shows, told by its pixels: the one of the message icons that
    // matches best. An icon's handle means nothing in another process.
    std::wstring boxIcon() const {
        const HWND found = box();
        HWND iconWindow = nullptr;
        for (HWND c = found ? ::GetWindow(found, GW_CHILD) : nullptr; c && !iconWindow; c = ::GetWindow(c, GW_HWNDNEXT))
            if ((::GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) iconWindow = c;
        if (!iconWindow) return L"none";
        const win32_test::Screenshot shown = win32_test::CaptureClient(iconWindow);
        if (shown.width == 0) return L"unreadable";
        const struct {
            const wchar_t* id;
            const wchar_t* name;
        } icons[] = {{IDI_HAND, L"stop"}, {IDI_EXCLAMATION, L"warning"}, {IDI_ASTERISK, L"information"}, {IDI_QUESTION, L"question"}};
        std::wstring best = L"none";
        size_t bestSame = 0, secondSame = 0;
        for (const auto& icon : icons) {
            // The icon drawn here on the box's own background, pixel against pixel.
            HDC screen = ::GetDC(nullptr);
            HDC dc = ::CreateCompatibleDC(screen);
            BITMAPINFO bi{};
            bi.bmiHeader = {sizeof bi.bmiHeader, shown.width, -shown.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            void* bits = nullptr;
            HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            HGDIOBJ old = ::SelectObject(dc, bmp);
            HBRUSH face = ::CreateSolidBrush(RGB(shown.rgb[0], shown.rgb[1], shown.rgb[2]));
            RECT all{0, 0, shown.width, shown.height};
            ::FillRect(dc, &all, face);
            ::DrawIconEx(dc, 0, 0, ::LoadIconW(nullptr, icon.id), shown.width, shown.height, 0, nullptr, DI_NORMAL);
            size_t same = 0;
            const auto* px = static_cast<const uint8_t*>(bits);
            for (int i = 0; bits && i < shown.width * shown.height; ++i)
                same += px[i * 4 + 2] == shown.rgb[i * 3] && px[i * 4 + 1] == shown.rgb[i * 3 + 1] &&
                        px[i * 4] == shown.rgb[i * 3 + 2];
            ::SelectObject(dc, old);
            ::DeleteObject(bmp);
            ::DeleteObject(face);
            ::DeleteDC(dc);
            ::ReleaseDC(nullptr, screen);
            if (same > bestSame) {
                secondSame = bestSame;
                bestSame = same;
                best = icon.name;
            } else {
                secondSame = std::max(secondSame, same);
            }
        }
        // Nothing drawn, or drawn unlike any of them, matches them all alike.
        const size_t margin = static_cast<size_t>(shown.width) * shown.height / 20;
        return bestSame >= secondSame + margin ? best : L"unclear";
    }
    void close() const { ::PostMessageW(window_, WM_CLOSE, 0, 0); }
    bool ended(DWORD ms = 20000) const { return ::WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }

    // A window's text, asked of its own process.
    static std::string Text(HWND w) {
        if (!w) return "<no window>";
        std::wstring t(65536, L'\0');
        DWORD_PTR n = 0;
        if (!::SendMessageTimeoutW(w, WM_GETTEXT, t.size(), reinterpret_cast<LPARAM>(t.data()), SMTO_ABORTIFHUNG,
                                   20000, &n))
            return "<no answer>";
        t.resize(n);
        return Narrow(t);
    }

private:
    // A shown top-level window of the program of that class.
    HWND topWindow(const wchar_t* cls) const {
        struct Search {
            DWORD pid;
            const wchar_t* cls;
            HWND found;
        } s{pi_.dwProcessId, cls, nullptr};
        ::EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                DWORD pid = 0;
                ::GetWindowThreadProcessId(w, &pid);
                wchar_t cls[32] = {};
                ::GetClassNameW(w, cls, 32);
                if (pid != s->pid || lstrcmpW(cls, s->cls) != 0 || !::IsWindowVisible(w)) return TRUE;
                s->found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&s));
        return s.found;
    }

    PROCESS_INFORMATION pi_{};
    bool started_ = false;
    HWND window_ = nullptr;
};

// A folder of the walk's own for Config.ini, removed with what is in it.
class Folder {
public:
    Folder() {
        wchar_t base[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"pp-walk-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~Folder() {
        WIN32_FIND_DATAW f{};
        HANDLE h = ::FindFirstFileW((path_ + L"\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do ::DeleteFileW((path_ + L"\\" + f.cFileName).c_str());
            while (::FindNextFileW(h, &f));
            ::FindClose(h);
        }
        ::RemoveDirectoryW(path_.c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::wstring& path() const { return path_; }
    std::string read(const wchar_t* name) const {
        std::ifstream in((path_ + L"\\" + name).c_str(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::wstring path_;
};

// A command to the simulated counter, through the pipe pp_sim reads.
bool Tell(const std::string& command) {
    const std::string pipe = "Z:" + Env("PP_TEST_SIM_INPUT");
    HANDLE h = ::CreateFileW(Widen(pipe).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::string line = command + "\n";
    DWORD n = 0;
    const bool ok = ::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr) && n == line.size();
    ::CloseHandle(h);
    return ok;
}

// The window as a person sees it now, in the build folder; the program paints in its own time.
void Picture(const Program& p, const std::string& name) {
    std::this_thread::sleep_for(1s);
    const std::string path = std::string(PP_BUILD_DIR) + "/win-walk-" + name + ".png";
    EXPECT_TRUE(win32_test::WriteClientPng(path, p.window())) << path;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WindowWalk, ConnectCountChangeDistanceSaveReadBackAndStartAgain) {
    const std::string port = Env("PP_TEST_COM");
    ASSERT_FALSE(port.empty()) << "run through sim-port";
    ListedPort listed(port);
    ASSERT_TRUE(listed.ok()) << "the port cannot be entered in the serial-port map";
    Folder folder;

    {
        // Its frames traced to a file whose name the system's narrow code page cannot carry.
        Program p(folder.path(), L"--trace \"" + folder.path() + L"\\обмен.trace\"");
        ASSERT_NE(p.window(), nullptr) << "pp_conf.exe shows no window";

        // A first start: USB is chosen; the serial port is two steps down the list.
        EXPECT_EQ(p.text("cbInterface"), "USB");
        ASSERT_TRUE(p.choose("cbInterface", "RS485(COM)"));
        EXPECT_TRUE(Eventually([&] { return ::IsWindowVisible(p.control("cbComPort")) != 0; }));
        ASSERT_TRUE(p.choose("cbComPort", port)) << "the simulated counter's port is not listed";

        // The exchanges run off the window's thread: the caption changes once the last has ended.
        p.click("btConnect");
        EXPECT_TRUE(Eventually([&] { return p.text("btConnect") == "Отключиться"; })) << p.text("btConnect");
        EXPECT_TRUE(Contains(p.text("memoInfo"), "Порт открыт...\r\nЧтение настроек...\r\nНастройки прочитаны"))
            << p.text("memoInfo");
        EXPECT_EQ(p.text("lbFW"), "TRQS-3.01");
        EXPECT_EQ(p.text("lbSN"), "777");
        EXPECT_EQ(p.text("lbAdr"), "250");
        EXPECT_EQ(p.text("lbIn"), "0");
        EXPECT_EQ(p.text("lbOut"), "0");
        EXPECT_EQ(p.boxText(), "");

        // Passengers through the door: the two-second polls bring them in and add them up.
        ASSERT_TRUE(Tell("in 3"));
        ASSERT_TRUE(Tell("out 1"));
        EXPECT_TRUE(Eventually([&] { return p.text("lbIn") == "3" && p.text("lbOut") == "1"; }))
            << "in " << p.text("lbIn") << ", out " << p.text("lbOut");
        ASSERT_TRUE(Tell("in 2"));
        EXPECT_TRUE(Eventually([&] { return p.text("lbIn") == "5"; })) << "in " << p.text("lbIn");
        EXPECT_EQ(p.text("lbOut"), "1");
        Picture(p, "state");

        // The settings tab; the distance from the far end, five steps back.
        p.key(p.control("pcPass"), VK_RIGHT);
        EXPECT_TRUE(Eventually([&] { return p.send("pcPass", TCM_GETCURSEL) == 1; }));
        const HWND distance = p.control("tbSpeed");
        p.key(distance, VK_END);
        for (int i = 0; i < 5; ++i) p.key(distance, VK_LEFT);
        EXPECT_TRUE(Eventually([&] { return p.text("lbDist") == "130см"; })) << p.text("lbDist");
        EXPECT_EQ(p.send("tbSpeed", TBM_GETPOS), 130);
        p.click("cbDoorFiltr");
        p.click("rbSwitchOff");
        p.click("btSave");
        const std::string saved = "Запись настроек...\r\nНастроки записаны";
        const auto endsSaved = [&] {
            const std::string log = p.text("memoInfo");
            return log.size() >= saved.size() && log.compare(log.size() - saved.size(), saved.size(), saved) == 0;
        };
        EXPECT_TRUE(Eventually(endsSaved)) << p.text("memoInfo");
        EXPECT_EQ(p.boxText(), "");
        Picture(p, "settings");

        // Read back: the distance moved away here, then disconnect and connect again; the
        // editors show what the counter now holds.
        p.key(distance, VK_HOME);
        EXPECT_TRUE(Eventually([&] { return p.send("tbSpeed", TBM_GETPOS) != 130; }));
        p.click("btConnect");
        EXPECT_EQ(p.text("btConnect"), "Подключиться");
        p.click("btConnect");
        EXPECT_TRUE(Eventually([&] { return p.text("btConnect") == "Отключиться"; })) << p.text("btConnect");
        EXPECT_EQ(p.send("tbSpeed", TBM_GETPOS), 130);
        EXPECT_EQ(p.text("lbDist"), "130");
        EXPECT_TRUE(p.checked("cbDoorFiltr"));
        EXPECT_TRUE(p.checked("rbSwitchOff"));
        EXPECT_FALSE(p.checked("rbSwitchOn"));
        EXPECT_EQ(p.boxText(), "");

        p.close();
        EXPECT_TRUE(p.ended()) << "the window did not close";
    }

    const std::string trace = folder.read(L"обмен.trace");
    EXPECT_TRUE(Contains(trace, " -> ") && Contains(trace, "answer accepted")) << trace.substr(0, 400);

    // The close kept the connection choices beside the program's working folder.
    const std::string ini = folder.read(L"Config.ini");
    EXPECT_TRUE(ini.rfind("Interface=2\r\nBaudRateConnect=", 0) == 0) << ini;
    EXPECT_TRUE(Contains(ini, "\r\nAdrConn=250\r\nPort=" + port + "\r\n")) << ini;

    // And the next start comes back to them.
    Program again(folder.path());
    ASSERT_NE(again.window(), nullptr);
    EXPECT_EQ(again.text("cbInterface"), "RS485(COM)");
    EXPECT_EQ(again.text("cbComPort"), port);
    again.close();
    EXPECT_TRUE(again.ended());
}

TEST(WindowWalk, ABadAddressShowsTheStopBoxAtOnceAndAtTheCloseAndTheCorrectedOneIsSaved) {
    Folder folder;
    Program p(folder.path());
    ASSERT_NE(p.window(), nullptr) << "pp_conf.exe shows no window";
    const std::string notANumber = "pp_conf | '''' is not a valid integer value.";
    const auto dismiss = [&] {
        ::PostMessageW(::GetDlgItem(p.box(), IDOK), BM_CLICK, 0, 0);
        return Eventually([&] { return p.box() == nullptr; });
    };

    // The address emptied the way a person does: all of it selected, then Delete. The edit's
    // change handler cannot read it.
    const HWND address = p.control("leAdrConnRS");
    p.send("leAdrConnRS", EM_SETSEL, 0, -1);
    p.key(address, VK_DELETE);
    ASSERT_TRUE(Eventually([&] { return p.box() != nullptr; })) << "no box for the emptied address";
    EXPECT_EQ(p.boxText(), notANumber);
    EXPECT_EQ(p.boxIcon(), L"stop");
    ASSERT_TRUE(dismiss());
    EXPECT_EQ(p.text("leAdrConnRS"), "");

    // Nor can the close: the same box, and the window stays.
    p.close();
    ASSERT_TRUE(Eventually([&] { return p.box() != nullptr; })) << "no box at the close";
    EXPECT_EQ(p.boxText(), notANumber);
    ASSERT_TRUE(dismiss());
    EXPECT_FALSE(p.ended(500)) << "the window closed with a bad address";

    // The address typed again; this close goes through and keeps it.
    for (char c : std::string("17")) ::PostMessageW(address, WM_CHAR, static_cast<WPARAM>(c), 1);
    ASSERT_TRUE(Eventually([&] { return p.text("leAdrConnRS") == "17"; })) << p.text("leAdrConnRS");
    p.close();
    ASSERT_TRUE(p.ended()) << "the window did not close: " << p.boxText();
    EXPECT_TRUE(Contains(folder.read(L"Config.ini"), "\r\nAdrConn=17\r\n")) << folder.read(L"Config.ini");
}

}  // namespace
