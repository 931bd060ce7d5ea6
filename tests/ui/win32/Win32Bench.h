// The view contract's bench for the Windows view under wine: the controls read with their own
// messages and driven with the messages the system delivers for a user's input. The one place
// these tests depend on the Windows view's own API.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/ViewContract.h"
#include "tests/ui/win32/Clipboard.h"
#include "tests/ui/win32/Png.h"
#include "tests/ui/win32/Screenshot.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/FormView.h"

namespace win32_test {

using ui::win32::WindowText;
using view_contract::ViewBox;
using view_contract::ViewKey;
using view_contract::ViewShot;

// The bounds of a window in its parent's client area.
inline tk::Bounds BoundsOf(HWND hwnd) {
    // GetWindowRect gives screen coordinates. MapWindowPoints treats the RECT as two POINTs, hence
    // the count of 2, and moves both corners into the parent's client area. A child at screen
    // (110, 220) under a client origin at (100, 200) comes out at (10, 20).
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Only the WS_VISIBLE bit is read, so a control counts as shown even under a hidden parent.
// showing() asks IsWindowVisible, which looks at the parents too.
inline bool Shown(HWND hwnd) { return (::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

// Splits on CRLF only, and empty text gives no lines. "a\r\nb" finds the break at 1, pushes "a",
// moves on to 3 and pushes "b". "a\r\n" ends with an empty last line.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    for (size_t from = 0;;) {
        const size_t at = text.find("\r\n", from);
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return lines;
        from = at + 2;
    }
}

class Win32Bench {
public:
    // InitControls runs through the comma operator before view_ is built, so the common control
    // classes are registered before the view makes its windows.
    Win32Bench(ui::FormModel& model, std::function<void()> formClose)
        : model_(model), view_((InitControls(), model), std::move(formClose)) {
        // Error boxes the view would show are collected here for the tests to read through
        // boxes().
        view_.setErrorBox([this](const std::string& title, const std::string& text) { boxes_.push_back({title, text}); });
        // One hook serves every bench on the thread. The first installs it, hooks_ counts the live
        // benches, and the last one's destructor removes it.
        if (hooks_++ == 0) hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, &CountTicks, nullptr, ::GetCurrentThreadId());
        hwnd_ = view_.hwnd();
    }
    ~Win32Bench() {
        if (--hooks_ == 0 && hook_) {
            ::UnhookWindowsHookEx(hook_);
            hook_ = nullptr;
        }
        // Drops this window's entry so the shared map keeps no count for a window that is gone.
        Ticks().erase(hwnd_);
    }
    Win32Bench(const Win32Bench&) = delete;
    Win32Bench& operator=(const Win32Bench&) = delete;

    ui::win32::FormView& view() { return view_; }

    // Without SWP_NOMOVE this also moves the window to (0, 0) as it raises it.
    void show() {
        ::SetWindowPos(view_.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
        view_.show();
        pump();
    }
    bool has(const std::string& name) const { return view_.window(name) != nullptr; }
    tk::Bounds bounds(const std::string& name) const { return BoundsOf(w(name)); }
    // The view's text window for the name is preferred, with the control's own window as the
    // fallback.
    std::string text(const std::string& name) const { return WindowText(textWindow(name)); }
    bool shown(const std::string& name) const { return Shown(w(name)); }
    bool showing(const std::string& name) const { return ::IsWindowVisible(w(name)) != FALSE; }
    bool checked(const std::string& name) const { return ::SendMessageW(w(name), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // The count is asked again on each pass, and each item is read into a 64-character buffer.
    std::vector<std::string> items(const std::string& name) const {
        std::vector<std::string> all;
        HWND h = w(name);
        for (int i = 0; i < ::SendMessageW(h, CB_GETCOUNT, 0, 0); ++i) {
            wchar_t item[64] = {};
            ::SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            all.push_back(ui::win32::Narrow(item));
        }
        return all;
    }
    int itemIndex(const std::string& name) const { return static_cast<int>(::SendMessageW(w(name), CB_GETCURSEL, 0, 0)); }
    int position(const std::string& name) const { return static_cast<int>(::SendMessageW(w(name), TBM_GETPOS, 0, 0)); }
    int minimum(const std::string& name) const { return static_cast<int>(::SendMessageW(w(name), TBM_GETRANGEMIN, 0, 0)); }
    int maximum(const std::string& name) const { return static_cast<int>(::SendMessageW(w(name), TBM_GETRANGEMAX, 0, 0)); }
    bool verticalScrollBar(const std::string& name) const { return (::GetWindowLongW(w(name), GWL_STYLE) & WS_VSCROLL) != 0; }
    std::vector<std::string> memoLines(const std::string& name) const { return SplitLines(WindowText(w(name))); }
    tk::Bounds captionBounds(const std::string& name) const { return BoundsOf(caption(name)); }
    std::string captionText(const std::string& name) const { return WindowText(caption(name)); }
    bool captionShown(const std::string& name) const { return Shown(caption(name)); }
    bool captionBesideItsEdit(const std::string& name) const { return ::GetParent(caption(name)) == ::GetParent(w(name)); }
    std::string tabText(int i) const {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        // TCM_GETITEMW returns zero for an index with no tab, and then the marker "(no tab)"
        // stands in for the text.
        if (!::SendMessageW(w("pcPass"), TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item))) return "(no tab)";
        return ui::win32::Narrow(text);
    }
    int currentTab() const { return static_cast<int>(::SendMessageW(w("pcPass"), TCM_GETCURSEL, 0, 0)); }
    std::string title() const { return WindowText(view_.hwnd()); }
    int clientWidth() const { return client().right; }
    int clientHeight() const { return client().bottom; }

    // lfHeight is negative for a font made by character height, so negating it gives pixels.
    int fontPixels(const std::string& name) const { return -Font(textWindow(name)).lfHeight; }
    static int designedPixels(tk::FontSize f) { return ui::win32::PixelSize(f, USER_DEFAULT_SCREEN_DPI); }
    // A static control draws its text from its top: the baseline is the font's ascent below it.
    int baseline(const std::string& name) const {
        HWND h = w(name);
        // Only the ascent of the measurement is used, so an empty string serves as the text.
        return BoundsOf(h).top + ui::win32::MeasureText(reinterpret_cast<HFONT>(::SendMessageW(h, WM_GETFONT, 0, 0)), L"").ascent;
    }
    int designedTextWidth(const std::string& name) {
        // The control's current text is measured in the font its view-contract row names, from the
        // bench's own Fonts at 96 DPI rather than the control's font.
        return ui::win32::MeasureText(fonts_.get(view_contract::Row(name).font), ui::win32::Widen(text(name))).width;
    }
    // Widths as near as wine's Tahoma gets to the system's.
    static std::optional<double> widthTolerance(int designed) { return std::max(4.0, 0.12 * designed); }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines = SplitLines(WindowText(w("memoInfo")));
        // A mismatch between the memo's lines and the list box's rows is recorded, but the lines
        // are still returned.
        if (static_cast<int>(lines.size()) != rows()) ADD_FAILURE() << rows() << " rows for " << lines.size() << " lines";
        return lines;
    }
    bool logNewestInSight() {
        pump();  // the log scrolls once the window serves its messages
        HWND log = w("memoInfo");
        RECT row{};
        ::SendMessageW(log, LB_GETITEMRECT, static_cast<WPARAM>(rows() - 1), reinterpret_cast<LPARAM>(&row));
        RECT client{};
        ::GetClientRect(log, &client);
        // The last row's rectangle is in the list box's client coordinates. It is in sight only
        // when it lies wholly inside the client area.
        return row.top >= 0 && row.bottom <= client.bottom;
    }
    // The list box keeps no strings: the top row's line is the memo's.
    std::string logTopLine() {
        pump();
        const auto top = static_cast<size_t>(::SendMessageW(w("memoInfo"), LB_GETTOPINDEX, 0, 0));
        // The list box's top index is looked up in the model's memo lines. An index past their end
        // gives an empty string.
        return top < model_.memoInfo.lines().size() ? std::string(model_.memoInfo.lines()[top]) : std::string();
    }
    void logScrollTo(int row) { ::SendMessageW(w("memoInfo"), LB_SETTOPINDEX, static_cast<WPARAM>(row), 0); }
    void logScrollToEnd() { logScrollTo(rows() - 1); }
    void logSelect(int row) { ::SendMessageW(w("memoInfo"), LB_SETSEL, TRUE, row); }
    // With FALSE and -1, LB_SETSEL clears every selection at once.
    void logSelectNone() { ::SendMessageW(w("memoInfo"), LB_SETSEL, FALSE, -1); }
    int logSelectedCount() const { return static_cast<int>(::SendMessageW(w("memoInfo"), LB_GETSELCOUNT, 0, 0)); }
    // The Ctrl bit is set in the thread's keyboard state around a direct WM_KEYDOWN, so a handler
    // that asks the key state sees Ctrl held. An upper-case letter's code is also its virtual key.
    void logCtrl(char letter) {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        ::SetKeyboardState(keys);
        ::SendMessageW(w("memoInfo"), WM_KEYDOWN, static_cast<WPARAM>(letter), 0);
        keys[VK_CONTROL] = 0;
        ::SetKeyboardState(keys);
    }
    static std::string clipboard() { return ClipboardText(); }
    void setClipboard(const std::string& text) { SetClipboardText(view_.hwnd(), text); }
    static const char* lineBreak() { return "\r\n"; }

    // BM_CLICK makes the button act as a press and release, so its parent gets the click notice
    // before this returns.
    void click(const std::string& name) { ::SendMessageW(textWindow(name), BM_CLICK, 0, 0); }
    // WM_CHAR as the system delivers a typed character; a combo box takes it in its field.
    void typeChar(const std::string& name, char16_t ch) {
        HWND target = w(name);
        // A combo box with an edit field has it as an Edit child. The character goes there, or
        // else to the control itself.
        if (HWND field = ::FindWindowExW(target, nullptr, L"Edit", nullptr)) target = field;
        ::SendMessageW(target, WM_CHAR, static_cast<WPARAM>(ch), 0);
    }
    // The key goes down and up: the up ends a track bar's move.
    void key(const std::string& name, ViewKey k) {
        ::SendMessageW(w(name), WM_KEYDOWN, VirtualKey(k), 0);
        ::SendMessageW(w(name), WM_KEYUP, VirtualKey(k), 0);
    }
    // Through the thread's queue, as the keyboard's and the mouse's messages come: the window's
    // loop takes them, and holds them while a handler is under way.
    void userKey(const std::string& name, ViewKey k) {
        const WPARAM vk = VirtualKey(k);
        // The scan code sits in bits 16 to 23 and the low bits hold a repeat count of 1. The
        // key-up adds bits 30 and 31, the 0xC0000000.
        const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16;
        ::PostMessageW(w(name), WM_KEYDOWN, vk, scan | 1);
        ::PostMessageW(w(name), WM_KEYUP, vk, scan | 1 | static_cast<LPARAM>(0xC0000000u));
        // Posted messages arrive only when the loop runs, so the caller sees the result only after
        // this pump.
        pump();
    }
    void userClick(const std::string& name) {
        HWND h = textWindow(name);
        RECT r{};
        ::GetClientRect(h, &r);
        // The press lands in the middle of the client area: a 75×23 button gets (37, 11).
        const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
        ::PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::PostMessageW(h, WM_LBUTTONUP, 0, at);
        pump();
    }
    int caret(const std::string& name) const {
        DWORD start = 0, end = 0;
        ::SendMessageW(w(name), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // Unequal start and end mean a selection, which is flagged. The end is returned either
        // way.
        if (start != end) ADD_FAILURE() << "a selection, not a caret";
        return static_cast<int>(end);
    }

    // The dialog manager's focus chain, which takes only the controls that show.
    std::vector<std::string> tabChain() {
        pump();
        // Handles are mapped back to names from the window description. A stop in the chain that
        // no named control owns shows as "?".
        std::map<HWND, std::string> names;
        for (const ui::ControlDescription& d : ui::WindowDescription())
            if (HWND h = view_.window(d.name)) names[h] = d.name;
        std::vector<std::string> chain;
        HWND first = ::GetNextDlgTabItem(view_.hwnd(), nullptr, FALSE);
        // The walk ends on returning to the first control, or at 40 entries if the chain never
        // comes back to it.
        for (HWND h = first; h && chain.size() < 40;) {
            chain.push_back(names.count(h) ? names[h] : "?");
            h = ::GetNextDlgTabItem(view_.hwnd(), h, FALSE);
            if (h == first) break;
        }
        return chain;
    }
    // The dialog manager passes over a control that does not show, and walks into a control
    // parent (the tab control) rather than stopping at it.
    bool inTabChain(const std::string& name) const {
        HWND h = w(name);
        return ::IsWindowVisible(h) && !(::GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    }

    void close() { ::SendMessageW(view_.hwnd(), WM_CLOSE, 0, 0); }
    // Open while it has its window; the loop ends with it.
    bool open() {
        const bool hasWindow = view_.hwnd() != nullptr;
        // The test expects a zero-wait pump to report the same as whether the view still has a
        // window.
        EXPECT_EQ(view_.pump(0), hasWindow);
        return hasWindow;
    }
    bool busy() const { return view_.busy(); }
    std::function<void()> linkWaitHook() const { return view_.linkWaitHook(); }
    // operator[] gives 0 for a window that has had no timer message yet.
    int ticksArrived() const { return Ticks()[hwnd_]; }
    template <class Pred>
    bool pumpUntil(Pred done, int ms) {
        // The deadline is compared by signed difference, so a wrap of GetTickCount does no harm.
        // An until of 5 with now at 0xFFFFFFF0 still gives 21 ms left.
        const DWORD until = ::GetTickCount() + static_cast<DWORD>(ms);
        while (!done() && static_cast<LONG>(until - ::GetTickCount()) > 0) view_.pump(10);
        // done() is asked again after the deadline, so a condition met in the last pump still
        // counts.
        return done();
    }
    void pumpFor(int ms) {
        const DWORD until = ::GetTickCount() + static_cast<DWORD>(ms);
        while (static_cast<LONG>(until - ::GetTickCount()) > 0) view_.pump(10);
    }

    std::vector<ViewBox>& boxes() { return boxes_; }
    static std::string programTitle() { return "ui_win32_tests"; }

    ViewShot grabTab(int tab, const std::string& name) {
        // The active page is saved and put back, so the capture leaves the model's tab as it found
        // it.
        const int shown = model_.pcPass.activePageIndex();
        model_.pcPass.setActivePageIndex(tab);
        ::RedrawWindow(view_.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        for (int i = 0; i < 10; ++i) view_.pump(20);
        const Screenshot shot = CaptureClient(view_.hwnd());
        const std::string path = std::string(PP_BUILD_DIR) + "/win-screenshot-" + name + ".png";
        ViewShot result;
        // Only whether the PNG was written and the captured colours go back; the pixels stay in
        // the file.
        result.written = WritePng(path, shot.width, shot.height, shot.rgb);
        result.colours = shot.colours;
        model_.pcPass.setActivePageIndex(shown);
        return result;
    }

private:
    static WPARAM VirtualKey(ViewKey k) {
        static const std::map<ViewKey, WPARAM> keys = {
            {ViewKey::Left, VK_LEFT},     {ViewKey::Right, VK_RIGHT},   {ViewKey::Up, VK_UP},
            {ViewKey::Down, VK_DOWN},     {ViewKey::PageUp, VK_PRIOR},  {ViewKey::PageDown, VK_NEXT},
            {ViewKey::Home, VK_HOME},     {ViewKey::End, VK_END},       {ViewKey::Backspace, VK_BACK}};
        // at() throws std::out_of_range for a key the table lacks.
        return keys.at(k);
    }
    static void InitControls() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
    }
    // Timer messages the window's loop takes, by window.
    static std::map<HWND, int>& Ticks() {
        // A function-local static shared by every bench and the hook, built on first use.
        static std::map<HWND, int> ticks;
        return ticks;
    }
    static LRESULT CALLBACK CountTicks(int code, WPARAM wp, LPARAM lp) {
        // The hook also fires for messages only peeked. Counting PM_REMOVE alone counts each timer
        // message once, as the loop takes it.
        if (code == HC_ACTION && wp == PM_REMOVE) {
            const auto* msg = reinterpret_cast<const MSG*>(lp);
            if (msg->message == WM_TIMER) ++Ticks()[msg->hwnd];
        }
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }

    HWND w(const std::string& name) const {
        HWND h = view_.window(name);
        // A missing control is recorded as a failure and null goes back to the caller.
        if (!h) ADD_FAILURE() << "no window " << name;
        return h;
    }
    HWND textWindow(const std::string& name) const {
        HWND h = view_.textWindow(name);
        return h ? h : w(name);
    }
    HWND caption(const std::string& name) const {
        HWND h = view_.captionWindow(name);
        if (!h) ADD_FAILURE() << "no caption for " << name;
        return h;
    }
    RECT client() const {
        RECT r{};
        ::GetClientRect(view_.hwnd(), &r);
        return r;
    }
    // view_.window is used directly, so a missing memoInfo records no failure here.
    int rows() const { return static_cast<int>(::SendMessageW(view_.window("memoInfo"), LB_GETCOUNT, 0, 0)); }
    void pump() {
        // Five zero-wait passes also serve messages that handlers post while earlier ones are
        // served.
        for (int i = 0; i < 5; ++i) view_.pump(0);
    }
    static LOGFONTW Font(HWND h) {
        // If GetObjectW fails, the structure stays zeroed and fontPixels reads 0.
        LOGFONTW lf{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return lf;
    }

    ui::FormModel& model_;
    ui::win32::FormView view_;
    // Fonts at the default DPI, used only for the designed widths.
    ui::win32::Fonts fonts_{USER_DEFAULT_SCREEN_DPI};
    std::vector<ViewBox> boxes_;
    HWND hwnd_ = nullptr;
    // Inline statics give one count and one hook handle for every bench.
    static inline int hooks_ = 0;
    static inline HHOOK hook_ = nullptr;
};

}  // namespace win32_test
