// The program's icon on every window it shows, also when it runs from the build tree where no
// icon theme knows it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include "ui/FormModel.h"
#include "ui/qt/FormView.h"
#include "ui/qt/Session.h"

namespace {

TEST(WindowIcon, EveryWindowShowsTheProgramsIcon) {
    ui::qt::TakeDesktopIdentity();
    ui::qt::GiveWindowsTheIcon();
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256}) {
        const QPixmap p = icon.pixmap(size, size);
        EXPECT_FALSE(p.isNull()) << size;
        EXPECT_EQ(p.width(), size) << size;
    }
    ui::FormModel model;
    ui::qt::FormView view(model);
    EXPECT_FALSE(view.windowIcon().isNull());
}

}  // namespace
