// Serves a simulated counter, or several on one RS485 bus, on a pseudo-terminal: the client
// opens the slave device as if it were a serial port. Runs either inside a caller's poll loop (pp_sim) or on its own thread
// (tests, the benchmark).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimCounter.h"

namespace sim {

class PtyServer {
public:
    explicit PtyServer(SimCounter& counter);
    // Several counters on one bus: each hears every frame and answers its own address.
    explicit PtyServer(std::vector<SimCounter*> bus);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pty. false, with a reason, when the system has none to give.
    bool open(std::string* error = nullptr);
    // The device the client opens, e.g. /dev/pts/3.
    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Model the line speed: answer only while the client's port runs at the counter's speed.
    // Off by default, since a pty carries bytes at any speed.
    void setSpeedCheck(bool on) { speedCheck_ = on; }

    // Takes what the client sent, feeds it to the counter and sends the answers back. Call
    // when masterFd() is readable. false when the pty has failed.
    bool service();

    // Background serving, for tests: service() on every readable master until stop().
    void start();
    void stop();

    // The (first) counter, safe against the serving thread.
    template <class F>
    auto withCounter(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(counter_);
    }

private:
    void run();
    bool speedMatches(const SimCounter& counter) const;

    SimCounter& counter_;
    std::vector<SimCounter*> bus_;
    std::mutex mutex_;
    int master_ = -1;
    int slave_ = -1;  // held open so the pty outlives a client closing and reopening it
    int wake_[2] = {-1, -1};
    std::string slavePath_;
    std::atomic<bool> speedCheck_{false};
    std::thread thread_;
};

}  // namespace sim
