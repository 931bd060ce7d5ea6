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

#include "tests/e2e/QtWindowOnSim.h"
#include "ui/qt/LogView.h"

namespace {

using namespace testing_support;

class WindowWalk : public QtWindowOnSim {
protected:
    void SetUp() override { start({"--firmware", "TRQS-3.01", "--serial", "777"}); }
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
    EXPECT_TRUE(sim->log("<-").find("<-") != std::string::npos);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();

    EXPECT_TRUE(window->grabTab(0, PP_BUILD_DIR "/walk-state.png"));
    EXPECT_TRUE(window->grabTab(1, PP_BUILD_DIR "/walk-settings.png"));
}

}  // namespace
