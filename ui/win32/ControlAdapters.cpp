#include "ControlAdapters.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ui/toolkit/ShownLines.h"
#include "ui/toolkit/ViewRules.h"
#include "ui/win32/LogList.h"

namespace ui::win32 {

std::string WindowText(HWND hwnd) {
    const int n = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return Narrow(text);
}

int ControlId(const std::string& name) {
    const std::vector<ControlDescription>& rows = WindowDescription();
    for (size_t i = 0; i < rows.size(); ++i)
        if (name == rows[i].name) return 1000 + static_cast<int>(i);
    return 0;
}

void ControlAdapter::sync() {
    const bool was = syncing_;
    syncing_ = true;
    mirror();
    if (HWND w = hwnd()) {
        const bool shown = (::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
        if (shown != control().visible()) ::ShowWindow(w, control().visible() ? SW_SHOWNA : SW_HIDE);
    }
    syncing_ = was;
}

namespace {

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// A system control of that class inside parent; placed later.
HWND Make(const wchar_t* cls, DWORD style, DWORD exStyle, HWND parent, int id, const std::string& text = {}) {
    HWND w = ::CreateWindowExW(exStyle, cls, Widen(text).c_str(), WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (!w) throw std::runtime_error("CreateWindowEx failed for a control of the window");
    return w;
}

void SetText(HWND w, const std::string& text) {
    if (WindowText(w) != text) ::SetWindowTextW(w, Widen(text).c_str());
}

void Place(HWND w, const tk::Bounds& b, const Scale& s) {
    ::SetWindowPos(w, nullptr, s(b.left), s(b.top), s.span(b.left, b.width), s.span(b.top, b.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetFont(HWND w, HFONT f) { ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE); }

void SetShown(HWND w, bool shown) {
    const bool is = (::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    if (is != shown) ::ShowWindow(w, shown ? SW_SHOWNA : SW_HIDE);
}

// The window's font for a control's texts at the largest size in which each keeps to room; set
// on the window when it changes.
void FitFont(HWND w, Fonts& fonts, tk::FontSize size, int room, const std::vector<std::wstring>& texts, HFONT& shown) {
    HFONT f = fonts.fitting(size, room, texts);
    if (f == shown) return;
    SetFont(w, f);
    shown = f;
}

// How far a label's or a caption's text may run from its left edge at `at`: up to the next
// control on its line, else up to its parent's edge.
int TextRoomRight(const ControlDescription& d, const tk::Bounds& at, HWND w, const Scale& s) {
    RECT parent{};
    ::GetClientRect(::GetParent(w), &parent);
    int right = parent.right - 1;
    if (const int next = NextOnTheLine(d, at); next >= 0) right = std::min(right, s(next));
    return right - s(at.left);
}

// Texts on the window's face: the button face behind them.
HBRUSH FaceColor(HDC dc) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    return ::GetSysColorBrush(COLOR_BTNFACE);
}

// A control shown by one window of the description's row.
template <class M>
class WindowAdapter : public ControlAdapter {
public:
    WindowAdapter(const ControlDescription& d, M& model, HWND w, const AdapterContext& context)
        : ControlAdapter(model), d_(d), m_(model), w_(w), context_(context) {}
    HWND hwnd() const override { return w_; }
    void place(const Scale& s) override {
        Place(w_, d_.bounds, s);
        SetFont(w_, context_.fonts->get(d_.font));
    }

protected:
    const ControlDescription& d_;
    M& m_;
    HWND w_;
    AdapterContext context_;
};

class FormAdapter : public ControlAdapter {
public:
    FormAdapter(tk::Form& form, HWND window) : ControlAdapter(form), window_(window) {}
    HWND hwnd() const override { return nullptr; }  // the main window shows and hides itself
    void mirror() override { SetText(window_, control().text()); }

private:
    HWND window_;
};

class LabelAdapter : public WindowAdapter<tk::Label> {
public:
    LabelAdapter(const ControlDescription& d, tk::Label& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m, Make(L"STATIC", SS_LEFT | SS_NOPREFIX, 0, parent, ControlId(d.name)), c) {}
    void place(const Scale& s) override {
        scale_ = s;
        layout();
    }
    void mirror() override {
        SetText(w_, m_.text());
        layout();
    }
    HBRUSH color(HWND, HDC dc) override { return FaceColor(dc); }

private:
    // Sized to its text at its designed top left. With a room, a wider text takes the largest
    // font that keeps to it, on the designed baseline.
    void layout() {
        const std::wstring text = Widen(m_.text());
        Fonts& fonts = *context_.fonts;
        const int designed = PixelSize(d_.font, fonts.dpi());
        // A label without a room of its own keeps to the next control on its line, or its
        // group's frame, should the system's font draw wider than the design's.
        const int room = d_.shrinkToWidth > 0 ? scale_(d_.shrinkToWidth) : TextRoomRight(d_, d_.bounds, w_, scale_);
        HFONT font = fonts.fitting(d_.font, room, {text});
        const TextSize size = MeasureText(font, text);
        const int top = scale_(d_.bounds.top) + MeasureText(fonts.pixels(designed), L"").ascent - size.ascent;
        if (font != shownFont_) {
            SetFont(w_, font);
            shownFont_ = font;
        }
        ::SetWindowPos(w_, nullptr, scale_(d_.bounds.left), top, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(w_, nullptr, TRUE);
    }

    Scale scale_;
    HFONT shownFont_ = nullptr;
};

// Our container (the group's inside, holding its controls) with the system's group frame in it.
class GroupBoxAdapter : public WindowAdapter<tk::GroupBox> {
public:
    GroupBoxAdapter(const ControlDescription& d, tk::GroupBox& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m, c.makeContainer(parent, ControlId(d.name)), c),
          frame_(Make(L"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, w_, ControlId(d.name) + kFrameIdOffset)) {}
    HWND textWindow() const override { return frame_; }
    void place(const Scale& s) override {
        Place(w_, d_.bounds, s);
        // The frame fills the group's window, whose size was scaled from its ends.
        ::SetWindowPos(frame_, HWND_BOTTOM, 0, 0, s.span(d_.bounds.left, d_.bounds.width), s.span(d_.bounds.top, d_.bounds.height),
                       SWP_NOACTIVATE);
        scale_ = s;
        fit();
    }
    void mirror() override {
        SetText(frame_, m_.text());
        fit();
    }
    HBRUSH color(HWND, HDC dc) override { return FaceColor(dc); }

private:
    // The frame's title starts a little in from its corner and keeps as much to the right (the
    // system's frame leaves 7 pixels each side of its title's room).
    void fit() {
        FitFont(frame_, *context_.fonts, d_.font, scale_.span(d_.bounds.left, d_.bounds.width) - 2 * kTitleInset, {Widen(m_.text())},
                font_);
    }
    static constexpr int kTitleInset = 7;
    HWND frame_;
    Scale scale_;
    HFONT font_ = nullptr;
};

class PageControlAdapter : public WindowAdapter<tk::PageControl> {
public:
    PageControlAdapter(const ControlDescription& d, tk::PageControl& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m, Make(WC_TABCONTROLW, WS_TABSTOP | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent, ControlId(d.name)), c) {}
    // A tab sheet's page; its tab comes with it.
    void addPage(HWND page, const std::string& text) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        std::wstring t = Widen(text);
        item.pszText = t.data();
        ::SendMessageW(w_, TCM_INSERTITEMW, pages_.size(), reinterpret_cast<LPARAM>(&item));
        pages_.push_back(page);
    }
    void setPageText(HWND page, const std::string& text) {
        for (size_t i = 0; i < pages_.size(); ++i) {
            if (pages_[i] != page) continue;
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            std::wstring t = Widen(text);
            item.pszText = t.data();
            ::SendMessageW(w_, TCM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    // The pages' place: the tab control's display area.
    RECT pageRect() const {
        RECT r{};
        ::GetClientRect(w_, &r);
        ::SendMessageW(w_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void mirror() override {
        const int i = m_.activePageIndex();
        if (i >= 0 && i < static_cast<int>(pages_.size()) && ::SendMessageW(w_, TCM_GETCURSEL, 0, 0) != i)
            ::SendMessageW(w_, TCM_SETCURSEL, i, 0);
        showCurrent();
    }
    void notify(const NMHDR& n) override {
        if (n.code != TCN_SELCHANGE) return;
        // Keeps the model's page index what the user sees; no handler is attached to it.
        m_.setActivePageIndex(static_cast<int>(::SendMessageW(w_, TCM_GETCURSEL, 0, 0)));
        showCurrent();
    }

private:
    void showCurrent() {
        const int shown = static_cast<int>(::SendMessageW(w_, TCM_GETCURSEL, 0, 0));
        for (size_t i = 0; i < pages_.size(); ++i) SetShown(pages_[i], static_cast<int>(i) == shown);
    }
    std::vector<HWND> pages_;
};

class TabSheetAdapter : public ControlAdapter {
public:
    TabSheetAdapter(const ControlDescription& d, tk::TabSheet& m, HWND parent, const AdapterContext& c)
        : ControlAdapter(m), page_(c.makeContainer(parent, ControlId(d.name))) {
        auto it = c.byName->find(d.parent);
        tabs_ = it == c.byName->end() ? nullptr : dynamic_cast<PageControlAdapter*>(it->second);
        if (!tabs_) throw std::logic_error(std::string("tab sheet outside a page control: ") + d.name);
        tabs_->addPage(page_, d.text);
    }
    HWND hwnd() const override { return nullptr; }  // shown by its tab, not by itself
    HWND container() const override { return page_; }
    HWND textWindow() const override { return nullptr; }
    void place(const Scale&) override {
        const RECT r = tabs_->pageRect();
        ::SetWindowPos(page_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void mirror() override { tabs_->setPageText(page_, control().text()); }

private:
    HWND page_;
    PageControlAdapter* tabs_ = nullptr;
};

class LabeledEditAdapter : public WindowAdapter<tk::LabeledEdit> {
public:
    LabeledEditAdapter(const ControlDescription& d, tk::LabeledEdit& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m, Make(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, parent, ControlId(d.name)), c),
          caption_(Make(L"STATIC", SS_LEFT | SS_NOPREFIX, 0, parent, ControlId(d.name) + kCaptionIdOffset)) {
        ForwardTyping(w_, m_, c.entry);
    }
    HWND caption() const override { return caption_; }
    void place(const Scale& s) override {
        WindowAdapter::place(s);
        scale_ = s;
        layoutCaption();
    }
    void mirror() override {
        SetText(w_, m_.text());  // leaves the cursor alone while the text is the same
        if (WindowText(caption_) != m_.caption()) {
            SetText(caption_, m_.caption());
            layoutCaption();
        }
        SetShown(caption_, m_.visible());
    }
    void command(UINT code) override {
        // Deleting and pasting end here; typed keys were dealt with by the toolkit.
        if (code != EN_CHANGE || syncing()) return;
        const std::string text = WindowText(w_);
        context_.entry([this, text] { m_.setText(text); });
    }
    HBRUSH color(HWND w, HDC dc) override { return w == caption_ ? FaceColor(dc) : nullptr; }

private:
    // Sized to its text, which keeps to the next control on its line or the group's frame.
    void layoutCaption() {
        const tk::Bounds cb = CaptionBounds(d_);
        const std::wstring text = Widen(m_.caption());
        FitFont(caption_, *context_.fonts, tk::FontSize::Normal, TextRoomRight(d_, cb, caption_, scale_), {text}, font_);
        const TextSize size = MeasureText(font_, text);
        ::SetWindowPos(caption_, nullptr, scale_(cb.left), scale_(cb.top), size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HWND caption_;
    Scale scale_;
    HFONT font_ = nullptr;
};

class ComboBoxAdapter : public WindowAdapter<tk::ComboBox> {
public:
    ComboBoxAdapter(const ControlDescription& d, tk::ComboBox& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m, Make(WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, parent, ControlId(d.name)), c) {}
    void place(const Scale& s) override {
        // The height given is the open list's; the closed box is as high as its field makes it.
        ::SetWindowPos(w_, nullptr, s(d_.bounds.left), s(d_.bounds.top), s.span(d_.bounds.left, d_.bounds.width), s(kListHeight),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        scale_ = s;
        // The field's margins follow its font: the room is measured with the designed one.
        SetFont(w_, context_.fonts->get(d_.font));
        font_ = nullptr;
        fit();
    }
    void mirror() override {
        const std::vector<std::string>& items = m_.items();
        bool same = ::SendMessageW(w_, CB_GETCOUNT, 0, 0) == static_cast<LRESULT>(items.size());
        for (size_t i = 0; same && i < items.size(); ++i) same = itemText(i) == items[i];
        if (!same) {
            ::SendMessageW(w_, CB_RESETCONTENT, 0, 0);
            for (const std::string& item : items)
                ::SendMessageW(w_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
            if (font_) fit();  // once placed
        }
        if (::SendMessageW(w_, CB_GETCURSEL, 0, 0) != m_.itemIndex())
            ::SendMessageW(w_, CB_SETCURSEL, static_cast<WPARAM>(m_.itemIndex()), 0);
        SetText(w_, m_.text());
    }
    void command(UINT code) override {
        if (syncing()) return;
        if (code == CBN_SELCHANGE) {
            const int i = static_cast<int>(::SendMessageW(w_, CB_GETCURSEL, 0, 0));
            context_.entry([this, i] { m_.userSelect(i); });
        } else if (code == CBN_EDITCHANGE) {
            const std::string text = WindowText(w_);
            context_.entry([this, text] { m_.userEditText(text); });
        }
    }

private:
    // Every item as the closed box shows it, in its field beside the arrow. A new font sizes
    // the box anew, so its designed height follows.
    void fit() {
        std::vector<std::wstring> items;
        for (const std::string& item : m_.items()) items.push_back(Widen(item));
        int room = std::numeric_limits<int>::max();  // no field, nothing to keep to
        if (HWND field = ::FindWindowExW(w_, nullptr, L"Edit", nullptr)) {
            RECT r{};
            ::GetClientRect(field, &r);
            const auto margins = static_cast<DWORD>(::SendMessageW(field, EM_GETMARGINS, 0, 0));
            room = r.right - LOWORD(margins) - HIWORD(margins);
        }
        const HFONT was = font_;
        FitFont(w_, *context_.fonts, d_.font, room, items, font_);
        if (font_ == was) return;
        // The closed box is its field and a fixed frame around it.
        const int frame = 2 * ::GetSystemMetrics(SM_CYFIXEDFRAME);
        ::SendMessageW(w_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scale_(d_.bounds.height) - frame);
    }
    Scale scale_;
    HFONT font_ = nullptr;

    std::string itemText(size_t i) const {
        const LRESULT n = ::SendMessageW(w_, CB_GETLBTEXTLEN, i, 0);
        if (n < 0) return {};
        std::wstring t(static_cast<size_t>(n) + 1, L'\0');
        ::SendMessageW(w_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t.data()));
        t.resize(static_cast<size_t>(n));
        return Narrow(t);
    }
    static constexpr int kListHeight = 200;
};

// A check box or a radio button: the system's button that the model checks, never checking
// itself. After a click the model's state is shown, whatever the handler did.
template <class M, DWORD kStyle>
class CheckAdapter : public WindowAdapter<M> {
public:
    CheckAdapter(const ControlDescription& d, M& m, HWND parent, const AdapterContext& c)
        : WindowAdapter<M>(d, m, Make(L"BUTTON", WS_TABSTOP | kStyle, 0, parent, ControlId(d.name)), c) {}
    void place(const Scale& s) override {
        WindowAdapter<M>::place(s);
        scale_ = s;
        font_ = nullptr;  // the designed font was just set
        fit();
    }
    void mirror() override {
        SetText(this->w_, this->m_.text());
        fit();
        ::SendMessageW(this->w_, BM_SETCHECK, this->m_.checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    void command(UINT code) override {
        if (code != BN_CLICKED || this->syncing()) return;
        this->context_.entry([this] { this->m_.userClick(); });
        showState();
    }
    HBRUSH color(HWND, HDC dc) override { return FaceColor(dc); }

protected:
    virtual void showState() { this->refresh(); }

private:
    // The box, the gap the system leaves after it, the text.
    void fit() {
        const int room = scale_.span(this->d_.bounds.left, this->d_.bounds.width) - ::GetSystemMetrics(SM_CXMENUCHECK) - 4;
        FitFont(this->w_, *this->context_.fonts, this->d_.font, room, {Widen(this->m_.text())}, font_);
    }
    Scale scale_;
    HFONT font_ = nullptr;
};

using CheckBoxAdapter = CheckAdapter<tk::CheckBox, BS_CHECKBOX>;

class RadioButtonAdapter : public CheckAdapter<tk::RadioButton, BS_RADIOBUTTON> {
public:
    using CheckAdapter::CheckAdapter;

protected:
    // A click may uncheck another radio button of the group.
    void showState() override { context_.syncRadios(); }
};

class TrackBarAdapter : public WindowAdapter<tk::TrackBar> {
public:
    TrackBarAdapter(const ControlDescription& d, tk::TrackBar& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m, Make(TRACKBAR_CLASSW, WS_TABSTOP | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS, 0, parent, ControlId(d.name)), c) {
        ::SendMessageW(w_, TBM_SETLINESIZE, 0, 1);  // arrow keys
        ::SendMessageW(w_, TBM_SETPAGESIZE, 0, 2);  // page keys
    }
    void mirror() override {
        ::SendMessageW(w_, TBM_SETRANGEMIN, FALSE, m_.min());
        ::SendMessageW(w_, TBM_SETRANGEMAX, FALSE, m_.max());
        ::SendMessageW(w_, TBM_SETTICFREQ, m_.frequency(), 0);
        ::SendMessageW(w_, TBM_SETPOS, TRUE, m_.position());
    }
    void scroll(UINT code) override {
        // Every movement notice reaches the model, one at a limit included; the notice that
        // only ends a key press or a drag moves nothing.
        if (code == TB_ENDTRACK || syncing()) return;
        const int p = static_cast<int>(::SendMessageW(w_, TBM_GETPOS, 0, 0));
        context_.entry([this, p] { m_.userMove(p); });
        refresh();  // the model's position, whatever its handler did
    }
    HBRUSH color(HWND, HDC dc) override { return FaceColor(dc); }
};

class ButtonAdapter : public WindowAdapter<tk::Button> {
public:
    ButtonAdapter(const ControlDescription& d, tk::Button& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m, Make(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, parent, ControlId(d.name)), c) {}
    void place(const Scale& s) override {
        WindowAdapter::place(s);
        scale_ = s;
        font_ = nullptr;  // the designed font was just set
        fit();
    }
    void mirror() override {
        SetText(w_, m_.text());
        fit();
    }
    void command(UINT code) override {
        if (code == BN_CLICKED && !syncing()) context_.entry([this] { m_.userClick(); });
    }

private:
    // The text inside the button's raised edges.
    void fit() {
        const int room = scale_.span(d_.bounds.left, d_.bounds.width) - 4 * ::GetSystemMetrics(SM_CXEDGE);
        FitFont(w_, *context_.fonts, d_.font, room, {Widen(m_.text())}, font_);
    }
    Scale scale_;
    HFONT font_ = nullptr;
};

// An editable memo: the system's multi-line edit, whose edits go back to the model.
class MemoAdapter : public WindowAdapter<tk::Memo> {
public:
    MemoAdapter(const ControlDescription& d, tk::Memo& m, HWND parent, const AdapterContext& c)
        : WindowAdapter(d, m,
                        Make(L"EDIT", WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | (d.scrollBars == ScrollBars::Vertical ? WS_VSCROLL : 0),
                             WS_EX_CLIENTEDGE, parent, ControlId(d.name)),
                        c) {
        // Past the edit's own limit (32 767 characters) the memo goes on.
        ::SendMessageW(w_, EM_SETLIMITTEXT, 0, 0);
    }
    void mirror() override {
        // Only what changed since the last mirror is touched: the lines the memo dropped at the
        // top and those it appended. Positions are the edit's own, in UTF-16 units.
        const tk::LineBuffer& lines = m_.lines();
        const uint64_t first = m_.firstLine();
        // An empty edit is written afresh: its first line has no line break before it.
        if (!shown_.follows(m_) || shown_.end() == shown_.first()) {
            std::wstring all;
            for (size_t i = 0; i < lines.size(); ++i) all += (i ? L"\r\n" : L"") + Widen(std::string(lines[i]));
            ::SetWindowTextW(w_, all.c_str());
            const WPARAM at = static_cast<WPARAM>(all.size());
            ::SendMessageW(w_, EM_SETSEL, at, static_cast<LPARAM>(at));
            ::SendMessageW(w_, EM_SCROLLCARET, 0, 0);
        } else {
            if (first > shown_.first()) {
                // Up to the start of the first line kept, its line break included.
                const LRESULT upTo = ::SendMessageW(w_, EM_LINEINDEX, static_cast<WPARAM>(first - shown_.first()), 0);
                if (upTo > 0) {
                    ::SendMessageW(w_, EM_SETSEL, 0, upTo);
                    ::SendMessageW(w_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
                }
            }
            std::wstring more;
            for (uint64_t n = shown_.end(); n < m_.endLine(); ++n)
                more += L"\r\n" + Widen(std::string(lines[static_cast<size_t>(n - first)]));
            if (!more.empty()) {
                const int at = ::GetWindowTextLengthW(w_);
                ::SendMessageW(w_, EM_SETSEL, static_cast<WPARAM>(at), at);
                ::SendMessageW(w_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(more.c_str()));
            }
        }
        shown_.remember(m_);
    }
    void command(UINT code) override {
        if (code != EN_CHANGE || syncing()) return;
        std::vector<std::string> lines;
        const std::string text = WindowText(w_);
        for (size_t at = 0; !text.empty();) {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 2;
        }
        m_.userSetLines(std::move(lines));
        shown_.remember(m_);
    }

private:
    tk::ShownLines shown_;
};

// A read-only memo, the log that runs all day: a list given only what changed.
class LogAdapter : public WindowAdapter<tk::Memo> {
public:
    LogAdapter(const ControlDescription& d, tk::Memo& m, HWND parent, const AdapterContext& c)
        : LogAdapter(d, m, std::make_unique<LogList>(parent, ControlId(d.name),
                                                         d.scrollBars == ScrollBars::Vertical ? WS_VSCROLL | LBS_DISABLENOSCROLL : 0,
                                                         AccessibleName(d)),
                     c) {}
    void place(const Scale& s) override {
        WindowAdapter::place(s);
        list_->fitRowsToFont();
    }
    void mirror() override {
        const uint64_t first = m_.firstLine();
        if (!shown_.follows(m_)) {
            list_->reset(m_.lines());
        } else {
            list_->dropOldest(static_cast<size_t>(first - shown_.first()));
            list_->append(m_.lines(), static_cast<size_t>(shown_.end() - first));
        }
        shown_.remember(m_);
    }
    bool draw(const DRAWITEMSTRUCT& item) override {
        list_->draw(item);
        return true;
    }

private:
    LogAdapter(const ControlDescription& d, tk::Memo& m, std::unique_ptr<LogList> list, const AdapterContext& c)
        : WindowAdapter(d, m, list->hwnd(), c), list_(std::move(list)) {}

    std::unique_ptr<LogList> list_;
    tk::ShownLines shown_;
};

class TimerAdapter : public ControlAdapter {
public:
    static constexpr UINT_PTR kTimerId = 1;
    TimerAdapter(tk::Timer& m, HWND window, Entry tick) : ControlAdapter(m), m_(m), window_(window), tick_(std::move(tick)) {}
    ~TimerAdapter() override {
        if (running_) ::KillTimer(window_, kTimerId);
    }
    HWND hwnd() const override { return nullptr; }
    void timer(UINT_PTR id) override {
        if (id == kTimerId) tick_([this] { m_.tick(); });
    }
    void mirror() override {
        if (m_.enabled() && (!running_ || interval_ != m_.interval())) {
            ::SetTimer(window_, kTimerId, static_cast<UINT>(m_.interval()), nullptr);
            interval_ = m_.interval();
            running_ = true;
        } else if (!m_.enabled() && running_) {
            ::KillTimer(window_, kTimerId);
            running_ = false;
        }
    }

private:
    tk::Timer& m_;
    HWND window_;
    Entry tick_;
    bool running_ = false;
    int interval_ = 0;
};

template <class M>
M& As(tk::Control& c) {
    return static_cast<M&>(c);
}

}  // namespace

std::unique_ptr<ControlAdapter> MakeAdapter(const ControlDescription& d, tk::Control& c, HWND parent,
                                            const AdapterContext& context) {
    if (c.kind() != d.kind) throw std::logic_error(std::string("window view: ") + d.name);
    switch (d.kind) {
    case tk::Kind::PageControl: return std::make_unique<PageControlAdapter>(d, As<tk::PageControl>(c), parent, context);
    case tk::Kind::TabSheet: return std::make_unique<TabSheetAdapter>(d, As<tk::TabSheet>(c), parent, context);
    case tk::Kind::GroupBox: return std::make_unique<GroupBoxAdapter>(d, As<tk::GroupBox>(c), parent, context);
    case tk::Kind::Label: return std::make_unique<LabelAdapter>(d, As<tk::Label>(c), parent, context);
    case tk::Kind::LabeledEdit: return std::make_unique<LabeledEditAdapter>(d, As<tk::LabeledEdit>(c), parent, context);
    case tk::Kind::ComboBox: return std::make_unique<ComboBoxAdapter>(d, As<tk::ComboBox>(c), parent, context);
    case tk::Kind::CheckBox: return std::make_unique<CheckBoxAdapter>(d, As<tk::CheckBox>(c), parent, context);
    case tk::Kind::RadioButton: return std::make_unique<RadioButtonAdapter>(d, As<tk::RadioButton>(c), parent, context);
    case tk::Kind::TrackBar: return std::make_unique<TrackBarAdapter>(d, As<tk::TrackBar>(c), parent, context);
    case tk::Kind::Button: return std::make_unique<ButtonAdapter>(d, As<tk::Button>(c), parent, context);
    case tk::Kind::Memo:
        if (As<tk::Memo>(c).readOnly()) return std::make_unique<LogAdapter>(d, As<tk::Memo>(c), parent, context);
        return std::make_unique<MemoAdapter>(d, As<tk::Memo>(c), parent, context);
    case tk::Kind::Timer: return std::make_unique<TimerAdapter>(As<tk::Timer>(c), context.window, context.tick);
    case tk::Kind::Form: break;
    }
    throw std::logic_error(std::string("window view: no window for ") + d.name);
}

std::unique_ptr<ControlAdapter> MakeFormAdapter(tk::Form& form, HWND window) {
    return std::make_unique<FormAdapter>(form, window);
}

}  // namespace ui::win32
