// The window description and the form model name the same controls: a control with no row
// would be built with no place, no text and no widget; a row with no control breaks the start.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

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

}  // namespace
