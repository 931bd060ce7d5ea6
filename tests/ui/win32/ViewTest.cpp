// What only the Windows view has, under wine on a virtual X server: each control's id, Tahoma
// at the designed sizes, a move to another monitor's dots per inch, captions for screen
// readers, the log's own list box (its text, the copy message, its menu, its accessible object,
// its drawn rows) and the device watch's wake-up. What both views promise is in
// tests/ui/ViewContract.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <oleacc.h>

#include "tests/ui/win32/Clipboard.h"
#include "tests/ui/win32/Png.h"
#include "tests/ui/win32/Screenshot.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/toolkit/Convert.h"
#include "ui/win32/ControlAdapters.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/FormView.h"

namespace {

using ui::win32::FormView;
using ui::win32::WindowText;

struct Box {
    std::string title;
    std::string text;
};

// A form model with a recorder on the handlers the input tests look at.
class View : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
    }
    void SetUp() override {
        view.setErrorBox([this](const std::string& title, const std::string& text) { boxes.push_back({title, text}); });
    }
    HWND w(const std::string& name) { return view.window(name); }
    void pump() {
        for (int i = 0; i < 5; ++i) view.pump(0);
    }
    // The bounds of a window in its parent's client area.
    static tk::Bounds BoundsOf(HWND hwnd) {
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    static bool Shown(HWND hwnd) { return (::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }
    // The log's rows, the line on its top row, and whether its newest row is in sight.
    int Rows() { return static_cast<int>(::SendMessageW(w("memoInfo"), LB_GETCOUNT, 0, 0)); }
    std::string TopLine() {
        pump();
        const auto top = static_cast<size_t>(::SendMessageW(w("memoInfo"), LB_GETTOPINDEX, 0, 0));
        return top < model.memoInfo.lines().size() ? std::string(model.memoInfo.lines()[top]) : std::string();
    }
    bool NewestInSight() {
        pump();  // the log scrolls once the window serves its messages
        HWND log = w("memoInfo");
        RECT row{};
        ::SendMessageW(log, LB_GETITEMRECT, static_cast<WPARAM>(Rows() - 1), reinterpret_cast<LPARAM>(&row));
        RECT client{};
        ::GetClientRect(log, &client);
        return row.top >= 0 && row.bottom <= client.bottom;
    }

    ui::FormModel model;
    FormView view{model};
    std::vector<Box> boxes;
};

const ui::ControlDescription& Row(const std::string& name) {
    for (const ui::ControlDescription& d : ui::WindowDescription())
        if (name == d.name) return d;
    throw std::logic_error(name);
}

// ---- The design ---------------------------------------------------------------------------------

TEST_F(View, TheTestsRunAtTheDesignsNinetySixDpi) { ASSERT_EQ(view.dpi(), 96) << "the tests run at the design's scale"; }

// What the shared contract leaves to this view: each control's id, the pages in the tab
// control, and labels that show a counter's text as it is.
TEST_F(View, EachControlHasItsIdAndLabelsShowTheirTextAsItIs) {
    HWND tabs = w("pcPass");
    ASSERT_NE(tabs, nullptr);
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        SCOPED_TRACE(d.name);
        if (d.kind == tk::Kind::Timer) continue;
        HWND h = w(d.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(::GetDlgCtrlID(h), ui::win32::ControlId(d.name));
        if (d.kind == tk::Kind::TabSheet) {
            EXPECT_EQ(::GetParent(h), tabs);
        }
        if (d.kind == tk::Kind::Label) {
            EXPECT_TRUE(::GetWindowLongW(h, GWL_STYLE) & SS_NOPREFIX) << "texts from the counter are shown as they are";
        }
    }
}

TEST_F(View, FontsAreTahomaAtTheDesignedSizes) {
    for (const char* name : {"lbInText", "lbIn", "lbDoor", "btConnect", "cbInterface"}) {
        SCOPED_TRACE(name);
        HFONT f = reinterpret_cast<HFONT>(::SendMessageW(w(name), WM_GETFONT, 0, 0));
        ASSERT_NE(f, nullptr);
        LOGFONTW lf{};
        ::GetObjectW(f, sizeof lf, &lf);
        EXPECT_EQ(std::wstring(lf.lfFaceName), L"Tahoma");
        EXPECT_EQ(-lf.lfHeight, ui::win32::PixelSize(Row(name).font, 96));
    }
}

// Another monitor's scale, as the system announces it: the new dots per inch and the window
// rectangle it suggests there.
class ViewDpi : public View {
protected:
    // The virtual screen is 1024 pixels wide, and the system keeps a window within the screen
    // it knows (its largest tracking size); a monitor at 144 dpi is wider than the window
    // there, so the test answers that question as such a monitor would.
    void SetUp() override {
        View::SetUp();
        viewProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(view.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WideMonitor)));
    }
    void TearDown() override { ::SetWindowLongPtrW(view.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(viewProc)); }
    static LRESULT CALLBACK WideMonitor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        const LRESULT r = ::CallWindowProcW(viewProc, hwnd, msg, wp, lp);
        if (msg == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lp)->ptMaxTrackSize = {4096, 4096};
        return r;
    }
    static inline WNDPROC viewProc = nullptr;

    void changeDpi(int dpi, POINT at) {
        RECT frame{0, 0, ::MulDiv(ui::kClientWidth, dpi, 96), ::MulDiv(ui::kClientHeight, dpi, 96)};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(view.hwnd(), GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongW(view.hwnd(), GWL_EXSTYLE)));
        suggested = {at.x, at.y, at.x + frame.right - frame.left, at.y + frame.bottom - frame.top};
        ::SendMessageW(view.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }
    int fontHeight(HWND h) {
        LOGFONTW lf{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return -lf.lfHeight;
    }
    // A control's window with the font size it is drawn in; a group's is its frame's.
    struct Drawn {
        const char* name;
        HWND text;
        tk::FontSize size;
    };
    std::vector<Drawn> fontsShown() {
        std::vector<Drawn> all;
        for (const char* name : {"lbInText", "lbIn", "lbDoor", "btConnect", "cbInterface", "memoInfo", "pcPass", "gbInteface"})
            all.push_back({name, view.textWindow(name), Row(name).font});
        all.push_back({"leAdrConnRS caption", view.captionWindow("leAdrConnRS"), tk::FontSize::Normal});
        return all;
    }
    RECT suggested{};
};

// Controls of each kind and depth: on the window, in a group of the shown page, on the hidden page.
const char* const kScaledControls[] = {"pcPass",      "memoInfo",        "gbInteface", "btConnect", "cbInterface",
                                       "leAdrConnRS", "cbBaudRateSetup", "tbSpeed",    "cbInd",     "btSave",
                                       "gbAccWalk",   "leAccPasses",     "btAccNext",  "btAccSave"};

TEST_F(ViewDpi, AMonitorAtOneAndAHalfTimesScalesEverythingAndBackAgain) {
    ASSERT_EQ(view.dpi(), 96);
    std::map<std::string, int> at96;
    for (const Drawn& s : fontsShown()) at96[s.name] = fontHeight(s.text);

    changeDpi(144, {40, 30});
    EXPECT_EQ(view.dpi(), 144);
    RECT client{}, outer{};
    ::GetClientRect(view.hwnd(), &client);
    ::GetWindowRect(view.hwnd(), &outer);
    EXPECT_NEAR(client.right, 1041, 1);
    EXPECT_NEAR(client.bottom, 682, 1);
    EXPECT_EQ(outer.left, suggested.left) << "where the system suggests";
    EXPECT_EQ(outer.top, suggested.top);
    for (const char* name : kScaledControls) {
        SCOPED_TRACE(name);
        const tk::Bounds d = Row(name).bounds;
        const tk::Bounds at = BoundsOf(w(name));
        EXPECT_NEAR(at.left, d.left * 1.5, 1);
        EXPECT_NEAR(at.top, d.top * 1.5, 1);
        EXPECT_NEAR(at.width, d.width * 1.5, 1);
        EXPECT_NEAR(at.height, d.height * 1.5, 1);
    }
    // A label keeps its designed top left; its size is its text's.
    for (const char* name : {"lbInText", "lbDoorText", "Label7"}) {
        SCOPED_TRACE(name);
        const tk::Bounds at = BoundsOf(w(name));
        EXPECT_NEAR(at.left, Row(name).bounds.left * 1.5, 1);
        EXPECT_NEAR(at.top, Row(name).bounds.top * 1.5, 1);
    }
    const tk::Bounds caption = BoundsOf(view.captionWindow("leAdrConnRS"));
    EXPECT_NEAR(caption.left, ui::CaptionBounds(Row("leAdrConnRS")).left * 1.5, 1);
    EXPECT_NEAR(caption.top, ui::CaptionBounds(Row("leAdrConnRS")).top * 1.5, 1);
    for (const Drawn& s : fontsShown()) {
        SCOPED_TRACE(s.name);
        EXPECT_NEAR(fontHeight(s.text), at96[s.name] * 1.5, 1);
        EXPECT_EQ(fontHeight(s.text), ui::win32::PixelSize(s.size, 144));
    }

    changeDpi(96, {0, 0});
    EXPECT_EQ(view.dpi(), 96);
    ::GetClientRect(view.hwnd(), &client);
    EXPECT_EQ(client.right, ui::kClientWidth);
    EXPECT_EQ(client.bottom, ui::kClientHeight);
    for (const char* name : kScaledControls) EXPECT_EQ(BoundsOf(w(name)), Row(name).bounds) << name;
    for (const char* name : {"lbInText", "lbDoorText", "Label7"}) {
        EXPECT_EQ(BoundsOf(w(name)).left, Row(name).bounds.left) << name;
        EXPECT_EQ(BoundsOf(w(name)).top, Row(name).bounds.top) << name;
        EXPECT_EQ(BoundsOf(w(name)).height, Row(name).bounds.height) << name;
    }
    for (const Drawn& s : fontsShown()) EXPECT_EQ(fontHeight(s.text), at96[s.name]) << s.name;
}

// At fractional scales (125 %, 150 %, 175 %) every control and every group's frame lies within
// its parent, and controls designed to meet still meet: a control whose far edge rounded a
// pixel past its parent's would lose that edge of its frame (the log's lower edge at 175 %).
TEST_F(ViewDpi, AtFractionalScalesEveryFrameLiesWithinItsParent) {
    for (int dpi : {120, 144, 168}) {
        SCOPED_TRACE(dpi);
        changeDpi(dpi, {0, 0});
        ASSERT_EQ(view.dpi(), dpi);
        for (const ui::ControlDescription& d : ui::WindowDescription()) {
            // Labels take their text's size; the timer and the pages are placed by others.
            if (d.kind == tk::Kind::Label || d.kind == tk::Kind::Timer || d.kind == tk::Kind::TabSheet) continue;
            SCOPED_TRACE(d.name);
            std::vector<HWND> windows{w(d.name)};
            if (d.kind == tk::Kind::GroupBox) windows.push_back(view.textWindow(d.name));
            for (HWND h : windows) {
                RECT inside{};
                ::GetClientRect(::GetParent(h), &inside);
                const tk::Bounds at = BoundsOf(h);
                EXPECT_GE(at.left, 0);
                EXPECT_GE(at.top, 0);
                EXPECT_LE(at.left + at.width, inside.right);
                // A combo box's window reaches down over its list.
                if (d.kind != tk::Kind::ComboBox) {
                    EXPECT_LE(at.top + at.height, inside.bottom);
                }
            }
        }
        // The group's frame is its whole window.
        const tk::Bounds group = BoundsOf(w("gbError"));
        const tk::Bounds frame = BoundsOf(view.textWindow("gbError"));
        EXPECT_EQ(frame.width, group.width);
        EXPECT_EQ(frame.height, group.height);
        // The log fills the window's lower part to its very edges, just below the tabs.
        RECT client{};
        ::GetClientRect(view.hwnd(), &client);
        const tk::Bounds log = BoundsOf(w("memoInfo"));
        const tk::Bounds tabs = BoundsOf(w("pcPass"));
        EXPECT_EQ(log.left + log.width, client.right);
        EXPECT_EQ(log.top + log.height, client.bottom);
        EXPECT_EQ(tabs.top + tabs.height, log.top);
    }
    changeDpi(96, {0, 0});
}

// The system names a control for screen readers by the text just before it: each caption
// precedes its control.
TEST_F(View, EachCaptionPrecedesItsControl) {
    const std::pair<const char*, const char*> named[] = {
        {"cbInterface", "Интерфейс"}, {"cbBaudRateConnect", "Скорость"}, {"cbComPort", "Порт"},
        {"leAdrConnRS", "Адрес датчика"}, {"leAdrChange", "Адрес"},      {"cbBaudRateSetup", "Скорость"},
    };
    for (const auto& [control, caption] : named) {
        HWND before = ::GetWindow(w(control), GW_HWNDPREV);
        ASSERT_NE(before, nullptr) << control;
        EXPECT_EQ(WindowText(before), caption) << control;
    }
}

// ---- Input --------------------------------------------------------------------------------------

// The system's track bar keys (the arrows, Home and End are the contract's): Page Down moves two
// towards the far end. Windows' track bar reports a key at its limit too; wine's stays silent
// there, so that notice is sent to the parent as the control sends it.
TEST_F(View, TrackBarPageKeysAndANoticeAtTheLimitRunTheHandler) {
    HWND bar = w("tbSpeed");
    std::vector<int> seen;
    model.tbSpeed.onChange = [&] { seen.push_back(model.tbSpeed.position()); };
    model.tbSpeed.setPosition(16);  // from code, the handler runs too
    seen.clear();
    ::SendMessageW(bar, WM_KEYDOWN, VK_NEXT, 0);
    ::SendMessageW(bar, WM_KEYUP, VK_NEXT, 0);
    EXPECT_EQ(seen, std::vector<int>({18})) << "page keys move by two";
    model.tbSpeed.setPosition(135);
    seen.clear();
    ::SendMessageW(::GetParent(bar), WM_HSCROLL, TB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(seen, std::vector<int>({135}));
}

// The log's text (what programs reading the window get) is its lines joined as a text field
// joins them, and goes on past a text field's own limit.
TEST_F(View, TheLogsTextGoesPastATextFieldsLimit) {
    model.memoInfo.append("Чтение настроек...");
    for (int i = 0; i < 900; ++i) model.memoInfo.append("Ошибка при приеме RS485 null 09:05:07");
    EXPECT_EQ(Rows(), 901);
    const std::string head = "Чтение настроек...\r\nОшибка";
    EXPECT_EQ(WindowText(w("memoInfo")).substr(0, head.size()), head);
    EXPECT_GT(::GetWindowTextLengthW(w("memoInfo")), 32767) << "past a text field's own limit the log goes on";
}

// The copy message, as programs and the edit menu send it, copies the selected lines in order.
TEST_F(View, TheCopyMessageCopiesTheSelectedLines) {
    for (const char* line : {"Порт открыт...", "Чтение настроек...", "Настройки прочитаны"}) model.memoInfo.append(line);
    HWND log = w("memoInfo");
    ::SendMessageW(log, LB_SETSEL, TRUE, 2);
    ::SendMessageW(log, LB_SETSEL, TRUE, 0);
    ::SendMessageW(log, WM_COPY, 0, 0);
    EXPECT_EQ(win32_test::ClipboardText(), "Порт открыт...\r\nНастройки прочитаны");
    ::SendMessageW(log, LB_SETSEL, FALSE, -1);
    ::SendMessageW(log, WM_COPY, 0, 0);
    EXPECT_EQ(win32_test::ClipboardText(), "Порт открыт...\r\nНастройки прочитаны") << "nothing selected: the clipboard keeps it";
}

// The log's menu, as the right mouse button opens it: "Copy" is greyed while no line is selected,
// and "Select all" (chosen by its underlined letter) selects every line.
TEST_F(View, TheLogsMenuOffersCopyAndSelectAll) {
    model.memoInfo.append("Порт открыт...");
    model.memoInfo.append("Чтение настроек...");
    HWND log = w("memoInfo");
    static std::vector<std::pair<std::string, bool>> items;  // text, greyed
    items.clear();
    // The menu runs its own loop; a timer of the thread looks at it from inside and answers.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND popup = ::FindWindowW(L"#32768", nullptr);
        if (!popup) return;
        ::KillTimer(nullptr, id);
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            items.emplace_back(ui::win32::Narrow(text), (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0);
        }
        ::PostMessageW(popup, WM_CHAR, L'в', 0);
    });
    ASSERT_NE(timer, 0u);
    RECT r{};
    ::GetWindowRect(log, &r);
    ::SendMessageW(log, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(log), MAKELPARAM(r.left + 10, r.top + 10));
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"&Копировать\tCtrl+C", true}, {"Выделить &все\tCtrl+A", false}}));
    EXPECT_EQ(::SendMessageW(log, LB_GETSELCOUNT, 0, 0), 2);
}

// A screen reader hears the log by its short name and each row by its line, with its role and
// whether it is selected: the list box itself keeps no text that it could tell.
TEST_F(View, AScreenReaderHearsTheLogsNameAndEachLine) {
    model.memoInfo.append("Порт открыт...");
    model.memoInfo.append("Чтение настроек...");
    HWND log = w("memoInfo");
    ::SendMessageW(log, LB_SETSEL, TRUE, 1);
    IAccessible* account = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(log, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&account)), S_OK);
    ASSERT_NE(account, nullptr);
    auto child = [](long id) {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    };
    auto name = [&](long id) {
        BSTR text = nullptr;
        if (account->get_accName(child(id), &text) != S_OK || !text) return std::string("(no name)");
        std::string narrow = ui::win32::Narrow(text);
        ::SysFreeString(text);
        return narrow;
    };
    auto number = [&](HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), long id) {
        VARIANT v;
        ::VariantInit(&v);
        return (account->*get)(child(id), &v) == S_OK && v.vt == VT_I4 ? v.lVal : -1L;
    };
    long count = 0;
    EXPECT_EQ(account->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(name(CHILDID_SELF), "Журнал");
    EXPECT_EQ(number(&IAccessible::get_accRole, CHILDID_SELF), ROLE_SYSTEM_LIST);
    EXPECT_EQ(name(1), "Порт открыт...");
    EXPECT_EQ(name(2), "Чтение настроек...");
    EXPECT_EQ(name(3), "(no name)") << "no third row";
    EXPECT_EQ(number(&IAccessible::get_accRole, 2), ROLE_SYSTEM_LISTITEM);
    EXPECT_EQ(number(&IAccessible::get_accState, 1) & STATE_SYSTEM_SELECTED, 0);
    EXPECT_NE(number(&IAccessible::get_accState, 2) & STATE_SYSTEM_SELECTED, 0);
    // Rows that come later are heard too.
    model.memoInfo.append("Настройки прочитаны");
    EXPECT_EQ(name(3), "Настройки прочитаны");
    account->Release();
}

// The rows are drawn: a line's row has text on the window's colour, a selected row the
// selection's colour, and the rows below the last line stay empty.
TEST_F(View, TheLogDrawsItsLinesAndTheSelection) {
    ::SetWindowPos(view.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    view.show();
    model.memoInfo.append("Порт открыт...");
    model.memoInfo.append("Чтение настроек...");
    HWND log = w("memoInfo");
    ::SendMessageW(log, LB_SETSEL, TRUE, 1);
    ::RedrawWindow(log, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    for (int i = 0; i < 5; ++i) view.pump(20);
    const win32_test::Screenshot shot = win32_test::CaptureClient(log);
    ASSERT_GT(shot.width, 0);
    const int row = static_cast<int>(::SendMessageW(log, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(row, 8);
    auto colours = [&](int top, int bottom) {
        std::map<COLORREF, int> seen;
        for (int y = top; y < bottom && y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
                ++seen[RGB(p[0], p[1], p[2])];
            }
        return seen;
    };
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const auto first = colours(0, row);
    EXPECT_GT(first.size(), 1u) << "text on the first row";
    EXPECT_GT(first.count(window), 0u);
    EXPECT_EQ(first.count(highlight), 0u);
    const auto second = colours(row, 2 * row);
    EXPECT_GT(second.count(highlight) ? second.at(highlight) : 0, shot.width) << "the selected row";
    EXPECT_GT(second.size(), 1u) << "text on the selected row";
    const auto below = colours(3 * row, shot.height);
    EXPECT_EQ(below.size(), 1u) << "nothing below the last line";
}

TEST_F(View, TheWatchedEventWakesTheLoopAndRunsItsHandlerAsAnEntry) {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int runs = 0;
    view.watchEvent(event, [&] {
        ++runs;
        ::ResetEvent(event);
        tk::StrToInt("x");  // an error there is shown, not thrown through the loop
    });
    view.pump(0);
    EXPECT_EQ(runs, 0);
    ::SetEvent(event);
    view.pump(1000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.size(), 1u);
    view.watchEvent(nullptr, {});
    ::CloseHandle(event);
}

// The window has no default button: Return in the address field sends nothing, even once Save
// has had the focus (the dialog manager moves it with Tab here as in a dialog).
TEST_F(View, ReturnInAnEditClicksNoButtonThatHadTheFocusBefore) {
    int saves = 0;
    model.btSave.onClick = [&] { ++saves; };
    model.pcPass.setActivePageIndex(1);
    view.show(SW_SHOWNORMAL);
    pump();
    auto press = [&](HWND target, UINT vk) {
        ::PostMessageW(target, WM_KEYDOWN, vk, 1);
        ::PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
        pump();
    };
    ::SetFocus(w("btDefault"));
    press(w("btDefault"), VK_TAB);
    ASSERT_EQ(::GetFocus(), w("btSave")) << "Tab goes from the defaults' button to Save";
    press(w("btSave"), VK_TAB);
    ASSERT_EQ(::GetFocus(), w("leAdrChange"));
    press(w("leAdrChange"), VK_RETURN);
    EXPECT_EQ(saves, 0) << "Return in the address field sent the settings";
}

}  // namespace
