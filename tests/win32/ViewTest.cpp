// The Windows view under wine on a virtual X server: every control where the description puts
// it with its text, input as the system delivers it reaching the model, the model mirrored
// without echo, the error box, the timer, the device watch's wake-up, and a screenshot of
// each tab written to the build folder.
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

#include "tests/win32/Png.h"
#include "tests/win32/Screenshot.h"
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
    // The clipboard's text, UTF-8.
    static std::string Clipboard() {
        if (!::OpenClipboard(nullptr)) return "(the clipboard cannot be opened)";
        std::string text;
        if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT))
            if (const auto* t = static_cast<const wchar_t*>(::GlobalLock(h))) {
                text = ui::win32::Narrow(t);
                ::GlobalUnlock(h);
            }
        ::CloseClipboard();
        return text;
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

TEST_F(View, ClientAreaAsDesignedAtNinetySixDpi) {
    ASSERT_EQ(view.dpi(), 96) << "the tests run at the design's scale";
    RECT r{};
    ::GetClientRect(view.hwnd(), &r);
    EXPECT_EQ(r.right, ui::kClientWidth);
    EXPECT_EQ(r.bottom, ui::kClientHeight);
    EXPECT_EQ(WindowText(view.hwnd()), ui::kFormCaption);
}

TEST_F(View, EveryControlAtItsBoundsWithItsText) {
    HWND tabs = w("pcPass");
    ASSERT_NE(tabs, nullptr);
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        SCOPED_TRACE(d.name);
        if (d.kind == tk::Kind::Timer) continue;
        HWND h = w(d.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(::GetDlgCtrlID(h), ui::win32::ControlId(d.name));
        if (d.kind == tk::Kind::TabSheet) {
            // The page fills the tab control's display area; its text is its tab's.
            const int i = d.name == std::string("tabPass") ? 0 : 1;
            wchar_t text[64] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            ASSERT_TRUE(::SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item)));
            EXPECT_EQ(ui::win32::Narrow(text), d.text);
            EXPECT_EQ(::GetParent(h), tabs);
            EXPECT_EQ(Shown(h), i == 0) << "the first tab shows";
            continue;
        }
        EXPECT_EQ(Shown(h), d.visible);
        const tk::Bounds at = BoundsOf(h);
        if (d.kind == tk::Kind::Label) {
            // Labels size themselves to their text: the place is the design's, the size the text's.
            EXPECT_EQ(at.left, d.bounds.left);
            EXPECT_EQ(at.top, d.bounds.top);
            EXPECT_EQ(at.height, d.bounds.height);
            // Widths as near as wine's Tahoma gets to the system's.
            EXPECT_NEAR(at.width, d.bounds.width, std::max(4.0, 0.12 * d.bounds.width));
            EXPECT_EQ(WindowText(h), d.text);
            EXPECT_TRUE(::GetWindowLongW(h, GWL_STYLE) & SS_NOPREFIX) << "texts from the counter are shown as they are";
            continue;
        }
        EXPECT_EQ(at, d.bounds) << at.left << "," << at.top << " " << at.width << "x" << at.height;
        switch (d.kind) {
        case tk::Kind::GroupBox:
        case tk::Kind::Button:
            EXPECT_EQ(WindowText(view.textWindow(d.name)), d.text);
            break;
        case tk::Kind::CheckBox:
        case tk::Kind::RadioButton:
            EXPECT_EQ(WindowText(h), d.text);
            EXPECT_EQ(::SendMessageW(h, BM_GETCHECK, 0, 0), BST_UNCHECKED);
            break;
        case tk::Kind::LabeledEdit: {
            EXPECT_EQ(WindowText(h), d.text);
            HWND caption = view.captionWindow(d.name);
            ASSERT_NE(caption, nullptr);
            const tk::Bounds cb = ui::CaptionBounds(d);
            const tk::Bounds shown = BoundsOf(caption);
            EXPECT_EQ(WindowText(caption), d.caption);
            EXPECT_EQ(shown.left, cb.left);
            EXPECT_EQ(shown.top, cb.top);
            EXPECT_EQ(shown.height, cb.height);
            EXPECT_NEAR(shown.width, cb.width, std::max(4.0, 0.12 * cb.width));
            EXPECT_EQ(::GetParent(caption), ::GetParent(h));
            break;
        }
        case tk::Kind::ComboBox: {
            std::vector<std::string> shown;
            for (int i = 0; i < ::SendMessageW(h, CB_GETCOUNT, 0, 0); ++i) {
                wchar_t item[64] = {};
                ::SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
                shown.push_back(ui::win32::Narrow(item));
            }
            EXPECT_EQ(shown, d.items);
            EXPECT_EQ(::SendMessageW(h, CB_GETCURSEL, 0, 0), d.itemIndex);
            EXPECT_EQ(WindowText(h), d.text);
            break;
        }
        case tk::Kind::TrackBar:
            EXPECT_EQ(::SendMessageW(h, TBM_GETRANGEMIN, 0, 0), d.min);
            EXPECT_EQ(::SendMessageW(h, TBM_GETRANGEMAX, 0, 0), d.max);
            EXPECT_EQ(::SendMessageW(h, TBM_GETPOS, 0, 0), d.position);
            break;
        case tk::Kind::Memo:
            EXPECT_EQ(WindowText(h), "");
            EXPECT_EQ((::GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL) != 0, d.scrollBars == ui::ScrollBars::Vertical);
            break;
        default: break;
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
                                       "leAdrConnRS", "cbBaudRateSetup", "tbSpeed",    "cbInd",     "btSave"};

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

TEST_F(View, TabOrderFollowsTheDescription) {
    // The focus chain of the dialog manager, from the memo on: within each container by tab
    // position, a group's controls where the group stands.
    std::vector<std::string> expected;
    std::function<void(const std::string&)> walk = [&](const std::string& parent) {
        std::vector<const ui::ControlDescription*> rows;
        for (const ui::ControlDescription& d : ui::WindowDescription())
            if (parent == d.parent && d.tabOrder >= 0) rows.push_back(&d);
        std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
        for (const ui::ControlDescription* d : rows) {
            if (d->kind == tk::Kind::GroupBox) {
                walk(d->name);
            } else if (d->kind == tk::Kind::PageControl) {
                walk(d->items[0]);  // the shown page
            } else if (d->kind != tk::Kind::TabSheet) {
                expected.push_back(d->name);
            }
        }
    };
    walk("Form1");
    // Only the controls that show take the focus.
    std::vector<std::string> shown;
    for (const std::string& n : expected)
        if (::IsWindowVisible(w(n)) || Row(n).visible) shown.push_back(n);
    view.show();
    pump();
    std::map<HWND, std::string> names;
    for (const ui::ControlDescription& d : ui::WindowDescription())
        if (HWND h = w(d.name)) names[h] = d.name;
    std::vector<std::string> chain;
    HWND first = ::GetNextDlgTabItem(view.hwnd(), nullptr, FALSE);
    for (HWND h = first; h && chain.size() < 40;) {
        chain.push_back(names.count(h) ? names[h] : "?");
        h = ::GetNextDlgTabItem(view.hwnd(), h, FALSE);
        if (h == first) break;
    }
    std::vector<std::string> want;
    for (const std::string& n : shown)
        if (::IsWindowVisible(w(n))) want.push_back(n);
    EXPECT_EQ(chain, want);
}

// ---- Input --------------------------------------------------------------------------------------

TEST_F(View, TypedCharactersGoThroughTheKeyHandlerFirst) {
    std::u16string seen;
    int changes = 0;
    model.leAdrChange.onKeyPress = [&](char16_t& k) {
        seen += k;
        if (k == u'x') k = 0;  // discarded
        if (k == u'y') k = u'7';  // replaced
    };
    model.leAdrChange.onChange = [&] { ++changes; };
    HWND edit = w("leAdrChange");
    for (wchar_t ch : std::wstring(L"1x2y")) ::SendMessageW(edit, WM_CHAR, ch, 0);
    EXPECT_EQ(seen, u"1x2y");
    EXPECT_EQ(model.leAdrChange.text(), "127");
    EXPECT_EQ(WindowText(edit), "127");
    EXPECT_EQ(changes, 3) << "one change per character that got in, none echoed back";
    ::SendMessageW(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(seen.back(), u'\b');
    EXPECT_EQ(model.leAdrChange.text(), "12");
    DWORD start = 0, end = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 2u);
}

TEST_F(View, APasteReachesTheModelAsTheEditsNewText) {
    HWND edit = w("leAdrChange");
    ::SetWindowTextW(edit, L"");
    model.leAdrChange.setText("");
    std::u16string seen;
    model.leAdrChange.onKeyPress = [&](char16_t& k) { seen += k; };
    ASSERT_TRUE(::OpenClipboard(view.hwnd()));
    ::EmptyClipboard();
    const wchar_t text[] = L"42";
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(::GlobalLock(mem), text, sizeof text);
    ::GlobalUnlock(mem);
    ::SetClipboardData(CF_UNICODETEXT, mem);
    ::CloseClipboard();
    ::SendMessageW(edit, WM_CHAR, 0x16, 0);  // Ctrl+V as the system delivers it
    EXPECT_EQ(seen, u"\x16") << "the handler saw Ctrl+V";
    EXPECT_EQ(model.leAdrChange.text(), "42");
}

TEST_F(View, ADiscardedPasteLeavesTheTextAlone) {
    HWND edit = w("leAdrChange");
    model.leAdrChange.onKeyPress = [&](char16_t& k) { if (k == 0x16) k = 0; };
    ::SendMessageW(edit, WM_CHAR, 0x16, 0);
    EXPECT_EQ(model.leAdrChange.text(), "");
    EXPECT_EQ(WindowText(edit), "");
}

TEST_F(View, ComboChoicesAndEditsRunTheChangeHandler) {
    HWND combo = w("cbBaudRateSetup");
    std::vector<int> seen;
    model.cbBaudRateSetup.onChange = [&] { seen.push_back(model.cbBaudRateSetup.itemIndex()); };
    // The down arrow in the closed box chooses the next item, as a user does.
    ::SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(model.cbBaudRateSetup.text(), Row("cbBaudRateSetup").items[1]);
    // Typed text in its field.
    HWND field = ::FindWindowExW(combo, nullptr, L"Edit", nullptr);
    ASSERT_NE(field, nullptr);
    ::SendMessageW(field, WM_CHAR, '5', 0);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(model.cbBaudRateSetup.text(), WindowText(combo));
    // Chosen from code: nothing runs, the box shows it.
    const int last = static_cast<int>(Row("cbBaudRateSetup").items.size()) - 1;
    model.cbBaudRateSetup.setItemIndex(last);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(WindowText(combo), Row("cbBaudRateSetup").items.back());
    EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), last);
}

TEST_F(View, EveryTrackBarNoticeReachesTheModelOneAtTheLimitIncluded) {
    HWND bar = w("tbSpeed");
    std::vector<int> seen;
    model.tbSpeed.onChange = [&] { seen.push_back(model.tbSpeed.position()); };
    ::SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 0);
    ::SendMessageW(bar, WM_KEYUP, VK_RIGHT, 0);  // ends the move: no second notice
    EXPECT_EQ(seen, std::vector<int>({16}));
    ::SendMessageW(bar, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(seen.back(), 18) << "page keys move by two";
    model.tbSpeed.setPosition(135);
    seen.clear();
    // Windows' track bar reports a key at its limit too; wine's stays silent there, so the
    // notice is sent to the parent as the control sends it.
    ::SendMessageW(::GetParent(bar), WM_HSCROLL, TB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(seen, std::vector<int>({135})) << "a notice at the limit still runs the handler";
    // A handler that moves it elsewhere is shown.
    model.tbSpeed.onChange = [&] { model.tbSpeed.setPosition(50); };
    ::SendMessageW(bar, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(::SendMessageW(bar, TBM_GETPOS, 0, 0), 50);
}

TEST_F(View, ClicksOnButtonsCheckBoxesAndRadioButtons) {
    int saves = 0, inds = 0, ons = 0, offs = 0;
    model.btSave.onClick = [&] { ++saves; };
    model.cbInd.onClick = [&] { ++inds; };
    model.rbSwitchOn.onClick = [&] { ++ons; };
    model.rbSwitchOff.onClick = [&] { ++offs; };
    model.rbSwitchOn.setPartner(&model.rbSwitchOff);
    model.rbSwitchOff.setPartner(&model.rbSwitchOn);
    ::SendMessageW(view.textWindow("btSave"), BM_CLICK, 0, 0);
    EXPECT_EQ(saves, 1);
    ::SendMessageW(w("cbInd"), BM_CLICK, 0, 0);
    EXPECT_EQ(inds, 1);
    EXPECT_TRUE(model.cbInd.checked());
    EXPECT_EQ(::SendMessageW(w("cbInd"), BM_GETCHECK, 0, 0), BST_CHECKED);
    ::SendMessageW(w("rbSwitchOn"), BM_CLICK, 0, 0);
    ::SendMessageW(w("rbSwitchOff"), BM_CLICK, 0, 0);
    EXPECT_EQ(ons, 1);
    EXPECT_EQ(offs, 1);
    EXPECT_EQ(::SendMessageW(w("rbSwitchOn"), BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the partner is shown unchecked";
    EXPECT_EQ(::SendMessageW(w("rbSwitchOff"), BM_GETCHECK, 0, 0), BST_CHECKED);
    // A check box whose handler puts it back shows the model's state.
    model.cbInd.onClick = [&] { if (model.cbInd.checked()) model.cbInd.setChecked(false); };
    ::SendMessageW(w("cbInd"), BM_CLICK, 0, 0);
    EXPECT_FALSE(model.cbInd.checked());
    EXPECT_EQ(::SendMessageW(w("cbInd"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(View, ModelChangesAreMirroredWithoutEcho) {
    int changes = 0;
    model.leAdrConnRS.onChange = [&] { ++changes; };
    model.leAdrConnRS.setText("17");
    EXPECT_EQ(WindowText(w("leAdrConnRS")), "17");
    EXPECT_EQ(changes, 1);
    model.lbIn.setText("123");
    EXPECT_EQ(WindowText(w("lbIn")), "123");
    model.leAdrConnRS.setVisible(false);
    EXPECT_FALSE(Shown(w("leAdrConnRS")));
    EXPECT_FALSE(Shown(view.captionWindow("leAdrConnRS"))) << "the caption goes with its edit";
    model.memoInfo.append("first");
    model.memoInfo.append("second");
    EXPECT_EQ(WindowText(w("memoInfo")), "first\r\nsecond");
    model.memoInfo.clear();
    EXPECT_EQ(WindowText(w("memoInfo")), "");
    // The faults memo, an edit, after it was emptied.
    model.memoError.append("first");
    model.memoError.clear();
    model.memoError.append("Устройство работает нормально.");
    model.memoError.append("second");
    EXPECT_EQ(WindowText(w("memoError")), "Устройство работает нормально.\r\nsecond");
    model.pcPass.setActivePageIndex(1);
    EXPECT_TRUE(Shown(w("tabPassCfg")));
    EXPECT_FALSE(Shown(w("tabPass")));
}

// The log on screen is the memo's lines, its oldest dropped with the memo's; its text (what
// programs reading the window get) is the lines joined as a text field joins them.
TEST_F(View, TheLogFollowsTheMemoPastItsLimit) {
    model.memoInfo.setLineLimit(20);
    for (int i = 0; i < 95; ++i) {
        model.memoInfo.append("Строка " + std::to_string(i));
        std::string expected;
        for (const std::string& line : model.memoInfo.lines()) expected += (expected.empty() ? "" : "\r\n") + line;
        ASSERT_EQ(WindowText(w("memoInfo")), expected) << i;
        ASSERT_EQ(Rows(), static_cast<int>(model.memoInfo.lines().size())) << i;
    }
    // 95 lines with a limit of 20, two dropped at a time: the newest 21 are left.
    EXPECT_EQ(Rows(), 21);
    // After a rewrite the newest line is in sight.
    model.memoInfo.clear();
    model.memoInfo.append("Чтение настроек...");
    EXPECT_EQ(Rows(), 1);
    model.memoInfo.setLineLimit(10000);
    for (int i = 0; i < 900; ++i) model.memoInfo.append("Ошибка при приеме RS485 null 09:05:07");
    EXPECT_EQ(Rows(), 901);
    EXPECT_TRUE(NewestInSight());
    EXPECT_GT(::GetWindowTextLengthW(w("memoInfo")), 32767) << "past a text field's own limit the log goes on";
}

// At its end the log follows its newest line; scrolled up, the user keeps the lines in sight
// while new ones come below and old ones go above.
TEST_F(View, TheLogStaysWhereTheUserScrolled) {
    model.memoInfo.setLineLimit(100);
    for (int i = 0; i < 60; ++i) model.memoInfo.append("Строка " + std::to_string(i));
    ASSERT_TRUE(NewestInSight());
    HWND log = w("memoInfo");
    ::SendMessageW(log, LB_SETTOPINDEX, 5, 0);
    ASSERT_EQ(TopLine(), "Строка 5");
    for (int i = 60; i < 105; ++i) model.memoInfo.append("Строка " + std::to_string(i));
    EXPECT_EQ(TopLine(), "Строка 5");
    // At 110 lines the oldest 10 go, the one in sight among them.
    for (int i = 105; i < 112; ++i) model.memoInfo.append("Строка " + std::to_string(i));
    EXPECT_EQ(model.memoInfo.lines().front(), "Строка 10");
    EXPECT_EQ(TopLine(), "Строка 10") << "the line in sight went: the oldest kept is shown";
    ::SendMessageW(log, LB_SETTOPINDEX, static_cast<WPARAM>(Rows() - 1), 0);
    ASSERT_TRUE(NewestInSight());
    model.memoInfo.append("Строка 112");
    EXPECT_TRUE(NewestInSight()) << "back at the end, it follows again";
}

// Whole lines are selected and copied as the text field copied them: Ctrl+C and the copy
// message take the selected lines in order, Ctrl+A selects every line; a line wider than the
// log is copied whole.
TEST_F(View, TheLogCopiesWholeSelectedLines) {
    const std::string wide(300, 'x');
    for (const std::string& line : {std::string("Порт открыт..."), std::string("Чтение настроек..."), wide,
                                    std::string("Настройки прочитаны")})
        model.memoInfo.append(line);
    HWND log = w("memoInfo");
    ::SendMessageW(log, LB_SETSEL, TRUE, 3);
    ::SendMessageW(log, LB_SETSEL, TRUE, 0);
    ::SendMessageW(log, WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), "Порт открыт...\r\nНастройки прочитаны");

    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::SendMessageW(log, WM_KEYDOWN, 'A', 0);
    ::SendMessageW(log, WM_KEYDOWN, 'C', 0);
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    EXPECT_EQ(::SendMessageW(log, LB_GETSELCOUNT, 0, 0), 4);
    EXPECT_EQ(Clipboard(), "Порт открыт...\r\nЧтение настроек...\r\n" + wide + "\r\nНастройки прочитаны");

    // Nothing selected: the clipboard keeps what it had.
    ::SendMessageW(log, LB_SETSEL, FALSE, -1);
    ::SendMessageW(log, WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), "Порт открыт...\r\nЧтение настроек...\r\n" + wide + "\r\nНастройки прочитаны");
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

// A handler that waits on a link goes on off the window's thread: the window serves its
// messages meanwhile, holds the input for it and hands it over after, in order, a tick once.
TEST_F(View, AHandlerWaitingOnALinkLeavesTheWindowFreeAndItsInputHeld) {
    std::mutex mutex;
    std::condition_variable released;
    bool goOn = false;
    std::vector<std::string> calls;
    auto hook = view.linkWaitHook();
    model.btConnect.onClick = [&] {
        calls.push_back("btConnect");
        model.memoInfo.append("asked");
        hook();
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return goOn; });
        model.memoInfo.append("answer");
    };
    model.cbInd.onClick = [&] { calls.push_back("cbInd"); };
    model.Timer1.onTimer = [&] { calls.push_back("tick"); };
    model.Timer1.setInterval(10);
    model.Timer1.setEnabled(true);
    view.show(SW_SHOWNOACTIVATE);

    ::SendMessageW(view.textWindow("btConnect"), BM_CLICK, 0, 0);
    ASSERT_TRUE(view.busy());
    ::SendMessageW(w("cbInd"), BM_CLICK, 0, 0);
    for (int i = 0; i < 10; ++i) view.pump(10);  // a few ticks come meanwhile
    EXPECT_EQ(calls, std::vector<std::string>{"btConnect"});
    // The model is not read while the handler may change it: what it did before it let the
    // window go shows only at its end.
    EXPECT_EQ(WindowText(w("memoInfo")), "");
    {
        const std::lock_guard lock(mutex);
        goOn = true;
    }
    released.notify_all();
    const DWORD until = ::GetTickCount() + 5000;
    while (view.busy() && ::GetTickCount() < until) view.pump(10);
    ASSERT_FALSE(view.busy());
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ((std::vector<std::string>(calls.begin(), calls.begin() + 3)),
              (std::vector<std::string>{"btConnect", "cbInd", "tick"}));
    EXPECT_EQ(WindowText(w("memoInfo")), "asked\r\nanswer");
    model.Timer1.setEnabled(false);
}

TEST_F(View, AWideTotalShrinksOnItsBaselineWithinItsRoom) {
    const tk::Bounds designed = BoundsOf(w("lbIn"));
    model.lbIn.setText("-2147483648");
    const tk::Bounds shown = BoundsOf(w("lbIn"));
    EXPECT_LE(shown.width, Row("lbIn").shrinkToWidth);
    EXPECT_LT(shown.height, designed.height);
    EXPECT_GT(shown.top, designed.top) << "a smaller font on the same baseline sits lower";
    model.lbIn.setText("0");
    EXPECT_EQ(BoundsOf(w("lbIn")), designed);
}

TEST_F(View, AnErrorInAHandlerShowsTheStopBoxAndTheProgramGoesOn) {
    model.btSave.onClick = [] { tk::StrToInt("abc"); };
    ::SendMessageW(view.textWindow("btSave"), BM_CLICK, 0, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, ui::win32::ProgramTitle());
    EXPECT_EQ(boxes[0].text, "''abc'' is not a valid integer value.");
    EXPECT_EQ(ui::win32::ProgramTitle(), "ui_win32_tests") << "the executable's name by the title rule";
}

TEST_F(View, TheTimerTicksAtItsIntervalWhileEnabled) {
    int ticks = 0;
    model.Timer1.onTimer = [&] { ++ticks; };
    model.Timer1.setInterval(20);
    model.Timer1.setEnabled(true);
    const DWORD until = ::GetTickCount() + 2000;
    while (ticks < 2 && ::GetTickCount() < until) view.pump(50);
    EXPECT_GE(ticks, 2);
    model.Timer1.setEnabled(false);
    const int stopped = ticks;
    for (int i = 0; i < 4; ++i) view.pump(30);
    EXPECT_EQ(ticks, stopped);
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

TEST(ViewClose, ARefusedCloseKeepsTheWindowAndTheNextOneEndsIt) {
    ui::FormModel model;
    int closes = 0;
    FormView view(model, [&] {
        if (++closes == 1) tk::StrToInt("");
    });
    std::vector<Box> boxes;
    view.setErrorBox([&](const std::string& t, const std::string& x) { boxes.push_back({t, x}); });
    ::SendMessageW(view.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_NE(view.hwnd(), nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    ::SendMessageW(view.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(view.hwnd(), nullptr);
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(view.pump(0));
}

// ---- A picture of each tab, for a person to look at ------------------------------------------

TEST_F(View, ScreenshotOfEachTab) {
    ::SetWindowPos(view.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    view.show();
    const char* names[] = {"state", "settings"};
    for (int tab = 0; tab < 2; ++tab) {
        model.pcPass.setActivePageIndex(tab);
        ::RedrawWindow(view.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        for (int i = 0; i < 10; ++i) view.pump(20);
        const win32_test::Screenshot shot = win32_test::CaptureClient(view.hwnd());
        EXPECT_GT(shot.colours, 3u) << "something is drawn";
        const std::string path = std::string(PP_BUILD_DIR) + "/win-screenshot-" + names[tab] + ".png";
        EXPECT_TRUE(win32_test::WritePng(path, shot.width, shot.height, shot.rgb)) << path;
    }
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
