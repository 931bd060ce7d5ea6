// What the window session keeps for the window while a handler runs off the window's thread:
// the calls and input that came meanwhile, in their order, and the controls whose model changed.
// It hands them over once the handler has ended, as a blocking window's message queue would have
// delivered them.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ui {

class HeldCalls {
public:
    enum class Kind {
        Model,  // a call into the model: made through the view's outermost entry
        Tick,   // the timer's tick: those that come meanwhile make one, as in a queue
        View,   // a step of the view's own (a close asked for): made as it is
        Input,  // the user's key or click for the window: made as it is, unless a box came first
    };

    void hold(Kind kind, std::function<void()> call) {
        if (kind == Kind::Tick && std::any_of(held_.begin(), held_.end(), [](const Held& h) { return h.kind == Kind::Tick; }))
            return;
        held_.push_back(Held{kind, std::move(call)});
    }

    // The user's input that waits when an error box comes up: a blocking window's box would
    // have taken its keys and its disabled owner let its clicks go, so none of it may act on
    // the window once the box is closed. The rest keeps its place.
    void dropInput() {
        held_.erase(std::remove_if(held_.begin(), held_.end(), [](const Held& h) { return h.kind == Kind::Input; }),
                    held_.end());
    }

    // Each in its turn while free() says the window is free: one that sends the window off
    // again keeps the rest waiting for its end. A call made from within a replay adds nothing.
    template <class Free, class RunModel>
    void replay(Free free, RunModel runModel) {
        if (replaying_) return;
        replaying_ = true;
        while (!held_.empty() && free()) {
            Held h = std::move(held_.front());
            held_.pop_front();
            if (h.kind == Kind::View || h.kind == Kind::Input)
                h.call();
            else
                runModel(h.call);
        }
        replaying_ = false;
    }

private:
    struct Held {
        Kind kind;
        std::function<void()> call;
    };
    std::deque<Held> held_;
    bool replaying_ = false;
};

// Controls whose model changed while the model belonged to a handler off the window's thread;
// the window's thread syncs them once it may read the model again. Each is listed once.
template <class Adapter>
class PendingSyncs {
public:
    void add(Adapter* adapter) {
        const std::lock_guard lock(mutex_);
        if (std::find(pending_.begin(), pending_.end(), adapter) == pending_.end()) pending_.push_back(adapter);
    }
    void syncAll() {
        std::vector<Adapter*> due;
        {
            const std::lock_guard lock(mutex_);
            due.swap(pending_);
        }
        for (Adapter* a : due) a->sync();
    }

private:
    std::mutex mutex_;
    std::vector<Adapter*> pending_;
};

}  // namespace ui
