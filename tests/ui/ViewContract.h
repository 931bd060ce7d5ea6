// What every view of the form model promises, as one typed suite: each view's tests instantiate
// it with a bench of their own (the Qt widgets on the offscreen platform, the Windows controls
// under wine) and so hold both windows to the same rules. What only one view has stays in that
// view's own tests.
//
// A bench is built on a model and the window's close step, and gives (names are the
// description's, texts UTF-8):
//   void show();                              the window shown and ready for input
//   bool has(name);                           the control has its widget or window
//   tk::Bounds bounds(name);                  in its parent's client area
//   std::string text(name);                   the text shown: a label's, a field's, a frame's...
//   bool shown(name);                         not hidden by its own flag (its parents aside)
//   bool showing(name);                       on screen, its parents shown too
//   bool checked(name);
//   std::vector<std::string> items(name);     a combo box's list
//   int itemIndex(name);                      a combo box's choice, -1 for none
//   int position(name), minimum(name), maximum(name);   a track bar's
//   bool verticalScrollBar(name);
//   std::vector<std::string> memoLines(name); an editable memo's lines
//   tk::Bounds captionBounds(name); std::string captionText(name); bool captionShown(name);
//   bool captionBesideItsEdit(name);          the caption has its edit's parent
//   std::string tabText(int); int currentTab();
//   std::string title(); int clientWidth(); int clientHeight();
//   int fontPixels(name); static int designedPixels(tk::FontSize);
//   int baseline(name);                       where a label's text stands, from its parent's top
//   int designedTextWidth(name);              a label's text measured in its designed font
//   static std::optional<double> widthTolerance(int designed);
//                                             how near a text's width comes to the design's, or
//                                             none where the system's font is not at hand
//   std::vector<std::string> logLines(); bool logNewestInSight(); std::string logTopLine();
//   void logScrollTo(int row); void logScrollToEnd(); void logSelect(int row); void logSelectNone();
//   int logSelectedCount(); void logCtrl(char letter);    Ctrl+letter on the log
//   std::string clipboard(); void setClipboard(text); static const char* lineBreak();
//   void click(name); void typeChar(name, char16_t);      a character as the system delivers it
//   void key(name, ViewKey); int caret(name);
//   void userKey(name, ViewKey); void userClick(name);
//                                             as the user's keyboard and mouse give them: through
//                                             the window's input, held while a handler is away
//   std::vector<std::string> tabChain();      the focus chain once round
//   bool inTabChain(name);                    whether the system's focus chain takes the control
//                                             (one that does not show, a container), by its rule
//   void close();                             the user's close
//   bool open(); bool busy(); std::function<void()> linkWaitHook();
//   int ticksArrived();                       timer expiries the window was given
//   bool pumpUntil(pred, ms); void pumpFor(ms);
//   std::vector<ViewBox>& boxes();            the error boxes shown
//   static std::string programTitle();
//   ViewShot grabTab(int tab, name);          a picture of that tab beside the build, the shown
//                                             tab kept
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ui/KnownTabOrder.h"
#include "texts/Texts.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/toolkit/Convert.h"

namespace view_contract {

enum class ViewKey { Left, Right, Up, Down, PageUp, PageDown, Home, End, Backspace };

struct ViewBox {
    std::string title;
    std::string text;
};

struct ViewShot {
    bool written = false;
    size_t colours = 0;
};

inline const ui::ControlDescription& Row(const std::string& name) {
    for (const ui::ControlDescription& d : ui::WindowDescription())
        if (name == d.name) return d;
    throw std::logic_error(name);
}

inline std::string Join(const std::vector<std::string>& lines, const std::string& by) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? by : "") + lines[i];
    return joined;
}

inline std::vector<std::string> Lines(const tk::LineBuffer& buffer) {
    std::vector<std::string> lines;
    for (const auto& line : buffer) lines.emplace_back(line);
    return lines;
}

// The order the user tabs through the controls: within each container by tab position, a
// group's controls where the group stands, every page in its turn.
inline std::vector<std::string> DesignedTabOrder(const std::string& parent = "Form1") {
    std::vector<const ui::ControlDescription*> rows;
    for (const ui::ControlDescription& d : ui::WindowDescription())
        if (parent == d.parent && d.tabOrder >= 0) rows.push_back(&d);
    std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    std::vector<std::string> order;
    for (const ui::ControlDescription* d : rows) {
        if (d->kind == tk::Kind::GroupBox || d->kind == tk::Kind::TabSheet) {
            for (std::string& n : DesignedTabOrder(d->name)) order.push_back(std::move(n));
        } else if (d->kind == tk::Kind::PageControl) {
            order.push_back(d->name);
            for (const std::string& page : d->items)
                for (std::string& n : DesignedTabOrder(page)) order.push_back(std::move(n));
        } else {
            order.push_back(d->name);
        }
    }
    return order;
}

template <class Bench>
class ViewContract : public ::testing::Test {
protected:
    // The close step runs closeStep when a test set one.
    ui::FormModel model;
    std::function<void()> closeStep;
    std::unique_ptr<Bench> made = std::make_unique<Bench>(model, [this] {
        if (closeStep) closeStep();
    });
    Bench& bench = *made;
};

TYPED_TEST_SUITE_P(ViewContract);

// ---- The design ---------------------------------------------------------------------------------

TYPED_TEST_P(ViewContract, TheClientAreaIsAsDesignedWithItsCaption) {
    EXPECT_EQ(this->bench.clientWidth(), ui::kClientWidth);
    EXPECT_EQ(this->bench.clientHeight(), ui::kClientHeight);
    EXPECT_EQ(this->bench.title(), ui::kFormCaption);
}

TYPED_TEST_P(ViewContract, EveryControlAtItsBoundsWithItsText) {
    TypeParam& b = this->bench;
    const ui::ControlDescription& pages = Row("pcPass");
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        SCOPED_TRACE(d.name);
        if (d.kind == tk::Kind::Timer) continue;
        ASSERT_TRUE(b.has(d.name));
        if (d.kind == tk::Kind::TabSheet) {
            const auto at = std::find(pages.items.begin(), pages.items.end(), d.name);
            ASSERT_NE(at, pages.items.end());
            const int i = static_cast<int>(at - pages.items.begin());
            EXPECT_EQ(b.tabText(i), d.text);
            EXPECT_EQ(b.shown(d.name), i == pages.itemIndex) << "the designed page shows";
            continue;
        }
        EXPECT_EQ(b.shown(d.name), d.visible);
        const tk::Bounds at = b.bounds(d.name);
        if (d.kind == tk::Kind::Label) {
            // Labels size themselves to their text: the place is the design's, the size the text's.
            EXPECT_EQ(at.left, d.bounds.left);
            EXPECT_EQ(at.top, d.bounds.top);
            EXPECT_EQ(b.text(d.name), d.text);
            if (const std::optional<double> near = TypeParam::widthTolerance(d.bounds.width)) {
                EXPECT_NEAR(at.width, d.bounds.width, *near);
                EXPECT_EQ(at.height, d.bounds.height);
            }
            continue;
        }
        EXPECT_EQ(at, d.bounds) << at.left << "," << at.top << " " << at.width << "x" << at.height;
        switch (d.kind) {
        case tk::Kind::GroupBox:
        case tk::Kind::Button: EXPECT_EQ(b.text(d.name), d.text); break;
        case tk::Kind::CheckBox:
        case tk::Kind::RadioButton:
            EXPECT_EQ(b.text(d.name), d.text);
            EXPECT_FALSE(b.checked(d.name));
            break;
        case tk::Kind::LabeledEdit: {
            EXPECT_EQ(b.text(d.name), d.text);
            const tk::Bounds cb = ui::CaptionBounds(d);
            const tk::Bounds shown = b.captionBounds(d.name);
            EXPECT_EQ(b.captionText(d.name), d.caption);
            EXPECT_EQ(shown.left, cb.left);
            EXPECT_EQ(shown.top, cb.top);
            EXPECT_TRUE(b.captionBesideItsEdit(d.name));
            if (const std::optional<double> near = TypeParam::widthTolerance(cb.width)) {
                EXPECT_NEAR(shown.width, cb.width, *near);
                EXPECT_EQ(shown.height, cb.height);
            }
            break;
        }
        case tk::Kind::ComboBox:
            EXPECT_EQ(b.items(d.name), d.items);
            EXPECT_EQ(b.itemIndex(d.name), d.itemIndex);
            EXPECT_EQ(b.text(d.name), d.text);
            break;
        case tk::Kind::TrackBar:
            EXPECT_EQ(b.minimum(d.name), d.min);
            EXPECT_EQ(b.maximum(d.name), d.max);
            EXPECT_EQ(b.position(d.name), d.position);
            break;
        case tk::Kind::Memo:
            if (std::string(d.name) == "memoInfo") {
                EXPECT_TRUE(b.logLines().empty());
            } else {
                EXPECT_TRUE(b.memoLines(d.name).empty());
            }
            EXPECT_EQ(b.verticalScrollBar(d.name), d.scrollBars == ui::ScrollBars::Vertical);
            break;
        case tk::Kind::PageControl: EXPECT_EQ(b.currentTab(), d.itemIndex); break;
        default: break;
        }
    }
}

TYPED_TEST_P(ViewContract, TabOrderFollowsTheDescription) {
    const std::vector<std::string> designed = DesignedTabOrder();
    // The description's order as the window's users know it.
    const std::vector<std::string> expected = testing_support::KnownTabOrder();
    ASSERT_EQ(designed, expected);

    this->bench.show();
    std::vector<std::string> want;
    for (const std::string& n : designed)
        if (this->bench.inTabChain(n)) want.push_back(n);
    EXPECT_EQ(this->bench.tabChain(), want);
}

// ---- The model mirrored -------------------------------------------------------------------------

TYPED_TEST_P(ViewContract, ModelChangesAreMirroredWithoutEcho) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    int changes = 0;
    m.leAdrConnRS.onChange = [&] { ++changes; };
    m.leAdrConnRS.setText("17");
    EXPECT_EQ(b.text("leAdrConnRS"), "17");
    EXPECT_EQ(changes, 1) << "the shown text is not handed back as the user's";

    m.memoInfo.append("Порт открыт...");
    m.memoInfo.append("Чтение настроек...");
    EXPECT_EQ(b.logLines(), (std::vector<std::string>{"Порт открыт...", "Чтение настроек..."}));
    m.memoInfo.clear();
    EXPECT_TRUE(b.logLines().empty());
    // The faults memo, an edit, after it was emptied.
    m.memoError.append("first");
    m.memoError.clear();
    m.memoError.append("Устройство работает нормально.");
    m.memoError.append("second");
    EXPECT_EQ(b.memoLines("memoError"), (std::vector<std::string>{"Устройство работает нормально.", "second"}));

    m.btConnect.setText("Отключиться");
    EXPECT_EQ(b.text("btConnect"), "Отключиться");
    m.lbIn.setText("12345");
    EXPECT_EQ(b.text("lbIn"), "12345");

    m.leAdrConnRS.setVisible(false);
    EXPECT_FALSE(b.shown("leAdrConnRS"));
    EXPECT_FALSE(b.captionShown("leAdrConnRS")) << "the caption goes with its edit";

    m.pcPass.setActivePageIndex(1);
    EXPECT_EQ(b.currentTab(), 1);
    EXPECT_TRUE(b.shown("tabPassCfg"));
    EXPECT_FALSE(b.shown("tabPass"));

    m.cbComPort.addItem("ttyS0");
    m.cbComPort.setItemIndex(0);
    EXPECT_EQ(b.items("cbComPort"), std::vector<std::string>{"ttyS0"});
    EXPECT_EQ(b.text("cbComPort"), "ttyS0");
    m.cbComPort.setItemIndex(5);
    EXPECT_EQ(b.itemIndex("cbComPort"), -1);

    m.tbSpeed.setPosition(98);
    EXPECT_EQ(b.position("tbSpeed"), 98);

    m.rbSwitchOn.setChecked(true);
    m.rbSwitchOff.setChecked(true);
    EXPECT_FALSE(b.checked("rbSwitchOn"));
    EXPECT_TRUE(b.checked("rbSwitchOff"));
    m.rbSwitchOff.setChecked(false);  // the model may leave both unchecked
    EXPECT_FALSE(b.checked("rbSwitchOff"));
}

TYPED_TEST_P(ViewContract, TheViewUnhooksFromAModelThatOutlivesIt) {
    ui::FormModel other;
    { TypeParam shortLived(other, {}); }
    other.lbIn.setText("7");  // would reach a deleted widget if still hooked
    EXPECT_FALSE(other.lbIn.onPropertyChanged);
}

// ---- Totals too wide for their place ------------------------------------------------------------

TYPED_TEST_P(ViewContract, EachTotalStaysWholeInsideItsRoomOnTheDesignedBaseline) {
    TypeParam& b = this->bench;
    b.show();
    const int designedBaseline = b.baseline("lbIn");
    ASSERT_EQ(b.baseline("lbOut"), designedBaseline);
    const tk::Bounds designedIn = b.bounds("lbIn");
    const tk::Bounds designedOut = b.bounds("lbOut");
    struct Totals {
        const char* name;
        const char* in;
        const char* out;
    };
    for (const Totals& c : {Totals{"Small", "123", "99"}, Totals{"FiveDigits", "12345", "12345"},
                            Totals{"LargestInt32", "2147483647", "2147483647"},
                            Totals{"SmallestInt32", "-2147483648", "-2147483648"}}) {
        SCOPED_TRACE(c.name);
        this->model.lbIn.setText(c.in);
        this->model.lbOut.setText(c.out);
        for (const char* name : {"lbIn", "lbOut"}) {
            SCOPED_TRACE(name);
            const ui::ControlDescription& d = Row(name);
            const tk::Bounds at = b.bounds(name);
            EXPECT_EQ(b.text(name), std::string(name) == "lbIn" ? c.in : c.out) << "the whole number, nothing elided";
            EXPECT_EQ(at.left, d.bounds.left);
            EXPECT_LE(at.width, d.shrinkToWidth);
            EXPECT_LE(b.fontPixels(name), TypeParam::designedPixels(d.font));
            EXPECT_GE(b.fontPixels(name), 8) << "still readable";
            EXPECT_EQ(b.baseline(name), designedBaseline);
            // Drawn at the designed size whenever the text fits there.
            if (b.designedTextWidth(name) <= d.shrinkToWidth) {
                EXPECT_EQ(b.fontPixels(name), TypeParam::designedPixels(d.font));
                EXPECT_EQ(at.top, d.bounds.top);
            } else {
                EXPECT_LT(at.height, d.bounds.height);
                EXPECT_GT(at.top, d.bounds.top) << "a smaller font on the same baseline sits lower";
            }
        }
        // Neither runs into the other, nor past the group's frame.
        const tk::Bounds in = b.bounds("lbIn");
        const tk::Bounds out = b.bounds("lbOut");
        EXPECT_LT(in.left + in.width, out.left);
        EXPECT_LT(out.left + out.width, b.bounds("gbPassInf").width - 1);
    }
    // Back to a small total: the designed font and place again.
    this->model.lbIn.setText("7");
    this->model.lbOut.setText("8");
    EXPECT_EQ(b.fontPixels("lbIn"), TypeParam::designedPixels(Row("lbIn").font));
    EXPECT_EQ(b.fontPixels("lbOut"), TypeParam::designedPixels(Row("lbOut").font));
    const tk::Bounds in = b.bounds("lbIn");
    const tk::Bounds out = b.bounds("lbOut");
    EXPECT_EQ(in.left, designedIn.left);
    EXPECT_EQ(in.top, designedIn.top);
    EXPECT_EQ(in.height, designedIn.height);
    EXPECT_EQ(out.left, designedOut.left);
    EXPECT_EQ(out.top, designedOut.top);
    EXPECT_EQ(out.height, designedOut.height);
}

// ---- The log ------------------------------------------------------------------------------------

// The log on screen is the memo's lines, its oldest dropped with the memo's.
TYPED_TEST_P(ViewContract, TheLogFollowsTheMemoPastItsLimit) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    m.memoInfo.setLineLimit(20);
    for (int i = 0; i < 95; ++i) {
        m.memoInfo.append("Строка " + std::to_string(i));
        ASSERT_EQ(b.logLines(), Lines(m.memoInfo.lines())) << i;
    }
    // 95 lines with a limit of 20, two dropped at a time: the newest 21 are left.
    EXPECT_EQ(b.logLines().size(), 21u);
    EXPECT_EQ(b.logLines().front(), "Строка 74");
    // After a rewrite the newest line is in sight.
    m.memoInfo.clear();
    m.memoInfo.append("после очистки");
    EXPECT_EQ(b.logLines(), std::vector<std::string>{"после очистки"});
    b.show();
    m.memoInfo.setLineLimit(10000);
    for (int i = 0; i < 900; ++i) m.memoInfo.append("Ошибка при приеме RS485 null 09:05:07");
    EXPECT_EQ(b.logLines().size(), 901u);
    EXPECT_TRUE(b.logNewestInSight());
}

// At its end the log follows its newest line; scrolled up, the user keeps the lines in sight
// while new ones come below and old ones go above.
TYPED_TEST_P(ViewContract, TheLogStaysWhereTheUserScrolled) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    m.memoInfo.setLineLimit(100);
    for (int i = 0; i < 60; ++i) m.memoInfo.append("Строка " + std::to_string(i));
    ASSERT_TRUE(b.logNewestInSight());
    b.logScrollTo(5);
    ASSERT_EQ(b.logTopLine(), "Строка 5");
    for (int i = 60; i < 105; ++i) m.memoInfo.append("Строка " + std::to_string(i));
    EXPECT_EQ(b.logTopLine(), "Строка 5");
    // At 110 lines the oldest 10 go, the one in sight among them.
    for (int i = 105; i < 112; ++i) m.memoInfo.append("Строка " + std::to_string(i));
    EXPECT_EQ(m.memoInfo.lines().front(), "Строка 10");
    EXPECT_EQ(b.logTopLine(), "Строка 10") << "the line in sight went: the oldest kept is shown";
    b.logScrollToEnd();
    ASSERT_TRUE(b.logNewestInSight());
    m.memoInfo.append("Строка 112");
    EXPECT_TRUE(b.logNewestInSight()) << "back at the end, it follows again";
}

// Whole lines are selected and copied: Ctrl+C takes the selected lines in order, Ctrl+A selects
// every line; a line wider than the log is copied whole.
TYPED_TEST_P(ViewContract, TheLogCopiesWholeSelectedLines) {
    TypeParam& b = this->bench;
    b.show();
    const std::string wide(300, 'x');
    const std::vector<std::string> lines = {"Порт открыт...", "Чтение настроек...", wide, "Настройки прочитаны"};
    for (const std::string& line : lines) this->model.memoInfo.append(line);
    const std::string br = TypeParam::lineBreak();
    b.logSelect(3);
    b.logSelect(0);
    b.logCtrl('C');
    EXPECT_EQ(b.clipboard(), lines[0] + br + lines[3]);

    b.logCtrl('A');
    b.logCtrl('C');
    EXPECT_EQ(b.logSelectedCount(), 4);
    EXPECT_EQ(b.clipboard(), Join(lines, br));

    // Nothing selected: the clipboard keeps what it held.
    b.logSelectNone();
    b.setClipboard("before");
    b.logCtrl('C');
    EXPECT_EQ(b.clipboard(), "before");
}

// ---- Input --------------------------------------------------------------------------------------

TYPED_TEST_P(ViewContract, TypedCharactersGoThroughTheKeyHandlerFirst) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    m.pcPass.setActivePageIndex(1);
    std::u16string seen;
    int changes = 0;
    m.leAdrChange.onKeyPress = [&](char16_t& k) {
        seen += k;
        if (k == u'x') k = 0;     // discarded
        if (k == u'y') k = u'7';  // replaced
    };
    m.leAdrChange.onChange = [&] { ++changes; };
    for (char16_t ch : std::u16string(u"1x2y")) b.typeChar("leAdrChange", ch);
    EXPECT_EQ(seen, u"1x2y");
    EXPECT_EQ(m.leAdrChange.text(), "127");
    EXPECT_EQ(b.text("leAdrChange"), "127");
    EXPECT_EQ(changes, 3) << "one change per character that got in, none echoed back";
    b.typeChar("leAdrChange", u'\b');
    EXPECT_EQ(seen.back(), u'\b');
    EXPECT_EQ(m.leAdrChange.text(), "12");
    EXPECT_EQ(b.caret("leAdrChange"), 2);
    EXPECT_TRUE(b.boxes().empty());
}

// Ctrl+V passes the key handler first; let through, the clipboard's text is the edit's new
// text, discarded, the text stays.
TYPED_TEST_P(ViewContract, APasteReachesTheModelUnlessTheKeyHandlerDiscardsIt) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    m.pcPass.setActivePageIndex(1);
    m.leAdrChange.setText("");
    std::u16string seen;
    m.leAdrChange.onKeyPress = [&](char16_t& k) {
        seen += k;
        if (k == 0x16) k = 0;
    };
    b.setClipboard("42");
    b.typeChar("leAdrChange", 0x16);  // Ctrl+V as the system delivers it
    EXPECT_EQ(seen, u"\x16") << "the handler saw Ctrl+V";
    EXPECT_EQ(m.leAdrChange.text(), "");
    EXPECT_EQ(b.text("leAdrChange"), "");

    m.leAdrChange.onKeyPress = [&](char16_t& k) { seen += k; };
    b.typeChar("leAdrChange", 0x16);
    EXPECT_EQ(m.leAdrChange.text(), "42");
    EXPECT_EQ(b.text("leAdrChange"), "42");
}

TYPED_TEST_P(ViewContract, ComboChoicesAndEditsRunTheChangeHandler) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    m.pcPass.setActivePageIndex(1);
    std::vector<int> seen;
    m.cbBaudRateSetup.onChange = [&] { seen.push_back(m.cbBaudRateSetup.itemIndex()); };
    // The down arrow in the closed box chooses the next item, as a user does.
    b.key("cbBaudRateSetup", ViewKey::Down);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(m.cbBaudRateSetup.text(), Row("cbBaudRateSetup").items[1]);
    // Typed text in its field.
    b.typeChar("cbBaudRateSetup", u'5');
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(m.cbBaudRateSetup.text(), b.text("cbBaudRateSetup"));
    // Chosen from code: nothing runs, the box shows it.
    const int last = static_cast<int>(Row("cbBaudRateSetup").items.size()) - 1;
    m.cbBaudRateSetup.setItemIndex(last);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(b.text("cbBaudRateSetup"), Row("cbBaudRateSetup").items.back());
    EXPECT_EQ(b.itemIndex("cbBaudRateSetup"), last);
}

// Every movement the track bar reports runs the handler once, with the new position.
TYPED_TEST_P(ViewContract, EveryTrackBarMoveReachesTheModelOnce) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    m.pcPass.setActivePageIndex(1);
    struct Move {
        const char* name;
        int from;
        ViewKey key;
        int to;
    };
    std::vector<int> seen;
    m.tbSpeed.onChange = [&] { seen.push_back(m.tbSpeed.position()); };
    // The page and up/down keys go each system's own way and are each view's own tests'.
    for (const Move& c : {Move{"RightMovesOneStep", 15, ViewKey::Right, 16}, Move{"LeftMovesOneStep", 40, ViewKey::Left, 39},
                          Move{"EndMovesToTheTop", 98, ViewKey::End, 135}, Move{"HomeMovesToTheBottom", 98, ViewKey::Home, 15}}) {
        SCOPED_TRACE(c.name);
        m.tbSpeed.setPosition(c.from);
        seen.clear();
        b.key("tbSpeed", c.key);
        EXPECT_EQ(seen, std::vector<int>{c.to});
        EXPECT_EQ(b.position("tbSpeed"), c.to);
    }
    // A handler that moves it elsewhere is shown.
    m.tbSpeed.setPosition(40);
    m.tbSpeed.onChange = [&] { m.tbSpeed.setPosition(50); };
    b.key("tbSpeed", ViewKey::Left);
    EXPECT_EQ(b.position("tbSpeed"), 50);
    EXPECT_TRUE(b.boxes().empty());
}

TYPED_TEST_P(ViewContract, ClicksOnButtonsCheckBoxesAndRadioButtons) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    m.pcPass.setActivePageIndex(1);
    int saves = 0, inds = 0, ons = 0, offs = 0;
    m.btSave.onClick = [&] { ++saves; };
    m.cbInd.onClick = [&] { ++inds; };
    m.rbSwitchOn.onClick = [&] { ++ons; };
    m.rbSwitchOff.onClick = [&] { ++offs; };
    m.rbSwitchOn.setPartner(&m.rbSwitchOff);
    m.rbSwitchOff.setPartner(&m.rbSwitchOn);
    b.click("btSave");
    EXPECT_EQ(saves, 1);
    b.click("cbInd");
    EXPECT_EQ(inds, 1);
    EXPECT_TRUE(m.cbInd.checked());
    EXPECT_TRUE(b.checked("cbInd"));
    b.click("rbSwitchOn");
    b.click("rbSwitchOff");
    EXPECT_EQ(ons, 1);
    EXPECT_EQ(offs, 1);
    EXPECT_TRUE(m.rbSwitchOff.checked());
    EXPECT_FALSE(m.rbSwitchOn.checked());
    EXPECT_FALSE(b.checked("rbSwitchOn")) << "the partner is shown unchecked";
    EXPECT_TRUE(b.checked("rbSwitchOff"));
    // A check box whose handler puts it back shows the model's state.
    m.cbInd.onClick = [&] {
        if (m.cbInd.checked()) m.cbInd.setChecked(false);
    };
    b.click("cbInd");
    EXPECT_FALSE(m.cbInd.checked());
    EXPECT_FALSE(b.checked("cbInd"));
    EXPECT_TRUE(b.boxes().empty());
}

// ---- Errors, the timer, waiting handlers and the close ------------------------------------------

TYPED_TEST_P(ViewContract, AnErrorInAHandlerShowsTheStopBoxAndTheProgramGoesOn) {
    TypeParam& b = this->bench;
    b.show();
    this->model.pcPass.setActivePageIndex(1);
    int saves = 0;
    this->model.btSave.onClick = [&] {
        if (++saves == 1) tk::StrToInt("abc");
    };
    b.click("btSave");
    ASSERT_EQ(b.boxes().size(), 1u);
    EXPECT_EQ(b.boxes()[0].title, TypeParam::programTitle()) << "the executable's name by the title rule";
    EXPECT_EQ(b.boxes()[0].text, "''abc'' is not a valid integer value.");
    b.click("btSave");
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(b.boxes().size(), 1u);
}

TYPED_TEST_P(ViewContract, TheTimerTicksWhileEnabled) {
    TypeParam& b = this->bench;
    int ticks = 0;
    this->model.Timer1.onTimer = [&] { ++ticks; };
    this->model.Timer1.setInterval(20);
    this->model.Timer1.setEnabled(true);
    EXPECT_TRUE(b.pumpUntil([&] { return ticks >= 2; }, 5000));
    this->model.Timer1.setEnabled(false);
    const int stopped = ticks;
    b.pumpFor(120);  // six intervals in which nothing may come
    EXPECT_EQ(ticks, stopped);
}

// A handler that waits on a link goes on off the window's thread: the window serves its
// messages meanwhile, holds the input for it and hands it over after, in order, a tick once.
TYPED_TEST_P(ViewContract, AHandlerWaitingOnALinkLeavesTheWindowFreeAndItsInputHeld) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    std::mutex mutex;
    std::condition_variable released;
    bool goOn = false;
    std::vector<std::string> calls;
    const std::function<void()> hook = b.linkWaitHook();
    m.btConnect.onClick = [&] {
        calls.push_back("btConnect");
        m.memoInfo.append("asked");
        hook();
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return goOn; });
        m.memoInfo.append("answer");
    };
    m.cbInd.onClick = [&] { calls.push_back(m.cbInd.checked() ? "cbInd on" : "cbInd off"); };
    // Ticks count from the click on.
    std::atomic<bool> counting = false;
    m.Timer1.onTimer = [&] {
        if (counting) calls.push_back("tick");
    };
    m.Timer1.setInterval(5);
    m.Timer1.setEnabled(true);
    m.pcPass.setActivePageIndex(1);
    b.show();

    counting = true;
    b.click("btConnect");
    // Back at once, the handler still waiting: the window's thread is free, busy to see.
    ASSERT_TRUE(b.busy());
    b.click("cbInd");
    const int before = b.ticksArrived();
    EXPECT_TRUE(b.pumpUntil([&] { return b.ticksArrived() >= before + 3; }, 5000)) << "the timer goes on meanwhile";
    b.click("cbInd");
    // The input waits, nothing of the handler is shown yet: the model is not read while the
    // handler may change it, so what it did before it let the window go shows only at its end.
    EXPECT_EQ(calls, std::vector<std::string>{"btConnect"});
    EXPECT_FALSE(b.checked("cbInd"));
    EXPECT_TRUE(b.logLines().empty());

    {
        const std::lock_guard lock(mutex);
        goOn = true;
    }
    released.notify_all();
    ASSERT_TRUE(b.pumpUntil([&] { return !b.busy(); }, 5000));
    m.Timer1.setEnabled(false);
    // The held input in its order, the ticks that came between the clicks as one; after it
    // only the timer's own ticks.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(calls.begin(), calls.begin() + 4)),
              (std::vector<std::string>{"btConnect", "cbInd on", "tick", "cbInd off"}));
    EXPECT_TRUE(std::all_of(calls.begin() + 4, calls.end(), [](const std::string& c) { return c == "tick"; }));
    EXPECT_EQ(b.logLines(), (std::vector<std::string>{"asked", "answer"}));
    EXPECT_FALSE(b.checked("cbInd"));
    EXPECT_TRUE(b.boxes().empty());
}

// The user's keys and clicks held while a handler waits on a link were made before the user saw
// any error box: when one comes up, none of them acts on the window after it. Here the settings'
// address is emptied (its change handler refuses the empty text) and the write button clicked
// while a handler waits; closing the box must not send the write. A box from the waiting
// handler itself drops them alike. Input after the box acts as ever.
TYPED_TEST_P(ViewContract, InputHeldBeforeAnErrorBoxNeverActsAfterIt) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    std::mutex mutex;
    std::condition_variable released;
    bool goOn = false;
    bool handlerFails = false;
    const std::function<void()> hook = b.linkWaitHook();
    m.btConnect.onClick = [&] {
        hook();
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return goOn; });
        if (handlerFails) tk::StrToInt("");
    };
    std::vector<std::string> calls;
    m.leAdrChange.onChange = [&] {
        calls.push_back("change to '" + m.leAdrChange.text() + "'");
        tk::StrToInt(m.leAdrChange.text());
    };
    m.btSave.onClick = [&] { calls.push_back("btSave"); };
    m.pcPass.setActivePageIndex(1);
    b.show();

    struct Case {
        const char* name;
        bool handlerFails;
        std::vector<std::string> calls;  // made after the handler, the box among them
    };
    for (const Case& c : {Case{"TheEmptiedAddressIsBoxed", false, {"change to ''"}},
                          Case{"TheWaitingHandlerIsBoxed", true, {}}}) {
        SCOPED_TRACE(c.name);
        m.leAdrChange.setText("5");
        calls.clear();
        b.boxes().clear();
        handlerFails = c.handlerFails;
        {
            const std::lock_guard lock(mutex);
            goOn = false;
        }
        b.click("btConnect");
        ASSERT_TRUE(b.busy());
        b.userKey("leAdrChange", ViewKey::End);
        b.userKey("leAdrChange", ViewKey::Backspace);
        b.userClick("btSave");
        EXPECT_TRUE(calls.empty()) << "held while the handler waits";
        {
            const std::lock_guard lock(mutex);
            goOn = true;
        }
        released.notify_all();
        ASSERT_TRUE(b.pumpUntil([&] { return !b.busy() && !b.boxes().empty(); }, 5000));
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(b.boxes().size(), 1u);
        EXPECT_EQ(b.boxes()[0].text, "'''' is not a valid integer value.");

        // The user's next click comes after whatever the window still had to serve.
        b.userClick("btSave");
        ASSERT_TRUE(b.pumpUntil([&] { return !calls.empty() && calls.back() == "btSave"; }, 5000))
            << "the window takes input after the box";
        std::vector<std::string> then = c.calls;
        then.push_back("btSave");
        EXPECT_EQ(calls, then);
        EXPECT_EQ(b.boxes().size(), 1u);
    }
}

TYPED_TEST_P(ViewContract, ARefusedCloseKeepsTheWindowAndTheNextOneEndsIt) {
    TypeParam& b = this->bench;
    int closes = 0;
    this->closeStep = [&] {
        if (++closes == 1) tk::StrToInt("");
    };
    b.show();
    b.close();
    EXPECT_TRUE(b.open());
    ASSERT_EQ(b.boxes().size(), 1u);
    EXPECT_EQ(b.boxes()[0].text, "'''' is not a valid integer value.");
    b.close();
    EXPECT_FALSE(b.open());
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(b.boxes().size(), 1u);
}

// ---- The acceptance tab -------------------------------------------------------------------------

TYPED_TEST_P(ViewContract, TheAcceptanceTabShowsItsControlsAndTakesTheirInput) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    EXPECT_EQ(b.tabText(2), texts::Text(texts::Msg::TabAcceptance));
    EXPECT_FALSE(b.showing("btAccStart")) << "behind the first tab at the start";
    m.pcPass.setActivePageIndex(2);
    EXPECT_EQ(b.currentTab(), 2);
    for (const char* name : {"leAccVehicle", "leAccDoor", "leAccPasses", "btAccStart", "btAccRide", "lbAccPrompt",
                             "btAccNext", "btAccTallyIn", "btAccTallyOut", "btAccUndo", "lbAccCountedIn",
                             "lbAccCountedOut", "lbAccVerdict", "btAccSave"})
        EXPECT_TRUE(b.showing(name)) << name;
    std::vector<std::string> clicked;
    for (tk::Button* button : {&m.btAccStart, &m.btAccRide, &m.btAccNext, &m.btAccTallyIn, &m.btAccTallyOut,
                               &m.btAccUndo, &m.btAccSave})
        button->onClick = [&clicked, button] { clicked.push_back(button->name()); };
    const std::vector<std::string> all = {"btAccStart", "btAccRide", "btAccNext", "btAccTallyIn",
                                          "btAccTallyOut", "btAccUndo", "btAccSave"};
    for (const std::string& name : all) b.click(name);
    EXPECT_EQ(clicked, all);
    // Typed passes reach the model through its key handler, as the other edits' do.
    std::u16string offered;
    m.leAccPasses.onKeyPress = [&](char16_t& k) { offered += k; };
    m.leAccPasses.setText("");
    b.typeChar("leAccPasses", u'5');
    EXPECT_EQ(offered, u"5");
    EXPECT_EQ(m.leAccPasses.text(), "5");
}

TYPED_TEST_P(ViewContract, TheLongestPromptStaysWholeInItsRoom) {
    TypeParam& b = this->bench;
    ui::FormModel& m = this->model;
    b.show();
    m.pcPass.setActivePageIndex(2);
    const ui::ControlDescription& d = Row("lbAccPrompt");
    for (const std::string& prompt :
         {texts::Text(texts::Msg::PromptAccIdle), texts::Text(texts::Msg::PromptAccWalkIn, {"1000"}),
          texts::Text(texts::Msg::PromptAccWalkOut, {"1000"}), texts::Text(texts::Msg::PromptAccTally)}) {
        SCOPED_TRACE(prompt);
        m.lbAccPrompt.setText(prompt);
        EXPECT_EQ(b.text("lbAccPrompt"), prompt) << "nothing elided";
        const tk::Bounds at = b.bounds("lbAccPrompt");
        EXPECT_LE(at.left + at.width, d.bounds.left + d.shrinkToWidth);
        EXPECT_GE(b.fontPixels("lbAccPrompt"), 8) << "still readable";
    }
    // A short prompt is drawn in the large type.
    m.lbAccPrompt.setText(texts::Text(texts::Msg::PromptAccWalkIn, {"5"}));
    EXPECT_EQ(b.fontPixels("lbAccPrompt"), TypeParam::designedPixels(d.font));
}

// ---- A picture of each tab, for a person to look at ---------------------------------------------

TYPED_TEST_P(ViewContract, ScreenshotOfEachTab) {
    TypeParam& b = this->bench;
    b.show();
    for (const auto& [tab, name] : {std::pair{0, "state"}, std::pair{1, "settings"}, std::pair{2, "acceptance"}}) {
        const ViewShot shot = b.grabTab(tab, name);
        EXPECT_TRUE(shot.written) << name;
        EXPECT_GT(shot.colours, 3u) << name << ": something is drawn";
        EXPECT_EQ(b.currentTab(), 0) << "the shown tab is kept";
    }
}

REGISTER_TYPED_TEST_SUITE_P(ViewContract, TheClientAreaIsAsDesignedWithItsCaption, EveryControlAtItsBoundsWithItsText,
                            TabOrderFollowsTheDescription, ModelChangesAreMirroredWithoutEcho,
                            TheViewUnhooksFromAModelThatOutlivesIt, EachTotalStaysWholeInsideItsRoomOnTheDesignedBaseline,
                            TheLogFollowsTheMemoPastItsLimit, TheLogStaysWhereTheUserScrolled,
                            TheLogCopiesWholeSelectedLines, TypedCharactersGoThroughTheKeyHandlerFirst,
                            APasteReachesTheModelUnlessTheKeyHandlerDiscardsIt, ComboChoicesAndEditsRunTheChangeHandler,
                            EveryTrackBarMoveReachesTheModelOnce, ClicksOnButtonsCheckBoxesAndRadioButtons,
                            AnErrorInAHandlerShowsTheStopBoxAndTheProgramGoesOn, TheTimerTicksWhileEnabled,
                            AHandlerWaitingOnALinkLeavesTheWindowFreeAndItsInputHeld,
                            InputHeldBeforeAnErrorBoxNeverActsAfterIt,
                            ARefusedCloseKeepsTheWindowAndTheNextOneEndsIt,
                            TheAcceptanceTabShowsItsControlsAndTakesTheirInput, TheLongestPromptStaysWholeInItsRoom,
                            ScreenshotOfEachTab);

}  // namespace view_contract
