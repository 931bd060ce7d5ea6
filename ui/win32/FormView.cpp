#include "FormView.h"

#include <objbase.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ui/DescriptionWalk.h"
#include "ui/PP_Conf.h"
#include "ui/WindowDescription.h"
#include "ui/win32/ControlAdapters.h"
#include "ui/win32/ErrorBox.h"

namespace ui::win32 {

namespace {

const wchar_t kWindowClass[] = L"PpConfWindow";
// Posted by the handler thread: a handler that went on alone has ended.
constexpr UINT kWake = WM_APP + 21;
const wchar_t kContainerClass[] = L"PpConfContainer";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

void RegisterClasses() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));  // the program's icon, when it has one
    wc.lpszClassName = kWindowClass;
    ::RegisterClassExW(&wc);
    wc.hIcon = nullptr;
    wc.lpszClassName = kContainerClass;
    ::RegisterClassExW(&wc);
    done = true;
}

// The window's dots per inch; 96 where the system cannot say.
int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpi ? getDpi(hwnd) : 0;
    return dpi ? static_cast<int>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

FormView::FormView(FormModel& model, std::function<void()> formClose, FontChoice font)
    : model_(model), formClose_(std::move(formClose)) {
    com_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    RegisterClasses();
    hwnd_ = ::CreateWindowExW(0, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
                              kClientHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) throw std::runtime_error("the window cannot be made");
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    scale_.dpi = WindowDpi(hwnd_);
    fonts_ = std::make_unique<Fonts>(scale_.dpi, std::move(font));
    thread_ = ::GetCurrentThreadId();
    wakeWindow_ = hwnd_;
    build();
}

FormView::~FormView() {
    // A handler still under way ends first; what it changed is no longer shown.
    session_.stop();
    // The adapters unhook from the model before the windows go.
    adapters_.clear();
    byWindow_.clear();
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    if (com_) ::CoUninitialize();
}

HWND FormView::makeContainer(HWND parent, int id) {
    HWND w = ::CreateWindowExW(WS_EX_CONTROLPARENT, kContainerClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                               nullptr);
    if (!w) throw std::runtime_error("the window cannot be made");
    ::SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    return w;
}

void FormView::build() {
    AdapterContext context;
    context.window = hwnd_;
    context.entry = [this](const std::function<void()>& call) { return run(call); };
    context.tick = [this](const std::function<void()>& call) { return session_.runTick(call); };
    context.syncRadios = [this] { syncAll(tk::Kind::RadioButton); };
    context.fonts = fonts_.get();
    context.makeContainer = [this](HWND parent, int id) { return makeContainer(parent, id); };
    context.byName = &byName_;

    adapters_.push_back(MakeFormAdapter(model_.Form1, hwnd_));
    byName_["Form1"] = adapters_.back().get();

    WalkDescription(model_, hwnd_, [&](const ControlDescription& d, tk::Control& c, HWND parent) {
        adapters_.push_back(MakeAdapter(d, c, parent, context));
        ControlAdapter* a = adapters_.back().get();
        if (d.kind == tk::Kind::Timer) timer_ = a;
        byName_[d.name] = a;
        if (HWND w = a->textWindow()) byWindow_[w] = a;
        HWND inside = a->container();
        if (inside) byWindow_[inside] = a;
        return inside;
    });
    placeAll();
    setTabOrder();
    for (auto& a : adapters_) {
        a->setGate(session_.syncGate());
        a->attach();
    }
}

void FormView::placeAll() {
    // The client area as designed, at this scale; then every control in description order,
    // so a page control is placed before its pages.
    RECT outer{}, client{};
    ::GetWindowRect(hwnd_, &outer);
    ::GetClientRect(hwnd_, &client);
    const int frameW = (outer.right - outer.left) - (client.right - client.left);
    const int frameH = (outer.bottom - outer.top) - (client.bottom - client.top);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, scale_(kClientWidth) + frameW, scale_(kClientHeight) + frameH,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (auto& a : adapters_) a->place(scale_);
}

void FormView::setTabOrder() {
    // Within each container by its tab position (the dialog manager follows the z-order); the
    // controls that are no tab stop after them, and the labels beneath the page control last.
    std::vector<std::string> parents;
    for (const ControlDescription& d : WindowDescription())
        if (std::find(parents.begin(), parents.end(), d.parent) == parents.end()) parents.emplace_back(d.parent);
    for (const std::string& parent : parents) {
        const std::vector<const ControlDescription*> rows = TabOrderWithin(parent);
        // A caption goes right before its control: the system names a control by the text
        // that precedes it, as screen readers hear it.
        auto namerHere = [&](const ControlDescription& d) -> const char* {
            const char* namer = NamedBy(d.name);
            if (!namer) return nullptr;
            for (const ControlDescription* r : rows)
                if (std::string(r->name) == namer) return namer;
            return nullptr;
        };
        auto names = [&](const ControlDescription& d) {
            for (const ControlDescription* r : rows)
                if (const char* namer = namerHere(*r); namer && std::string(namer) == d.name) return true;
            return false;
        };
        HWND after = HWND_TOP;
        for (const ControlDescription* d : rows) {
            if (names(*d)) continue;
            const char* namer = namerHere(*d);
            for (HWND w : {namer ? window(namer) : nullptr, captionWindow(d->name), window(d->name)}) {
                if (!w) continue;
                ::SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                after = w;
            }
        }
    }
    for (const ControlDescription& d : WindowDescription())
        if (HWND w = d.neverSeen ? window(d.name) : nullptr)
            ::SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND FormView::window(const std::string& name) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    if (it->second->control().kind() == tk::Kind::TabSheet) return it->second->container();
    return it->second->hwnd();
}

HWND FormView::textWindow(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second->textWindow();
}

HWND FormView::captionWindow(const std::string& editName) const {
    auto it = byName_.find(editName);
    return it == byName_.end() ? nullptr : it->second->caption();
}

ControlAdapter* FormView::adapterOf(HWND hwnd) const {
    auto it = byWindow_.find(hwnd);
    if (it != byWindow_.end()) return it->second;
    for (auto& a : adapters_)
        if (a->hwnd() == hwnd || a->caption() == hwnd) return a.get();
    return nullptr;
}

void FormView::show(int how) {
    ::ShowWindow(hwnd_, how);
    ::UpdateWindow(hwnd_);
}

void FormView::syncAll(tk::Kind kind) {
    for (auto& a : adapters_)
        if (a->control().kind() == kind) a->refresh();
}

void FormView::watchEvent(HANDLE event, std::function<void()> onSignalled) {
    watch_ = event;
    onWatch_ = std::move(onSignalled);
}

bool FormView::dispatch(const MSG& msg) {
    if (msg.message == WM_QUIT) return false;
    // The dialog manager moves the focus with Tab and the arrow keys, as in any dialog.
    if (hwnd_ && ::IsDialogMessageW(hwnd_, const_cast<MSG*>(&msg))) return true;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    return true;
}

void FormView::dispatchHeld(const MSG& msg) {
    dispatch(msg);
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
    // The characters a key's translation posts come before the next input from the queue, as
    // posted messages do: a held click after a held Backspace finds the edit's text changed.
    MSG ch;
    while (hwnd_ && !busy() &&
           (::PeekMessageW(&ch, msg.hwnd, WM_CHAR, WM_DEADCHAR, PM_REMOVE) ||
            ::PeekMessageW(&ch, msg.hwnd, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE)))
        dispatch(ch);
}

bool FormView::pump(DWORD timeoutMs) {
    if (!hwnd_) return false;
    // The watch waits while a handler is under way; it is still signalled after.
    const DWORD waits = watch_ && !busy() ? 1 : 0;
    const DWORD r = ::MsgWaitForMultipleObjectsEx(waits, &watch_, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (waits && r == WAIT_OBJECT_0) run(onWatch_);
    MSG msg;
    while (hwnd_ && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (busy() && holds(msg)) {
            session_.holdInput([this, msg] { dispatchHeld(msg); });
            continue;
        }
        if (!dispatch(msg)) return false;
    }
    return hwnd_ != nullptr;
}

bool FormView::holds(const MSG& msg) const {
    const bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
    const bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
    if (!key && !mouse) return false;
    // A bare move over the window changes nothing of the model; it may go by.
    if (msg.message == WM_MOUSEMOVE && (msg.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) return false;
    return msg.hwnd && (msg.hwnd == hwnd_ || ::IsChild(hwnd_, msg.hwnd) || ::GetAncestor(msg.hwnd, GA_ROOTOWNER) == hwnd_);
}

void FormView::runMessageLoop() {
    while (pump(INFINITE)) {
    }
}

bool FormView::run(const std::function<void()>& call) { return session_.run(call); }

bool FormView::busy() const { return session_.busy(); }

std::function<void()> FormView::linkWaitHook() const { return session_.linkWaitHook(); }

void FormView::wakeWindowThread(std::function<void()> step) {
    // One handler at a time goes on alone, so one step at most waits for its message; the
    // message is lost with the window, and the step with it.
    {
        const std::lock_guard lock(wakeMutex_);
        woken_ = std::move(step);
    }
    ::PostMessageW(wakeWindow_, kWake, 0, 0);
}

bool FormView::onWindowThread() const { return ::GetCurrentThreadId() == thread_; }

void FormView::showBusy(bool) {
    // The window under the pointer is asked for its cursor again, as a move would: the
    // hourglass while busy(), the usual one after.
    POINT at{};
    if (!::GetCursorPos(&at)) return;
    HWND under = ::WindowFromPoint(at);
    if (under && (under == hwnd_ || ::IsChild(hwnd_, under)))
        ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void FormView::showError(const std::string& text) {
    if (errorBox_)
        errorBox_(ProgramTitle(), text);
    else
        ShowErrorBox(hwnd_, text);
}

void FormView::close() {
    if (busy()) {
        // Closed once the handler under way has ended, as its queue would have done it.
        session_.holdView([this] { close(); });
        return;
    }
    if (!closed_ && formClose_) {
        // A bad address keeps the window open; the user corrects it and closes again.
        if (!run(formClose_)) return;
    }
    closed_ = true;
    ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK FormView::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* view = reinterpret_cast<FormView*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!view) return ::DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return view->handle(hwnd, msg, wp, lp);
    } catch (...) {
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT FormView::handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        if (lp) {
            if (ControlAdapter* a = adapterOf(reinterpret_cast<HWND>(lp))) a->command(HIWORD(wp));
            return 0;
        }
        break;  // Enter and Escape from the dialog manager: nothing to do
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lp);
        if (ControlAdapter* a = adapterOf(n->hwndFrom)) a->notify(*n);
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (lp) {
            if (ControlAdapter* a = adapterOf(reinterpret_cast<HWND>(lp))) a->scroll(LOWORD(wp));
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (ControlAdapter* a = adapterOf(item->hwndItem); a && a->draw(*item)) return TRUE;
        break;
    }
    case WM_SETCURSOR:
        // While a handler is under way the window works on: the arrow with the hourglass.
        if (busy()) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
        if (ControlAdapter* a = adapterOf(reinterpret_cast<HWND>(lp)))
            if (HBRUSH b = a->color(reinterpret_cast<HWND>(lp), reinterpret_cast<HDC>(wp))) return reinterpret_cast<LRESULT>(b);
        break;
    default: break;
    }
    if (hwnd != hwnd_) return ::DefWindowProcW(hwnd, msg, wp, lp);

    switch (msg) {
    case WM_TIMER:
        if (timer_) timer_->timer(wp);
        return 0;
    case kWake: {
        std::function<void()> step;
        {
            const std::lock_guard lock(wakeMutex_);
            step = std::exchange(woken_, nullptr);
        }
        if (step) step();
        return 0;
    }
    case WM_CLOSE: close(); return 0;
    case WM_DESTROY: hwnd_ = nullptr; return 0;
    case WM_DPICHANGED: {
        // Another monitor: every control again at the new scale, in fonts made for it.
        scale_.dpi = HIWORD(wp);
        fonts_->setDpi(scale_.dpi);
        const RECT* suggested = reinterpret_cast<const RECT*>(lp);
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        placeAll();
        return 0;
    }
    default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

std::unique_ptr<FormView> MakeMainWindow(TForm1& form) {
    auto view = std::make_unique<FormView>(form, [&form] { form.FormClose(); });
    form.setLinkWaitHook(view->linkWaitHook());
    return view;
}

}  // namespace ui::win32
