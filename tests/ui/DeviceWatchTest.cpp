// The window's device-change watch: a wake-up with no notice behind it must not make the
// window check its converter, which would report a converter gone that is still there.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/DeviceWatch.h"

namespace {

TEST(DeviceWatch, AWakeUpWithNothingPendingLeavesTheWindowAlone) {
    ui_test::FormRig rig;
    std::unique_ptr<ui::TForm1> form = rig.start();
    form->state().set(ui::FtdiLinkOpen);  // the fake driver has no converter: a check would close it
    const auto before = form->memoInfo.lines();

    ui::DeviceWatch watch(*form);
    watch.onReadable();

    EXPECT_TRUE(form->state().has(ui::FtdiLinkOpen));
    EXPECT_EQ(form->memoInfo.lines(), before);
}

}  // namespace
