/*
 * Shows the log in an owner-drawn list box that keeps no text. LBS_NODATA makes it hold only a row
 * count, lines_ holds the lines, and draw paints row i from lines_[i]. New lines go in with
 * drawing off and a posted kSettle, so a burst of appends costs one redraw and one scroll when the
 * window next serves its messages. dropOldest and reset settle first. The subclass also answers
 * WM_GETTEXT, copies selected rows, offers a copy and select-all menu, and serves a LogAccessible
 * account.
 */
#include "LogList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "texts/Texts.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/LogAccessible.h"

namespace ui::win32 {

namespace {

using texts::Msg;

constexpr UINT_PTR kSubclassId = 0x504C;
// Posted to the list by itself: the rows that came are to be shown.
constexpr UINT kSettle = WM_APP + 0x4C;
// Ids start at 1, as TrackPopupMenu returns 0 when the menu is dismissed.
enum MenuItem : UINT { kMenuCopy = 1, kMenuSelectAll = 2 };

std::wstring Line(const tk::LineBuffer& lines, size_t i) { return Widen(std::string(lines[i])); }

bool CtrlDown() { return (::GetKeyState(VK_CONTROL) & 0x8000) != 0; }

}  // namespace

// Fixed-height owner-drawn rows with no data, so the list sends WM_DRAWITEM for each row. Extended
// selection lets Shift and Ctrl pick ranges and many rows.
LogList::LogList(HWND parent, int id, DWORD style, std::string accessibleName)
    : w_(::CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                           WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_EXTENDEDSEL |
                               LBS_NOINTEGRALHEIGHT | style,
                           0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr)),
      accessibleName_(std::move(accessibleName)) {
    if (!w_) throw std::runtime_error("CreateWindowEx failed for a control of the window");
    ::SetWindowSubclass(w_, &LogList::Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

LogList::~LogList() {
    ::RemoveWindowSubclass(w_, &LogList::Proc, kSubclassId);
    // A screen reader may hold the account longer; it answers no more from now on.
    if (accessible_) {
        accessible_->detach();
        accessible_->Release();
    }
}

int LogList::count() const { return static_cast<int>(::SendMessageW(w_, LB_GETCOUNT, 0, 0)); }

// True when the last row is in view. Example: 16-pixel rows in a 100-pixel client give 6 whole
// rows, so with top row 10 a 16-row list shows its end. A zero row height counts as one row.
bool LogList::showsEnd() const {
    const int n = count();
    const int rowHeight = static_cast<int>(::SendMessageW(w_, LB_GETITEMHEIGHT, 0, 0));
    RECT client{};
    ::GetClientRect(w_, &client);
    const int rows = rowHeight > 0 ? std::max(1, static_cast<int>(client.bottom) / rowHeight) : 1;
    return static_cast<int>(::SendMessageW(w_, LB_GETTOPINDEX, 0, 0)) + rows >= n;
}

void LogList::append(const tk::LineBuffer& lines, size_t from) {
    if (from >= lines.size()) return;
    // The rows come in quietly: the list is drawn and scrolled once, when the window next serves
    // its messages, however many lines came meanwhile.
    bool later = true;
    // Only the first append of a burst records whether the view follows the end and turns drawing
    // off; later appends see quiet_ and just add rows.
    if (!quiet_) {
        follow_ = showsEnd();
        ::SendMessageW(w_, WM_SETREDRAW, FALSE, 0);
        quiet_ = true;
        // If the post fails, the rows are settled before returning instead of waiting for kSettle.
        later = ::PostMessageW(w_, kSettle, 0, 0) != 0;
    }
    for (size_t i = from; i < lines.size(); ++i) {
        lines_.append(lines[i]);
        // No data: the row's number is all the list keeps.
        ::SendMessageW(w_, LB_ADDSTRING, 0, 0);
    }
    if (!later) settle();
}

// Ends a quiet spell: turns drawing back on, scrolls to the last row if the view followed the end
// before the burst, then repaints once. A second call, such as a kSettle arriving after reset has
// settled, does nothing.
void LogList::settle() {
    if (!quiet_) return;
    quiet_ = false;
    ::SendMessageW(w_, WM_SETREDRAW, TRUE, 0);
    if (follow_ && count() > 0) ::SendMessageW(w_, LB_SETTOPINDEX, static_cast<WPARAM>(count() - 1), 0);
    ::InvalidateRect(w_, nullptr, TRUE);
}

void LogList::dropOldest(size_t count) {
    count = std::min(count, lines_.size());
    if (count == 0) return;
    // A pending burst is ended first, since the redraw switching below would otherwise turn
    // drawing back on under it.
    settle();
    // The list moves its selection with the rows it loses; its top row is put back here, since
    // not every list moves that.
    const bool follow = showsEnd();
    const int top = static_cast<int>(::SendMessageW(w_, LB_GETTOPINDEX, 0, 0));
    ::SendMessageW(w_, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < count; ++i) ::SendMessageW(w_, LB_DELETESTRING, 0, 0);
    lines_.dropFront(count);
    const int n = this->count();
    // Example: with top row 10 and 4 rows dropped, the top moves to 6, so the same lines stay in
    // view. A view that showed the end goes to the last row.
    const int newTop = follow ? n - 1 : std::max(0, top - static_cast<int>(count));
    if (n > 0) ::SendMessageW(w_, LB_SETTOPINDEX, static_cast<WPARAM>(newTop), 0);
    ::SendMessageW(w_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(w_, nullptr, TRUE);
}

void LogList::reset(const tk::LineBuffer& lines) {
    settle();
    ::SendMessageW(w_, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(w_, LB_RESETCONTENT, 0, 0);
    lines_.clear();
    ::SendMessageW(w_, WM_SETREDRAW, TRUE, 0);
    // This append starts a new quiet spell. An emptied list always counts as showing its end, so
    // the view lands on the last line at the next kSettle.
    append(lines, 0);
    ::InvalidateRect(w_, nullptr, TRUE);
}

void LogList::fitRowsToFont() {
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(w_, WM_GETFONT, 0, 0));
    const int height = MeasureText(font, L"").height;
    if (height > 0) ::SendMessageW(w_, LB_SETITEMHEIGHT, 0, height);
    // After the row height changes, the view keeps following the end if it showed it.
    if (showsEnd() && count() > 0) ::SendMessageW(w_, LB_SETTOPINDEX, static_cast<WPARAM>(count() - 1), 0);
}

void LogList::draw(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    if (item.itemID < lines_.size()) {
        ::FillRect(dc, &r, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        // Where a text field starts its text; a line wider than the list ends in "…" on screen
        // and is still copied whole.
        RECT text = r;
        // Two pixels at 96 dots per inch, scaled to the device: at 144 it is MulDiv(2, 144, 96) =
        // 3.
        text.left += ::MulDiv(2, ::GetDeviceCaps(dc, LOGPIXELSX), USER_DEFAULT_SCREEN_DPI);
        const std::wstring line = Line(lines_, item.itemID);
        ::DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &text,
                    DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS);
    } else {
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOW));
    }
    if ((item.itemState & ODS_FOCUS) != 0) ::DrawFocusRect(dc, &r);
}

std::wstring LogList::text() const { return Widen(lines_.joined(0, lines_.size(), "\r\n")); }

// Rows come from LB_GETSELITEMS and are sorted so the copy keeps log order; negative entries are
// skipped.
std::wstring LogList::selectedText() const {
    const int n = static_cast<int>(::SendMessageW(w_, LB_GETSELCOUNT, 0, 0));
    if (n <= 0) return {};
    std::vector<int> rows(static_cast<size_t>(n));
    const int got = static_cast<int>(::SendMessageW(w_, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(rows.data())));
    rows.resize(static_cast<size_t>(std::max(got, 0)));
    std::vector<size_t> ordered;
    for (int row : rows)
        if (row >= 0) ordered.push_back(static_cast<size_t>(row));
    std::sort(ordered.begin(), ordered.end());
    return Widen(lines_.joined(ordered, "\r\n"));
}

void LogList::copy() const {
    if (::SendMessageW(w_, LB_GETSELCOUNT, 0, 0) <= 0) return;
    const std::wstring text = selectedText();
    // Room for the text and its terminating null: 5 characters take 12 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return;
    if (void* at = ::GlobalLock(memory)) {
        std::memcpy(at, text.c_str(), bytes);
        ::GlobalUnlock(memory);
    }
    if (!::OpenClipboard(w_)) {
        ::GlobalFree(memory);
        return;
    }
    ::EmptyClipboard();
    // Once SetClipboardData succeeds, the clipboard owns the memory; only on failure is it freed
    // here.
    if (!::SetClipboardData(CF_UNICODETEXT, memory)) ::GlobalFree(memory);
    ::CloseClipboard();
}

void LogList::selectAll() {
    if (count() > 0) ::SendMessageW(w_, LB_SELITEMRANGEEX, 0, count() - 1);
}

void LogList::showMenu(LPARAM at) {
    POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == static_cast<LPARAM>(-1)) {
        // From the keyboard: at the list's top left corner.
        p = {0, 0};
        ::ClientToScreen(w_, &p);
    }
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    const bool anySelected = ::SendMessageW(w_, LB_GETSELCOUNT, 0, 0) > 0;
    ::AppendMenuW(menu, MF_STRING | (anySelected ? 0 : MF_GRAYED), kMenuCopy, Widen(texts::Text(Msg::LogMenuCopy)).c_str());
    ::AppendMenuW(menu, MF_STRING | (count() > 0 ? 0 : MF_GRAYED), kMenuSelectAll,
                  Widen(texts::Text(Msg::LogMenuSelectAll)).c_str());
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 if the menu is
    // dismissed. TPM_NONOTIFY keeps the menu's notices from the owner.
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, w_, nullptr));
    ::DestroyMenu(menu);
    if (chosen == kMenuCopy) copy();
    if (chosen == kMenuSelectAll) selectAll();
}

LRESULT CALLBACK LogList::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
    if (msg == WM_NCDESTROY) {
        ::RemoveWindowSubclass(w, &LogList::Proc, kSubclassId);
        return ::DefSubclassProc(w, msg, wp, lp);
    }
    return reinterpret_cast<LogList*>(self)->handle(msg, wp, lp);
}

LRESULT LogList::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    // The list box's own text would be empty, so its text is given as all lines joined by CRLF.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text().size());
    case WM_GETTEXT: {
        if (wp == 0 || lp == 0) return 0;
        const std::wstring all = text();
        // wp counts the terminator: for a buffer of 10 and a 20-character text, 9 characters are
        // copied and the 10th is the null.
        const size_t n = std::min(all.size(), static_cast<size_t>(wp) - 1);
        auto* to = reinterpret_cast<wchar_t*>(lp);
        std::copy_n(all.c_str(), n, to);
        to[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case kSettle: settle(); return 0;
    case WM_COPY: copy(); return 0;
    case WM_KEYDOWN:
        if (CtrlDown() && (wp == 'C' || wp == VK_INSERT)) {
            copy();
            return 0;
        }
        if (CtrlDown() && wp == 'A') {
            selectAll();
            return 0;
        }
        break;
    case WM_CONTEXTMENU: showMenu(lp); return 0;
    case WM_GETOBJECT:
        if (static_cast<LONG>(lp) == OBJID_CLIENT) {
            // The account is made on the first request and kept. Its callbacks read lines_, and
            // the destructor detaches and releases it.
            if (!accessible_)
                accessible_ = LogAccessible::Make(w_, Widen(accessibleName_),
                                                  {[this] { return static_cast<long>(lines_.size()); },
                                                   [this](long row) { return Line(lines_, static_cast<size_t>(row)); }});
            if (accessible_) {
                const LRESULT r = ::LresultFromObject(__uuidof(IAccessible), wp, accessible_);
                // A negative result is an error, and the request goes on to the list box's default
                // handling.
                if (r >= 0) return r;
            }
        }
        break;
    default: break;
    }
    return ::DefSubclassProc(w_, msg, wp, lp);
}

}  // namespace ui::win32
