// A person's walk through the real window, on Qt's offscreen platform, against pp_sim on a
// pseudo-terminal: connect over RS485(COM), change the distance and the mode, save, read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include "tests/support/SimFtdiDriver.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"
#include "ui/PP_Conf.h"
#include "ui/qt/FormView.h"
#include "ui/qt/LogView.h"

namespace {

using namespace testing_support;

class WindowWalk : public ::testing::Test {
protected:
    void SetUp() override {
        port = sim.firstLine();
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

    SimProcess sim{{"--firmware", "TRQS-3.01", "--serial", "777"}};
    std::string port;
    TempDir dir;
    SimFtdiDriver ftdi;
    FixedClock clock;
    std::unique_ptr<ui::TForm1> form;
    std::unique_ptr<ui::qt::FormView> window;
    QStringList errors;
};

TEST_F(WindowWalk, ConnectChangeDistanceAndModeSaveAndReadBack) {
    // A first start: USB is chosen; two steps down the list is the serial port.
    auto* iface = get<QComboBox>("cbInterface");
    ASSERT_EQ(iface->currentText(), "USB");
    QTest::keyClick(iface, Qt::Key_Down);
    QTest::keyClick(iface, Qt::Key_Down);
    ASSERT_EQ(iface->currentText(), "RS485(COM)");
    EXPECT_TRUE(get<QComboBox>("cbComPort")->isVisible());
    EXPECT_EQ(get<QComboBox>("cbComPort")->currentText().toStdString(), port.substr(std::string("/dev/").size()));

    click("btConnect");
    EXPECT_TRUE(log().contains("Порт открыт...\nЧтение настроек...\nНастройки прочитаны09:05:07"));
    EXPECT_EQ(get<QPushButton>("btConnect")->text(), "Отключиться");
    EXPECT_EQ(get<QLabel>("lbFW")->text(), "TRQS-3.01");
    EXPECT_EQ(get<QLabel>("lbSN")->text(), "777");
    EXPECT_EQ(get<QLabel>("lbAdr")->text(), "250");

    get<QTabWidget>("pcPass")->setCurrentIndex(1);
    auto* distance = get<QSlider>("tbSpeed");
    const int before = distance->value();
    distance->setFocus();
    QTest::keyClick(distance, Qt::Key_End);
    for (int i = 0; i < 5; ++i) QTest::keyClick(distance, Qt::Key_Left);
    EXPECT_EQ(distance->value(), 130);
    EXPECT_EQ(get<QLabel>("lbDist")->text(), "130см");
    click("cbDoorFiltr");
    click("rbSwitchOff");
    click("btSave");
    EXPECT_TRUE(log().endsWith("Запись настроек...\nНастроки записаны"));

    // Read back: disconnect, connect, and the editors show what the counter now holds.
    distance->setValue(before);
    click("btConnect");
    click("btConnect");
    EXPECT_EQ(distance->value(), 130);
    EXPECT_EQ(get<QLabel>("lbDist")->text(), "130");
    EXPECT_TRUE(get<QCheckBox>("cbDoorFiltr")->isChecked());
    EXPECT_TRUE(get<QRadioButton>("rbSwitchOff")->isChecked());
    EXPECT_FALSE(get<QRadioButton>("rbSwitchOn")->isChecked());
    EXPECT_TRUE(sim.log("<-").find("<-") != std::string::npos);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();

    EXPECT_TRUE(window->grabTab(0, PP_BUILD_DIR "/walk-state.png"));
    EXPECT_TRUE(window->grabTab(1, PP_BUILD_DIR "/walk-settings.png"));
}

}  // namespace
