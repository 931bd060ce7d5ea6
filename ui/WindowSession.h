// The window's session with its handlers, the same for every view: a handler runs off the
// window's thread; one that comes to wait on a link goes on alone while the window paints and
// moves, and until it has ended the cursor is busy, the calls, input and timer ticks that come
// are held, and the controls whose model changed wait for their sync. Once it has ended, what
// it changed is shown, its error (if any) is boxed, and the held calls are made in their order,
// as a blocking window's message queue would have delivered them. The user's keys and clicks
// that wait when an error box comes up are dropped: a blocking window's box took them (keys) or
// its disabled owner let them go (clicks), and none may act on the window once the box is closed.
//
// A view gives the session only what a toolkit must do, through SessionHost.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/HeldForWindow.h"
#include "ui/ViewAdapter.h"

namespace ui {

class HandlerThread;

class SessionHost {
public:
    virtual ~SessionHost() = default;
    // Makes step on the window's thread, soon; called from the handler's thread. A step for a
    // window that is gone by then is dropped.
    virtual void wakeWindowThread(std::function<void()> step) = 0;
    virtual bool onWindowThread() const = 0;
    // The busy cursor while a handler goes on alone; the usual one again after.
    virtual void showBusy(bool busy) = 0;
    // The error box; empty text for an error that has none.
    virtual void showError(const std::string& text) = 0;
    // false once the window is gone: held calls are no longer made.
    virtual bool windowOpen() const { return true; }
};

class WindowSession {
public:
    // host must outlive the session, or stop() must be called before it goes.
    explicit WindowSession(SessionHost& host);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // The outermost entry into the model: a conversion error (or any other error of ours) ends
    // the call and is shown in the error box; the program goes on. false then.
    // A call that comes to wait on a link goes on alone, and true is returned at once (busy()
    // until it ends). A call while one is under way is held and made after it, in order.
    bool run(const std::function<void()>& call);
    // As run(), for the timer's tick: those that come while a handler is under way make one,
    // as a timer's messages do in a queue.
    bool runTick(const std::function<void()>& call);
    // A step of the view's own (a close asked for): made now by the caller when not busy();
    // while busy, held here and made in its turn once the handler has ended.
    void holdView(std::function<void()> step);
    // The user's input event for the window (a key, a click), while busy: as holdView, except
    // that an error box coming up before its turn drops it.
    void holdInput(std::function<void()> event);

    // A handler is under way off the window's thread.
    bool busy() const;
    // For the model to call just before it waits on a link (TForm1's link-wait hook): from there
    // the handler goes on without the window's thread. Harmless once the session is gone.
    std::function<void()> linkWaitHook() const;
    // The gate for the views' adapters: off the window's thread, or while a handler is under way,
    // an adapter is taken for a sync once the model may be read again.
    std::function<bool(ViewAdapter&)> syncGate();

    // Waits for a handler under way; its end is no longer shown. Later calls do nothing.
    void stop();

private:
    bool runNow(const std::function<void()>& call);
    void showBox(const std::string& text);
    void handlerEnded();
    void replayHeld();
    bool defer(ViewAdapter& adapter);

    // What the link-wait hook reaches the handler thread through; emptied by stop(), so a hook
    // never keeps the thread alive nor ends it from within a handler.
    struct LinkWait;

    SessionHost& host_;
    std::unique_ptr<HandlerThread> handlers_;
    std::shared_ptr<LinkWait> linkWait_;
    PendingSyncs<ViewAdapter> pending_;  // adapters to sync once the model may be read
    HeldCalls held_;
    // Told to the window's thread; a wake that comes after stop() finds it cleared.
    std::shared_ptr<WindowSession*> self_;
};

}  // namespace ui
