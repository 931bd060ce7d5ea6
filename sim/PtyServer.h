// Serves a bus of simulated counters (often a bus of one) on a pseudo-terminal: the client
// opens the slave device as if it were a serial port. Runs either inside a caller's poll loop
// (pp_sim) or on its own thread (tests, the benchmark).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/ServingThread.h"
#include "sim/SimBus.h"
#include "sim/SimCounter.h"

namespace sim {

class PtyServer {
public:
    // One counter alone on the line.
    explicit PtyServer(SimCounter& counter);
    explicit PtyServer(SimBus& bus);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pty. false, with a reason, when the system has none to give.
    bool open(std::string* error = nullptr);
    // The device the client opens, e.g. /dev/pts/3.
    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Model the line speed: a counter hears only while the client's port runs at its speed.
    // Off by default, since a pty carries bytes at any speed.
    void setSpeedCheck(bool on);
    // Bytes take their line time and counters answer after a turnaround (see SimBus).
    void setWireTiming(bool on, std::chrono::microseconds turnaround = SimBus::kDefaultTurnaround);

    // Takes what the client sent, feeds it to the bus and sends the answers back. Call when
    // masterFd() is readable. false when the pty has failed.
    bool service();
    // Sends the answer bytes whose time has come; call at nextEvent(). false when the pty has
    // failed.
    bool tick();
    // When tick() has work next, with line timing on.
    std::optional<SimBus::Clock::time_point> nextEvent();

    // Background serving, for tests: service() on every readable master until stop().
    void start();
    void stop();

    // The (first) counter, safe against the serving thread.
    template <class F>
    auto withCounter(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(bus_.counter(0));
    }
    // The bus, safe against the serving thread.
    template <class F>
    auto withBus(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(bus_);
    }

private:
    void run();
    bool send(const Bytes& out);

    std::unique_ptr<SimBus> ownBus_;  // for a counter served alone
    SimBus& bus_;
    std::mutex mutex_;
    int master_ = -1;
    int slave_ = -1;  // held open so the pty outlives a client closing and reopening it
    WakePipe wake_;
    std::string slavePath_;
    std::thread thread_;
};

}  // namespace sim
