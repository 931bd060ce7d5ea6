/*
 * Hands a handler from the window's thread to one worker thread and back, through a state guarded
 * by one mutex and one condition. run() stores the call, sets Running and waits. serve() takes the
 * call, runs it unlocked and keeps any exception. It ends in Ended, or in AwayEnded plus the
 * ended_ callback if letGo() moved Running to Away meanwhile. The caller rethrows on Ended, or
 * returns false and leaves the end to finish().
 */
#include "HandlerThread.h"

#include <stdexcept>
#include <utility>

namespace ui {

HandlerThread::HandlerThread(std::function<void()> ended) : ended_(std::move(ended)) {
    // Started in the body: serve() needs the mutex, condition and state, which are built by then.
    worker_ = std::thread([this] { serve(); });
}

HandlerThread::~HandlerThread() {
    std::unique_lock lock(mutex_);
    // Stopping is set only between handlers, never over Running or Away.
    changed_.wait(lock, [this] { return state_ != State::Running && state_ != State::Away; });
    state_ = State::Stopping;
    changed_.notify_all();
    lock.unlock();
    worker_.join();
}

void HandlerThread::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return state_ == State::Running || state_ == State::Stopping; });
        if (state_ == State::Stopping) return;
        // Moved out under the lock and run unlocked, so letGo() and away() can take the mutex
        // meanwhile.
        std::function<void()> call = std::move(call_);
        call_ = nullptr;
        lock.unlock();
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        // Whatever the call holds is released before the waiting thread learns it ended.
        call = nullptr;
        lock.lock();
        error_ = error;
        const bool wasAway = state_ == State::Away;
        state_ = wasAway ? State::AwayEnded : State::Ended;
        changed_.notify_all();
        if (wasAway) {
            // Unlocked, so the callback may reach code that takes the mutex.
            lock.unlock();
            ended_();
            lock.lock();
        }
    }
}

bool HandlerThread::run(std::function<void()> call) {
    // A handler that enters the view again runs in place: it is already the one under way.
    if (onWorker()) {
        call();
        return true;
    }
    std::unique_lock lock(mutex_);
    if (state_ != State::Idle) throw std::logic_error("a handler started while another is under way");
    call_ = std::move(call);
    state_ = State::Running;
    changed_.notify_all();
    changed_.wait(lock, [this] { return state_ != State::Running; });
    // Away and AwayEnded both return false; finish() takes that end.
    if (state_ != State::Ended) return false;
    state_ = State::Idle;
    std::exception_ptr error = std::exchange(error_, nullptr);
    lock.unlock();
    if (error) std::rethrow_exception(error);
    return true;
}

bool HandlerThread::away() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Away || state_ == State::AwayEnded;
}

void HandlerThread::finish() {
    std::unique_lock lock(mutex_);
    if (state_ != State::AwayEnded) return;
    state_ = State::Idle;
    std::exception_ptr error = std::exchange(error_, nullptr);
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

void HandlerThread::letGo() {
    if (!onWorker()) return;
    std::lock_guard lock(mutex_);
    // Only a handler the caller still waits on can be let go; a second letGo() finds Away and does
    // nothing.
    if (state_ != State::Running) return;
    state_ = State::Away;
    changed_.notify_all();
}

}  // namespace ui
