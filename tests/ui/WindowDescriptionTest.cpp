// The window description and the form model name the same controls: a control with no row
// would be built with no place, no text and no widget; a row with no control breaks the start.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/KnownTabOrder.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"

namespace {

TEST(WindowDescription, EveryControlOfTheFormHasItsRow) {
    const ui::FormModel model;
    std::map<std::string, tk::Kind> rows;
    for (const ui::ControlDescription& d : ui::WindowDescription()) rows.emplace(d.name, d.kind);
    ASSERT_FALSE(model.controls().empty());
    for (const tk::Control* c : model.controls()) {
        if (c == &model.Form1) continue;  // the window itself: its caption and size stand apart
        SCOPED_TRACE(c->name());
        auto row = rows.find(c->name());
        ASSERT_NE(row, rows.end()) << "no row in the window description";
        EXPECT_EQ(row->second, c->kind());
    }
}

TEST(WindowDescription, EveryRowNamesAControlOnce) {
    const ui::FormModel model;
    std::set<std::string> names;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(names.insert(d.name).second) << "named twice";
        EXPECT_NE(model.find(d.name), nullptr);
    }
    EXPECT_EQ(names.size() + 1, model.controls().size()) << "the controls and the rows, the form aside";
}

TEST(WindowDescription, ParentsAreContainersDescribedFirst) {
    // The view builds row by row, each inside its parent's widget.
    std::map<std::string, tk::Kind> built{{"Form1", tk::Kind::Form}};
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        SCOPED_TRACE(d.name);
        auto parent = built.find(d.parent);
        ASSERT_NE(parent, built.end()) << "parent " << d.parent << " not described before";
        const tk::Kind p = parent->second;
        if (d.kind == tk::Kind::TabSheet)
            EXPECT_EQ(p, tk::Kind::PageControl);
        else
            EXPECT_TRUE(p == tk::Kind::Form || p == tk::Kind::TabSheet || p == tk::Kind::GroupBox) << d.parent;
        built.emplace(d.name, d.kind);
    }
}

TEST(WindowDescription, AShrinkingLabelsRoomIsItsOwn) {
    // Its room ends before the next control on its line and inside its parent's frame, and holds
    // at least the designed text.
    std::map<std::string, const ui::ControlDescription*> byName;
    for (const ui::ControlDescription& d : ui::WindowDescription()) byName[d.name] = &d;
    int shrinking = 0;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        if (d.shrinkToWidth == 0) continue;
        SCOPED_TRACE(d.name);
        ++shrinking;
        EXPECT_EQ(d.kind, tk::Kind::Label);
        EXPECT_GE(d.shrinkToWidth, d.bounds.width);
        const int right = d.bounds.left + d.shrinkToWidth;
        ASSERT_TRUE(byName.count(d.parent));
        EXPECT_LT(right, byName[d.parent]->bounds.width - 1) << "past the parent's frame";
        for (const ui::ControlDescription& n : ui::WindowDescription()) {
            if (&n == &d || std::string(n.parent) != d.parent) continue;
            const bool sameLine = n.bounds.top < d.bounds.top + d.bounds.height && d.bounds.top < n.bounds.top + n.bounds.height;
            // The ones further right: a caption above may reach into the label's top.
            const bool overlaps = n.bounds.left > d.bounds.left && n.bounds.left < right;
            EXPECT_FALSE(sameLine && overlaps) << "runs into " << n.name;
        }
    }
    EXPECT_EQ(shrinking, 6) << "the two totals, the firmware, and the acceptance prompt, verdict and reasons";
}

TEST(WindowDescription, TabChainVisitsTheTabStopsGroupByGroupAndThePagesAfterTheirControl) {
    const std::vector<std::string> expected = testing_support::KnownTabOrder();
    EXPECT_EQ(ui::TabChain(), expected);
}

TEST(WindowDescription, WithinAContainerTheTabStopsComeFirstThenTheRestAsDescribed) {
    std::vector<std::string> names;
    for (const ui::ControlDescription* d : ui::TabOrderWithin("gbInteface")) names.emplace_back(d->name);
    EXPECT_EQ(names, (std::vector<std::string>{"cbInterface", "btConnect", "leAdrConnRS", "cbBaudRateConnect",
                                               "cbComPort", "lbInterfaceText", "lbBaudRateText", "lbComPort"}));
    EXPECT_TRUE(ui::TabOrderWithin("lbIn").empty()) << "a label holds nothing";
}

TEST(WindowDescription, SaysWhichControlsAreNeverSeenAndWhichMemoIsTheLog) {
    std::vector<std::string> neverSeen, logs;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        if (d.neverSeen) neverSeen.emplace_back(d.name);
        if (d.log) logs.emplace_back(d.name);
        EXPECT_EQ(ui::NeverSeen(d.name), d.neverSeen) << d.name;
        EXPECT_TRUE(!d.log || d.kind == tk::Kind::Memo) << d.name;
    }
    EXPECT_EQ(neverSeen, (std::vector<std::string>{"Label8", "Label9", "Label10", "Label11"}));
    EXPECT_EQ(logs, std::vector<std::string>{"memoInfo"});
    // The model makes the log read-only, the other memo not.
    const ui::FormModel model;
    EXPECT_TRUE(model.memoInfo.readOnly());
    EXPECT_FALSE(model.memoError.readOnly());
}

}  // namespace
