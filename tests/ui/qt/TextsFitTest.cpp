// Every text of every language drawn in its control at 96 dpi with the window's font, and every
// item of a box: none may be cut off by its control or run into its neighbour or past its
// group's frame. The window's bounds are fixed; a text that does not fit is worded shorter in
// its catalogue, or its box made wide enough for it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

#include "tests/support/LaterTexts.h"
#include "texts/Texts.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/qt/FormView.h"

namespace {

using ui::qt::FormView;

QString Qs(const std::string& s) { return QString::fromStdString(s); }

using testing_support::DescriptionOf;
using testing_support::kLaterTexts;
using testing_support::LaterText;

bool Overlap(int top1, int height1, int top2, int height2) { return top1 < top2 + height2 && top2 < top1 + height1; }

// Where a label's text must end: before the next control to its right on its line, else before
// its group's frame.
int LabelRoomRight(const ui::ControlDescription& label, const QLabel& widget, const FormView& view) {
    int right = view.widget(label.parent)->width() - 1;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        if (std::string(d.parent) != label.parent || &d == &label || d.bounds.left <= label.bounds.left) continue;
        if (d.kind == tk::Kind::Timer || !d.visible) continue;
        if (Overlap(widget.y(), widget.height(), d.bounds.top, d.bounds.height)) right = std::min(right, d.bounds.left);
        if (d.kind == tk::Kind::LabeledEdit) {
            const tk::Bounds c = ui::CaptionBounds(d);
            if (Overlap(widget.y(), widget.height(), c.top, c.height)) right = std::min(right, c.left);
        }
    }
    return right;
}

// Why the control's text does not fit, or "" when it does.
std::string Clipped(const ui::ControlDescription& d, const FormView& view, QLabel* caption = nullptr) {
    QWidget* w = caption ? static_cast<QWidget*>(caption) : view.widget(d.name);
    const QFontMetrics fm(w->font());
    QStyle* style = w->style();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->size() != l->sizeHint()) return "the label is not as large as its text";
        const int right = caption ? [&] {
            // The caption stands above its edit: the same rule, from the caption's place.
            ui::ControlDescription asLabel = d;
            asLabel.bounds = ui::CaptionBounds(d);
            return LabelRoomRight(asLabel, *l, view);
        }()
                                  : LabelRoomRight(d, *l, view);
        if (l->geometry().right() >= right)
            return "ends at " + std::to_string(l->geometry().right()) + ", its room at " + std::to_string(right - 1);
        return "";
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // The title sits between the frame's rounded corners.
        const int needed = fm.horizontalAdvance(g->title()) + 2 * 8;
        return needed > g->width() ? "title needs " + std::to_string(needed) + " of " + std::to_string(g->width()) : "";
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Each item as the closed box shows it, in the field beside the arrow; the field's
        // line edit keeps a margin of 2 on either side of its text.
        const QLineEdit* field = c->lineEdit();
        if (!field) return "the box has no field";
        const int room = field->contentsRect().width() - 2 * 2;
        for (int i = 0; i < c->count(); ++i) {
            const int needed = QFontMetrics(field->font()).horizontalAdvance(c->itemText(i));
            if (needed > room)
                return "\"" + c->itemText(i).toStdString() + "\" needs " + std::to_string(needed) + " of " + std::to_string(room);
        }
        return "";
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        const int needed = fm.horizontalAdvance(b->text()) + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        return needed > b->width() ? "text needs " + std::to_string(needed) + " of " + std::to_string(b->width()) : "";
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // The room the style leaves the text beside the box or the round.
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
        const QRect room = style->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, b);
        const int needed = fm.horizontalAdvance(b->text());
        return needed > room.width() ? "text needs " + std::to_string(needed) + " of " + std::to_string(room.width()) : "";
    }
    return "";
}

class TextsFit : public ::testing::TestWithParam<std::string> {};

TEST_P(TextsFit, EveryTextInItsControl) {
    texts::LanguageScope language(GetParam());
    ui::FormModel model;
    FormView view{model};
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    int checked = 0;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        // Beneath the page control nothing is seen; the totals shrink to fit on their own.
        if (std::string(d.parent) == "Form1" || !d.visible || d.shrinkToWidth > 0) continue;
        SCOPED_TRACE(std::string(d.name) + " \"" + (d.kind == tk::Kind::LabeledEdit ? d.caption : d.text) + "\"");
        if (d.kind == tk::Kind::LabeledEdit) {
            EXPECT_EQ(Clipped(d, view, view.captionLabel(d.name)), "");
            ++checked;
        } else if (d.kind == tk::Kind::Label || d.kind == tk::Kind::GroupBox || d.kind == tk::Kind::Button ||
                   d.kind == tk::Kind::CheckBox || d.kind == tk::Kind::RadioButton || d.kind == tk::Kind::ComboBox) {
            EXPECT_EQ(Clipped(d, view), "");
            ++checked;
        }
    }
    // A picture of each tab in this language as the window starts, for a person to look at.
    const char* names[] = {"-state", "-settings", "-acceptance"};
    for (int tab : {0, 1, 2}) {
        const QString path = QStringLiteral(PP_BUILD_DIR) + "/screenshot-" + Qs(GetParam()) + names[tab] + ".png";
        EXPECT_TRUE(view.grabTab(tab, path)) << path.toStdString();
    }

    for (const LaterText& t : kLaterTexts) {
        const std::string text = texts::Text(t.message, {t.argument});
        SCOPED_TRACE(std::string(t.control) + " \"" + text + "\"");
        const ui::ControlDescription* d = DescriptionOf(t.control);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(testing_support::PutText(model, t.control, text)) << "no text to set on " << t.control;
        EXPECT_EQ(Clipped(*d, view), "");
        ++checked;
    }
    EXPECT_GT(checked, 40);

    // Every tab's title in the tab bar.
    auto* tabs = qobject_cast<QTabWidget*>(view.widget("pcPass"));
    ASSERT_NE(tabs, nullptr);
    int tabsWidth = 0;
    for (int i = 0; i < tabs->count(); ++i) tabsWidth += tabs->tabBar()->tabRect(i).width();
    EXPECT_LE(tabsWidth, tabs->width());

}

INSTANTIATE_TEST_SUITE_P(View, TextsFit, ::testing::ValuesIn(texts::Languages()),
                         [](const auto& info) { return info.param; });

}  // namespace
