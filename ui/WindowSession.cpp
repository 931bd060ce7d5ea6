#include "WindowSession.h"

#include <exception>
#include <mutex>
#include <utility>

#include "ui/HandlerThread.h"
#include "ui/toolkit/Convert.h"

namespace ui {

struct WindowSession::LinkWait {
    std::mutex mutex;
    HandlerThread* handlers = nullptr;
};

WindowSession::WindowSession(SessionHost& host)
    : host_(host), linkWait_(std::make_shared<LinkWait>()), self_(std::make_shared<WindowSession*>(this)) {
    // The end of a handler that went on alone is told on its thread; the window takes it on its own.
    handlers_ = std::make_unique<HandlerThread>([this, self = std::weak_ptr<WindowSession*>(self_)] {
        host_.wakeWindowThread([self] {
            if (auto session = self.lock(); session && *session) (*session)->handlerEnded();
        });
    });
    linkWait_->handlers = handlers_.get();
}

WindowSession::~WindowSession() { stop(); }

void WindowSession::stop() {
    if (linkWait_) {
        const std::lock_guard lock(linkWait_->mutex);
        linkWait_->handlers = nullptr;
    }
    // A handler still under way ends first; what it changed is no longer shown.
    handlers_.reset();
    if (self_) *self_ = nullptr;
    self_.reset();
}

bool WindowSession::run(const std::function<void()>& call) {
    if (busy()) {
        held_.hold(HeldCalls::Kind::Model, call);
        return true;
    }
    return runNow(call);
}

bool WindowSession::runTick(const std::function<void()>& call) {
    if (busy()) {
        held_.hold(HeldCalls::Kind::Tick, call);
        return true;
    }
    return runNow(call);
}

void WindowSession::holdView(std::function<void()> step) { held_.hold(HeldCalls::Kind::View, std::move(step)); }

void WindowSession::holdInput(std::function<void()> event) { held_.hold(HeldCalls::Kind::Input, std::move(event)); }

bool WindowSession::busy() const { return handlers_ && handlers_->away(); }

std::function<void()> WindowSession::linkWaitHook() const {
    return [linkWait = linkWait_] {
        if (!linkWait) return;
        const std::lock_guard lock(linkWait->mutex);
        if (linkWait->handlers) linkWait->handlers->letGo();
    };
}

std::function<bool(ViewAdapter&)> WindowSession::syncGate() {
    return [this](ViewAdapter& adapter) { return defer(adapter); };
}

bool WindowSession::defer(ViewAdapter& adapter) {
    if (host_.onWindowThread() && !busy()) return false;
    pending_.add(&adapter);
    return true;
}

bool WindowSession::runNow(const std::function<void()>& call) {
    if (!handlers_) return false;
    try {
        // A handler that went on alone is still changing the model: what it changed so far is
        // shown once it has ended.
        if (handlers_->run(call))
            pending_.syncAll();
        else
            host_.showBusy(true);
        return true;
    } catch (const tk::EConvertError& e) {
        pending_.syncAll();
        showBox(e.what());
    } catch (const std::exception& e) {
        pending_.syncAll();
        // Nothing may cross the toolkit's event loop; the box is what the user always got.
        showBox(e.what());
    } catch (...) {
        pending_.syncAll();
        showBox({});
    }
    return false;
}

void WindowSession::handlerEnded() {
    if (!handlers_ || !handlers_->away()) return;
    try {
        handlers_->finish();
        pending_.syncAll();
    } catch (const std::exception& e) {
        pending_.syncAll();
        // The box is modal: the cursor over it is the usual one.
        host_.showBusy(false);
        showBox(e.what());
    } catch (...) {
        pending_.syncAll();
        host_.showBusy(false);
        showBox({});
    }
    // A tick during the box may have sent the window off again.
    if (busy()) return;
    host_.showBusy(false);
    replayHeld();
}

void WindowSession::showBox(const std::string& text) {
    // What the user did before the box came, and any input held while it was up (a tick may
    // have sent the window off meanwhile), was not meant for what follows the box: a key that
    // closed it, a click on the write button made before the error was seen.
    held_.dropInput();
    host_.showError(text);
    held_.dropInput();
}

void WindowSession::replayHeld() {
    held_.replay([this] { return host_.windowOpen() && !busy(); },
                 [this](const std::function<void()>& call) { runNow(call); });
}

}  // namespace ui
