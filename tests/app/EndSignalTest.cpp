// A terminating signal in the running window: it goes through the window's close with no error
// box, and the program ends even when the close step refuses.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>

#include "ui/FormModel.h"
#include "ui/qt/FormView.h"
#include "ui/qt/Session.h"
#include "ui/toolkit/Convert.h"

namespace {

struct CloseCase {
    const char* name;
    bool addressIsANumber;
    bool handlerUnderWay;  // the signal comes while an exchange waits off the window's thread
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class EndSignal : public ::testing::TestWithParam<CloseCase> {};

TEST_P(EndSignal, ClosesThroughFormCloseAndEndsEvenWhenRefused) {
    ui::FormModel model;
    int closeSteps = 0;
    ui::qt::FormView view(model, [&] {
        ++closeSteps;
        if (!GetParam().addressIsANumber) throw tk::EConvertError("");
    });
    bool ended = false;
    ui::qt::CatchEndSignals();
    ui::qt::CloseOnEndSignals(view, [&] { ended = true; });
    view.show();
    if (GetParam().handlerUnderWay) {
        // The handler's own work, off the window's thread, which the signal comes in the middle
        // of: a pause is what is under test here, so it is a sleep.
        view.run([hook = view.linkWaitHook()] {
            hook();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        ASSERT_TRUE(view.busy());
    }

    ASSERT_EQ(::raise(SIGTERM), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_TRUE(ended);
    // By the time the program ends: a close held behind the handler would never come.
    EXPECT_EQ(closeSteps, 1);
    // A refused close keeps the window, as a click would; the program ends around it.
    EXPECT_EQ(view.isVisible(), !GetParam().addressIsANumber);
    // A second signal would end the process at once, not through the window again.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndSignal,
                         ::testing::Values(CloseCase{"AddressIsANumber", true, false}, CloseCase{"AddressIsNoNumber", false, false},
                                           CloseCase{"WhileAHandlerIsUnderWay", true, true}));

}  // namespace
