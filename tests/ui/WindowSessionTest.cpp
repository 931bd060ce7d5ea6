// The window session with a host that stands for a view: its "window's thread" is the test's,
// and a wake is a step the test makes when it takes it.
#include "ui/WindowSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/ViewAdapter.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Convert.h"

namespace {

using namespace std::chrono_literals;

class FakeHost : public ui::SessionHost {
public:
    void wakeWindowThread(std::function<void()> step) override {
        {
            const std::lock_guard lock(mutex_);
            wakes_.push_back(std::move(step));
        }
        woken_.notify_all();
    }
    bool onWindowThread() const override { return std::this_thread::get_id() == windowThread_; }
    void showBusy(bool busy) override { shown.push_back(busy ? "busy" : "free"); }
    void showError(const std::string& text) override { shown.push_back("box: " + text); }
    bool windowOpen() const override { return open; }

    // Waits for the next wake and makes its step, as the window's event loop would.
    bool takeWake() {
        std::function<void()> step;
        {
            std::unique_lock lock(mutex_);
            if (!woken_.wait_for(lock, 5s, [this] { return !wakes_.empty(); })) return false;
            step = std::move(wakes_.front());
            wakes_.pop_front();
        }
        step();
        return true;
    }

    std::vector<std::string> shown;  // the cursor and the boxes, in order
    bool open = true;

private:
    std::thread::id windowThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable woken_;
    std::deque<std::function<void()>> wakes_;
};

// A handler that tells the session it is about to wait on a link, then waits for the test.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        open_.wait(lock, [this] { return opened_; });
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            opened_ = true;
        }
        open_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool opened_ = false;
};

class CountingAdapter : public ui::ViewAdapter {
public:
    using ViewAdapter::ViewAdapter;
    void sync() override { ++syncs; }
    int syncs = 0;
};

class WindowSessionTest : public ::testing::Test {
protected:
    // A handler that lets the window go, then waits for gate; calls record what ran, in order.
    std::function<void()> away(const std::string& name, Gate& gate, std::function<void()> atEnd = {}) {
        return [this, name, &gate, atEnd] {
            calls.push_back(name);
            hook();
            gate.wait();
            if (atEnd) atEnd();
        };
    }
    std::function<void()> plain(const std::string& name) {
        return [this, name] { calls.push_back(name); };
    }
    // Lets the handler under way end and the window take its end.
    void end(Gate& gate) {
        gate.open();
        ASSERT_TRUE(host.takeWake());
    }

    FakeHost host;
    ui::WindowSession session{host};
    std::function<void()> hook = session.linkWaitHook();
    std::vector<std::string> calls;
};

TEST_F(WindowSessionTest, AHandlerThatWaitsOnNoLinkEndsBeforeRunReturns) {
    EXPECT_TRUE(session.run(plain("a")));
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
    EXPECT_FALSE(session.busy());
    EXPECT_TRUE(host.shown.empty()) << "no busy cursor for a handler that never went on alone";
}

TEST_F(WindowSessionTest, AnErrorOfAHandlerAtHomeIsBoxedAndRunSaysFalse) {
    const std::function<void()> handlers[] = {
        [] { throw tk::EConvertError(""); },
        [] { throw std::runtime_error("port gone"); },
        [] { throw 42; },
    };
    const std::vector<std::string> boxes[] = {
        {"box: '''' is not a valid integer value."},
        {"box: port gone"},
        {"box: "},
    };
    for (size_t i = 0; i < std::size(handlers); ++i) {
        host.shown.clear();
        EXPECT_FALSE(session.run(handlers[i])) << i;
        EXPECT_EQ(host.shown, boxes[i]) << i;
        EXPECT_FALSE(session.busy()) << i;
    }
}

// What comes while a handler goes on alone, and what is made after it, in order.
struct HeldCase {
    const char* name;
    std::vector<std::string> meanwhile;  // "tick", "view x", else a model call of that name
    std::vector<std::string> after;
};

const HeldCase kHeld[] = {
    {"InputInItsOrder", {"a", "view b", "c"}, {"a", "view b", "c"}},
    {"TicksMakeOne", {"tick", "tick", "tick"}, {"tick"}},
    {"TheTickKeepsTheFirstOnesPlace", {"a", "tick", "b", "tick", "view c"}, {"a", "tick", "b", "view c"}},
    {"CloseAfterInput", {"view key", "view close"}, {"view key", "view close"}},
};

class SessionHolds : public WindowSessionTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(SessionHolds, WhatComesMeanwhileIsMadeAfterTheHandlerInOrder) {
    Gate gate;
    ASSERT_TRUE(session.run(away("handler", gate)));
    ASSERT_TRUE(session.busy());
    EXPECT_EQ(host.shown, std::vector<std::string>{"busy"});
    for (const std::string& m : GetParam().meanwhile) {
        if (m == "tick")
            EXPECT_TRUE(session.runTick(plain(m)));
        else if (m.rfind("view ", 0) == 0)
            session.holdView(plain(m));
        else
            EXPECT_TRUE(session.run(plain(m)));
    }
    EXPECT_EQ(calls, std::vector<std::string>{"handler"}) << "nothing is made while the handler goes on";

    end(gate);
    std::vector<std::string> expected{"handler"};
    expected.insert(expected.end(), GetParam().after.begin(), GetParam().after.end());
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(session.busy());
    EXPECT_EQ(host.shown, (std::vector<std::string>{"busy", "free"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionHolds, ::testing::ValuesIn(kHeld),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

// The user's keys and clicks that wait when an error box comes up were made before the user saw
// it: none acts on the window after the box (a click on the write button, the key that closed
// the box). Ticks, the view's own steps and model calls keep their turn, and input that comes
// after the box is made.
struct BoxCase {
    const char* name;
    bool handlerFails;                   // the handler that went on alone ends in the box
    std::vector<std::string> meanwhile;  // as above; "input x" the user's, "input fails" one whose call is boxed
    std::vector<std::string> after;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const BoxCase kBoxes[] = {
    {"TheHandlersOwnError", true, {"input click", "tick", "input key", "view close", "m"}, {"tick", "view close", "m"}},
    {"AHeldInputsError",
     false,
     {"input key", "input fails", "input click", "tick", "input key up", "view close", "m"},
     {"input key", "input fails", "tick", "view close", "m"}},
    {"AHeldCallsError", false, {"input key", "fails", "input click", "m"}, {"input key", "fails", "m"}},
    {"NoBoxNoLoss", false, {"input key", "input click", "tick", "view close"}, {"input key", "input click", "tick", "view close"}},
};

class SessionBoxes : public WindowSessionTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(SessionBoxes, InputHeldWhenTheBoxComesNeverActsAfterIt) {
    const BoxCase& c = GetParam();
    Gate gate;
    ASSERT_TRUE(session.run(away("handler", gate, [&] {
        if (c.handlerFails) throw tk::EConvertError("");
    })));
    for (const std::string& m : c.meanwhile) {
        if (m == "tick")
            session.runTick(plain(m));
        else if (m == "input fails")
            // As a view's input does: the event reaches a control, whose entry into the model fails.
            session.holdInput([this, m] {
                calls.push_back(m);
                session.run([] { throw tk::EConvertError(""); });
            });
        else if (m.rfind("input ", 0) == 0)
            session.holdInput(plain(m));
        else if (m.rfind("view ", 0) == 0)
            session.holdView(plain(m));
        else if (m == "fails")
            session.run([this, m] {
                calls.push_back(m);
                throw tk::EConvertError("");
            });
        else
            session.run(plain(m));
    }
    end(gate);
    std::vector<std::string> expected{"handler"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(calls, expected);
    const auto boxes = std::count(host.shown.begin(), host.shown.end(), "box: '''' is not a valid integer value.");
    EXPECT_EQ(boxes, std::string(c.name) == "NoBoxNoLoss" ? 0 : 1);
    EXPECT_FALSE(session.busy());

    // Input after the box is the user's answer to it, and is made as ever.
    Gate next;
    ASSERT_TRUE(session.run(away("next", next)));
    session.holdInput(plain("input after"));
    end(next);
    EXPECT_EQ(calls.back(), "input after");
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionBoxes, ::testing::ValuesIn(kBoxes),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST_F(WindowSessionTest, AnErrorAfterAHandlerAwayIsBoxedWithTheUsualCursorThenTheHeldCallsAreMade) {
    Gate gate;
    ASSERT_TRUE(session.run(away("handler", gate, [] { throw tk::EConvertError("x"); })));
    session.run(plain("held"));
    end(gate);
    // The box is modal: the busy cursor is gone before it comes.
    ASSERT_GE(host.shown.size(), 3u);
    EXPECT_EQ(host.shown[0], "busy");
    EXPECT_EQ(host.shown[1], "free");
    EXPECT_EQ(host.shown[2], "box: ''x'' is not a valid integer value.");
    EXPECT_EQ(host.shown.back(), "free");
    EXPECT_EQ(calls, (std::vector<std::string>{"handler", "held"}));
    EXPECT_FALSE(session.busy());
}

TEST_F(WindowSessionTest, AHeldCallThatGoesOnAloneKeepsTheRestWaitingForItsEnd) {
    Gate first, second;
    ASSERT_TRUE(session.run(away("first", first)));
    session.run(away("second", second));
    session.holdView(plain("view after"));

    end(first);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(session.busy());
    end(second);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "view after"}));
    EXPECT_FALSE(session.busy());
    EXPECT_EQ(host.shown, (std::vector<std::string>{"busy", "free", "busy", "free"}));
}

TEST_F(WindowSessionTest, HeldCallsAreDroppedOnceTheWindowIsGone) {
    Gate gate;
    ASSERT_TRUE(session.run(away("handler", gate)));
    session.run(plain("held"));
    session.holdView(plain("view held"));
    host.open = false;
    end(gate);
    EXPECT_EQ(calls, std::vector<std::string>{"handler"});
}

TEST_F(WindowSessionTest, AControlChangedOffTheWindowsThreadIsSyncedOnceAtTheEnd) {
    tk::Label label("lbIn");
    CountingAdapter adapter(label);
    adapter.setGate(session.syncGate());
    adapter.attach();
    ASSERT_EQ(adapter.syncs, 1);

    // At home the handler's changes are shown when it returns, each once.
    session.run([&] { label.setText("1"); });
    EXPECT_EQ(adapter.syncs, 2);
    label.setText("2");  // on the window's thread with no handler away: at once
    EXPECT_EQ(adapter.syncs, 3);

    Gate gate;
    ASSERT_TRUE(session.run(away("handler", gate, [&] {
        label.setText("3");
        label.setText("4");
    })));
    label.setText("5");  // the window's thread while the model is the handler's: later too
    EXPECT_EQ(adapter.syncs, 3);
    end(gate);
    EXPECT_EQ(adapter.syncs, 4);
}

TEST_F(WindowSessionTest, StopWaitsForTheHandlerAndItsEndIsNoLongerTaken) {
    Gate gate;
    ASSERT_TRUE(session.run(away("handler", gate)));
    session.run(plain("held"));
    std::thread opener([&] { gate.open(); });  // before or while stop() waits, the same
    session.stop();
    opener.join();
    EXPECT_FALSE(session.busy());
    ASSERT_TRUE(host.takeWake());
    EXPECT_EQ(calls, std::vector<std::string>{"handler"});
    EXPECT_EQ(host.shown, std::vector<std::string>{"busy"});
    hook();  // harmless with no session under it
    EXPECT_FALSE(session.run(plain("late")));
}

}  // namespace
