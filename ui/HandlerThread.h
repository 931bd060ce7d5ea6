// Runs the window's handlers so that the window's own thread never waits on a link. A handler
// starts on a worker thread while the window's thread waits for it, so one that touches no link
// ends before run() returns, as a plain call would. When a handler comes to a wait on a link (an
// exchange), the window's thread is let go and the handler goes on alone: the window paints and
// moves meanwhile, and holds its input until the handler has ended. The model is only ever
// touched by one thread at a time: the window's, or the worker while a handler runs.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace ui {

class HandlerThread {
public:
    // ended: called on the worker when a handler that was let go has ended; the view wakes its
    // own thread with it, which then calls finish().
    explicit HandlerThread(std::function<void()> ended);
    // Waits for a handler still under way.
    ~HandlerThread();
    HandlerThread(const HandlerThread&) = delete;
    HandlerThread& operator=(const HandlerThread&) = delete;

    // Runs call on the worker. true: it ran to its end here, its exception rethrown here.
    // false: it waits on a link and goes on alone; away() until finish().
    bool run(std::function<void()> call);

    // A handler was let go and finish() has not yet taken its end.
    bool away() const;
    // On the window's thread once `ended` was called: takes the handler's end, rethrowing its
    // exception. Does nothing when no handler is away or it has not ended yet.
    void finish();

    // Called where a handler is about to wait on a link: on the worker, lets the window's
    // thread go; anywhere else it does nothing.
    void letGo();
    bool onWorker() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    enum class State { Idle, Running, Away, Ended, AwayEnded, Stopping };
    void serve();

    std::function<void()> ended_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Idle;
    std::function<void()> call_;
    std::exception_ptr error_;
    std::thread worker_;
};

}  // namespace ui
