// The tool's side against the simulated counter over real links: the serial port link to a
// pseudo-terminal the counter is served on, or simulated FTDI converters wired to it. The rig
// alone serves the exchange tests; EndToEnd puts the whole window model (no display) on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/PtyServer.h"
#include "sim/SimCounter.h"
#include "tests/support/SimFtdiDriver.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Timing.h"
#include "ui/PP_Conf.h"

namespace testing_support {

class CounterRig {
public:
    explicit CounterRig(proto::Framing framing = proto::Framing::Addressed, uint8_t address = 250)
        : counter(framing, address) {}
    ~CounterRig() {
        if (server) server->stop();
    }
    CounterRig(const CounterRig&) = delete;
    CounterRig& operator=(const CounterRig&) = delete;

    // Serves the counter on a pty from a thread of its own; from then on reach it through
    // Counter().
    void ServeOnPty(bool speedCheck = false) {
        server = std::make_unique<sim::PtyServer>(counter);
        std::string error;
        ASSERT_TRUE(server->open(&error)) << error;
        server->setSpeedCheck(speedCheck);
        server->start();
    }

    // Runs f on the counter, safely against the pty server's thread.
    template <class F>
    auto Counter(F&& f) {
        if (server) return server->withCounter(std::forward<F>(f));
        return f(counter);
    }

    // The pty server works on its own thread: an acknowledgement written last may still be on
    // its way. Waits for the counter to reach a state, a bounded while.
    template <class P>
    bool CounterReaches(P&& predicate) {
        return WaitUntil([&] { return static_cast<bool>(Counter(predicate)); });
    }

    sim::SimCounter counter;
    SimFtdiDriver ftdi;
    std::unique_ptr<sim::PtyServer> server;
};

class EndToEnd : public ::testing::Test, protected CounterRig {
protected:
    // A counter on a pty listed through PP_EXTRA_PORTS, or none; the form is built after.
    void StartWindow(const std::string& extraPorts = "") {
        form = std::make_unique<ui::TForm1>(
            ui::Environment{ftdi, clock, links::PortSources{dir.path().string(), "/dev", extraPorts},
                            (dir.path() / "Config.ini").string()});
        ftdi.onDeviceChange = [this] {
            if (form) form->WMDeviceChange();
        };
    }

    // The counter on the pty, as the only port in the list, on "RS485(COM)".
    void StartOnSerialPort(bool speedCheck = false) {
        ServeOnPty(speedCheck);
        if (::testing::Test::HasFatalFailure()) return;
        StartWindow(server->slavePath());
        form->cbInterface.userSelect(2);
        ASSERT_EQ(form->cbComPort.itemCount(), 1);
    }

    // The memo's lines from the first one equal to `from`.
    static std::vector<std::string> LinesFrom(const tk::Memo& memo, const std::string& from) {
        const auto& l = memo.lines();
        auto it = std::find(l.begin(), l.end(), from);
        return {it, l.end()};
    }

    TempDir dir;
    FixedClock clock;
    std::unique_ptr<ui::TForm1> form;

    ~EndToEnd() override {
        form.reset();  // closes the port before the server goes
    }
};

}  // namespace testing_support
