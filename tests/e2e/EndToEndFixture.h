// The window model (no display) with real links against the simulated counter: the serial
// port link on a pseudo-terminal served by the counter, or the simulated FTDI converters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "sim/PtyServer.h"
#include "sim/SimCounter.h"
#include "sim/SimFtdiDriver.h"
#include "tests/support/TestSupport.h"
#include "ui/PP_Conf.h"

namespace testing_support {

class EndToEnd : public ::testing::Test {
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
        server = std::make_unique<sim::PtyServer>(counter);
        std::string error;
        ASSERT_TRUE(server->open(&error)) << error;
        server->setSpeedCheck(speedCheck);
        server->start();
        StartWindow(server->slavePath());
        form->cbInterface.userSelect(2);
        ASSERT_EQ(form->cbComPort.itemCount(), 1);
    }

    template <class F>
    auto Counter(F&& f) {
        if (server) return server->withCounter(std::forward<F>(f));
        return f(counter);
    }

    // The pty server works on its own thread: an acknowledgement written last may still be on
    // its way. Waits for the counter to reach a state, a bounded while.
    template <class P>
    bool CounterReaches(P&& predicate) {
        for (int i = 0; i < 200; ++i) {
            if (Counter(predicate)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The memo's lines from the first one equal to `from`.
    static std::vector<std::string> LinesFrom(const tk::Memo& memo, const std::string& from) {
        const auto& l = memo.lines();
        auto it = std::find(l.begin(), l.end(), from);
        return {it, l.end()};
    }

    TempDir dir;
    FixedClock clock;
    sim::SimCounter counter{proto::Framing::Addressed, 250};
    sim::SimFtdiDriver ftdi;
    std::unique_ptr<sim::PtyServer> server;
    std::unique_ptr<ui::TForm1> form;

    ~EndToEnd() override {
        form.reset();  // closes the port before the server goes
        if (server) server->stop();
    }
};

}  // namespace testing_support
