// The real window on Qt's offscreen platform, its port list holding the pseudo-terminal of a
// pp_sim started for the test: what a person's walk through the window needs around it.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/SimFtdiDriver.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"
#include "ui/PP_Conf.h"
#include "ui/qt/FormView.h"
#include "ui/qt/LogView.h"

namespace testing_support {

class QtWindowOnSim : public ::testing::Test {
protected:
    // Starts pp_sim with these arguments, then the window, shown.
    void start(const std::vector<std::string>& simArgs) {
        sim = std::make_unique<SimProcess>(simArgs);
        port = sim->firstLine();
        ASSERT_FALSE(port.empty());
        form = std::make_unique<ui::TForm1>(ui::Environment{
            ftdi, clock, links::PortSources{dir.path().string(), "/dev", port}, (dir.path() / "Config.ini").string()});
        window = ui::qt::MakeMainWindow(*form);
        window->setErrorBox([this](const QString&, const QString& text) { errors << text; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        form.reset();
    }

    template <class W>
    W* get(const char* name) {
        auto* w = qobject_cast<W*>(window->widget(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A click, and the exchanges it started (off the window's thread) seen to their end.
    void click(const char* name) {
        QTest::mouseClick(get<QAbstractButton>(name), Qt::LeftButton);
        settle();
    }
    void settle() {
        const QDeadlineTimer deadline(10000);
        while (window->busy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(window->busy());
    }
    QString log() { return get<ui::qt::LogView>("memoInfo")->text(); }

    std::unique_ptr<SimProcess> sim;
    std::string port;
    TempDir dir;
    SimFtdiDriver ftdi;
    FixedClock clock;
    std::unique_ptr<ui::TForm1> form;
    std::unique_ptr<ui::qt::FormView> window;
    QStringList errors;
};

}  // namespace testing_support
