// The main of the test programs that drive Qt widgets: the QApplication must exist before the
// first case, on the offscreen platform unless another is asked for.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/Fonts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ui::qt::PrepareApplication();
    return RUN_ALL_TESTS();
}
