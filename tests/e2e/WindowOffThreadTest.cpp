// The window's handlers run off its thread behind the Qt view: against pp_sim, the frames on the
// wire and the log lines are those of the same steps made on the bare form, where every handler
// blocks to its end; steps made while an exchange waits are handed over after it, in order.
#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>

#include "protocol/FrameObserver.h"
#include "tests/support/SimFtdiDriver.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"
#include "ui/PP_Conf.h"
#include "ui/qt/FormView.h"
#include "ui/qt/LogView.h"

namespace {

using namespace testing_support;

class FrameRecorder : public proto::FrameObserver {
public:
    void onFrame(const proto::FrameEvent& e) override {
        const std::lock_guard lock(mutex_);
        frames_.emplace_back(static_cast<int>(e.kind), e.bytes);
    }
    std::vector<std::pair<int, std::vector<uint8_t>>> frames() {
        const std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<int, std::vector<uint8_t>>> frames_;
};

// One counter, one window on it, its frames recorded.
struct Rig {
    Rig() {
        port = sim.firstLine();
        // Passengers for the first report, and the first request left unanswered.
        sim.say("in 3\nout 1\nsilence 1\n");
        sim.log("", 300);
        form = std::make_unique<ui::TForm1>(ui::Environment{
            ftdi, clock, links::PortSources{dir.path().string(), "/dev", port}, (dir.path() / "Config.ini").string()});
        form->setFrameObserver(&frames);
        form->Timer1.setInterval(3600 * 1000);  // the ticks come from the steps alone
        form->cbInterface.setItemIndex(2);
        form->cbComPort.setItemIndex(form->cbComPort.itemCount() - 1);
    }

    SimProcess sim{{"--firmware", "TRQS-3.01", "--serial", "777"}};
    std::string port;
    TempDir dir;
    SimFtdiDriver ftdi;
    FixedClock clock;
    FrameRecorder frames;
    std::unique_ptr<ui::TForm1> form;
};

TEST(WindowOffThread, FramesAndLogLinesAreThoseOfTheBlockingWindow) {
    // The bare form: each handler to its end before the next.
    Rig bare;
    ASSERT_FALSE(bare.port.empty());
    bare.form->btConnect.userClick();
    for (int i = 0; i < 3; ++i) bare.form->Timer1.tick();
    bare.form->btSave.userClick();
    bare.form->Timer1.tick();
    bare.form->btConnect.userClick();

    // Behind the view: every step made at once, the first exchange still waiting.
    Rig viewed;
    ASSERT_FALSE(viewed.port.empty());
    ui::TForm1& form = *viewed.form;
    auto view = ui::qt::MakeMainWindow(form);
    QStringList boxes;
    view->setErrorBox([&boxes](const QString&, const QString& text) { boxes << text; });
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto* connect = qobject_cast<QPushButton*>(view->widget("btConnect"));
    QTest::mouseClick(connect, Qt::LeftButton);
    EXPECT_TRUE(view->busy());
    for (int i = 0; i < 3; ++i) view->run([&form] { form.Timer1.tick(); });
    view->run([&form] { form.btSave.userClick(); });
    view->run([&form] { form.Timer1.tick(); });
    QTest::mouseClick(connect, Qt::LeftButton);
    const QDeadlineTimer deadline(20000);
    while (view->busy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(view->busy());

    EXPECT_EQ(viewed.frames.frames(), bare.frames.frames());
    EXPECT_EQ(form.memoInfo.lines(), bare.form->memoInfo.lines());
    const std::vector<std::string> expected = {"Порт открыт...", "Чтение настроек...", "Ошибка при приеме RS485 null 09:05:07",
                                               "Настройки прочитаны09:05:07", "Запись настроек...", "Настроки записаны"};
    EXPECT_EQ(form.memoInfo.lines(), expected);
    QStringList shown;
    for (const std::string& line : form.memoInfo.lines()) shown << QString::fromStdString(line);
    EXPECT_EQ(qobject_cast<ui::qt::LogView*>(view->widget("memoInfo"))->text(), shown.join('\n'));
    EXPECT_EQ(form.lbIn.text(), bare.form->lbIn.text());
    EXPECT_EQ(form.btConnect.text(), "Подключиться");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

}  // namespace
