// The form model drawn with the Windows common controls: one system control per model control
// at its designed bounds, scaled to the monitor's dots per inch, mirroring every property
// change of the model and turning the user's input into model calls. It decides nothing
// itself; the model and TForm1's handlers do.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/FormModel.h"
#include "ui/WindowSession.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/Win32Ui.h"

namespace ui {
class TForm1;
}

namespace ui::win32 {

class ControlAdapter;

class FormView : private SessionHost {
public:
    // (title, text) of an error box; replaceable so tests can see the box without a modal loop.
    using ErrorBox = std::function<void(const std::string& title, const std::string& text)>;

    // Builds the windows for the model; formClose runs when the user closes the window and may
    // throw the conversion error, which keeps the window open. Not shown yet.
    // font: the face asked for, as the system's own would be (tests ask for a wider one).
    explicit FormView(FormModel& model, std::function<void()> formClose = {}, FontChoice font = {});
    ~FormView() override;
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    HWND hwnd() const { return hwnd_; }
    // The window at a control's bounds by its name (a tab sheet's page), or null.
    HWND window(const std::string& name) const;
    // The window showing a control's text (a group's frame), or null.
    HWND textWindow(const std::string& name) const;
    // A labelled edit's caption, or null.
    HWND captionWindow(const std::string& editName) const;
    int dpi() const { return scale_.dpi; }

    void show(int how = SW_SHOWNORMAL);
    void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

    // The event loop waits on event too (the device-change watch): each time it is signalled,
    // onSignalled runs as an entry from the event loop. A null event watches nothing.
    void watchEvent(HANDLE event, std::function<void()> onSignalled);

    // Serves the window's messages until it is gone or WM_QUIT comes.
    void runMessageLoop();
    // Serves what is waiting, waiting up to timeoutMs for the first; false once the window is gone.
    bool pump(DWORD timeoutMs = 0);

    // The outermost entry into the model: a conversion error (or any other error of ours) ends
    // the call and is shown in the error box; the program goes on. false then.
    // The call runs off the window's thread; one that comes to wait on a link goes on there
    // while the window paints and moves, and true is returned at once (busy() until it ends).
    // An entry while one is under way is held and made after it, in order.
    bool run(const std::function<void()>& call);

    // A handler is under way off the window's thread: the cursor is busy, and input and timer
    // ticks are held for the window until it has ended.
    bool busy() const;
    // For the model to call just before it waits on a link (TForm1's link-wait hook): from there
    // the handler goes on without the window's thread. Harmless once the view is gone.
    std::function<void()> linkWaitHook() const;

private:
    bool holds(const MSG& msg) const;

    // SessionHost
    void wakeWindowThread(std::function<void()> step) override;
    bool onWindowThread() const override;
    void showBusy(bool busy) override;
    void showError(const std::string& text) override;
    bool windowOpen() const override { return hwnd_ != nullptr; }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    bool dispatch(const MSG& msg);
    // A held input message in its turn, and the characters it makes.
    void dispatchHeld(const MSG& msg);
    HWND makeContainer(HWND parent, int id);
    void build();
    void placeAll();
    void setTabOrder();
    void syncAll(tk::Kind kind);
    void close();
    ControlAdapter* adapterOf(HWND hwnd) const;

    FormModel& model_;
    std::function<void()> formClose_;
    bool com_ = false;  // COM on the window's thread, which serves the log's account to screen readers
    ErrorBox errorBox_;
    HWND hwnd_ = nullptr;
    Scale scale_;
    std::unique_ptr<Fonts> fonts_;
    bool closed_ = false;
    std::vector<std::unique_ptr<ControlAdapter>> adapters_;
    std::map<std::string, ControlAdapter*> byName_;
    std::map<HWND, ControlAdapter*> byWindow_;
    ControlAdapter* timer_ = nullptr;
    HANDLE watch_ = nullptr;
    std::function<void()> onWatch_;

    DWORD thread_ = 0;  // the window's thread
    HWND wakeWindow_ = nullptr;  // where a wake is posted: the window as made, read off its thread
    std::mutex wakeMutex_;
    std::function<void()> woken_;  // the step a wake brings to the window's thread
    WindowSession session_{*this};
};

// The main window for TForm1: closing it runs FormClose.
std::unique_ptr<FormView> MakeMainWindow(TForm1& form);

}  // namespace ui::win32
