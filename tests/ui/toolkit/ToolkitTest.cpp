// The widget layer's event rules, which the window logic relies on, and its number conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Convert.h"
#include "ui/toolkit/Keys.h"
#include "ui/toolkit/LineBuffer.h"
#include "ui/toolkit/ViewRules.h"

namespace {

// A few controls whose handlers write what ran into a log.
struct Rig {
    tk::LabeledEdit edit{"edit"};
    tk::ComboBox combo{"combo"};
    tk::RadioButton on{"on"}, off{"off"};
    tk::TrackBar track{"track"};
    tk::CheckBox check{"check"};
    // Handlers push entries here in the order they run; the parameterised test clears it after a
    // case's setup, so only what the act step triggers is compared.
    std::vector<std::string> log;

    // The initial setters run before any handler is assigned, so setting the items, index, range
    // and position here logs nothing.
    Rig() {
        combo.setItems({"x", "y", "z"});
        combo.setItemIndex(0);
        // The partner link is set both ways: checking `off` unchecks `on` without running `on`'s
        // handler, which is what RadioCheckRunsItsHandlerOnly expects ("off" alone, state on=0
        // off=1).
        on.setPartner(&off);
        off.setPartner(&on);
        track.setRange(15, 135);
        track.setPosition(15);
        edit.onChange = [this] { log.push_back("edit:" + edit.text()); };
        combo.onChange = [this] { log.push_back("combo:" + std::to_string(combo.itemIndex())); };
        on.onClick = [this] { log.push_back("on"); };
        off.onClick = [this] { log.push_back("off"); };
        track.onChange = [this] { log.push_back("track:" + std::to_string(track.position())); };
        // The handler reads checked() while it runs, so it logs the state after the change: a user
        // click on a checked box logs "check:0".
        check.onClick = [this] { log.push_back(check.checked() ? "check:1" : "check:0"); };
    }

    // One comparable snapshot, e.g. "edit=5 combo=0:x on=0 off=0 track=15 check=0"; the combo part
    // is index then text, so a selection of nothing shows as "combo=-1:" with empty text, or with
    // the typed text.
    std::string state() const {
        return "edit=" + edit.text() + " combo=" + std::to_string(combo.itemIndex()) + ":" + combo.text() +
               " on=" + std::to_string(on.checked()) + " off=" + std::to_string(off.checked()) +
               " track=" + std::to_string(track.position()) + " check=" + std::to_string(check.checked());
    }
};

struct RuleCase {
    const char* name;
    std::function<void(Rig&)> setup;  // before the log starts
    std::function<void(Rig&)> act;
    std::vector<std::string> log;  // handlers run, in order; "error:<text>" for a conversion error
    // The Rig::state() string expected after act, compared whether or not act threw.
    const char* state;
};

// Digits pass the key handler, everything else is discarded.
void DigitsOnly(Rig& r) {
    // The handler gets the character by reference; setting it to 0 discards the key, so
    // typeChar(u'a') returns false and the edit is untouched.
    r.edit.onKeyPress = [](char16_t& k) {
        if (k < u'0' || k > u'9') k = 0;
    };
}

// Rules read from the cases: setting the same value again runs nothing. A combo or track bar
// changed from code runs nothing, or only on a real change after clamping to 15..135. A user
// choice or move always runs the handler. A combo index outside 0..2 selects -1 with empty text.
// Unchecking a radio runs nothing.
const RuleCase kRules[] = {
    {"EditTextChangeRunsHandler", nullptr, [](Rig& r) { r.edit.setText("5"); }, {"edit:5"},
     "edit=5 combo=0:x on=0 off=0 track=15 check=0"},
    {"EditSameTextRunsNothing", [](Rig& r) { r.edit.setText("5"); }, [](Rig& r) { r.edit.setText("5"); }, {},
     "edit=5 combo=0:x on=0 off=0 track=15 check=0"},
    {"ComboSelectFromCodeRunsNothing", nullptr, [](Rig& r) { r.combo.setItemIndex(2); }, {},
     "edit= combo=2:z on=0 off=0 track=15 check=0"},
    {"ComboIndexPastTheItemsSelectsNothing", nullptr, [](Rig& r) { r.combo.setItemIndex(3); }, {},
     "edit= combo=-1: on=0 off=0 track=15 check=0"},
    {"ComboNegativeIndexSelectsNothing", nullptr, [](Rig& r) { r.combo.setItemIndex(-5); }, {},
     "edit= combo=-1: on=0 off=0 track=15 check=0"},
    {"ComboUserChoiceRunsHandler", nullptr, [](Rig& r) { r.combo.userSelect(1); }, {"combo:1"},
     "edit= combo=1:y on=0 off=0 track=15 check=0"},
    {"ComboUserTextNamingAnItemSelectsIt", nullptr, [](Rig& r) { r.combo.userEditText("z"); }, {"combo:2"},
     "edit= combo=2:z on=0 off=0 track=15 check=0"},
    {"ComboUserTextNamingNoItem", nullptr, [](Rig& r) { r.combo.userEditText("q"); }, {"combo:-1"},
     "edit= combo=-1:q on=0 off=0 track=15 check=0"},
    {"RadioCheckRunsItsHandlerOnly", [](Rig& r) { r.on.setChecked(true); }, [](Rig& r) { r.off.setChecked(true); },
     {"off"}, "edit= combo=0:x on=0 off=1 track=15 check=0"},
    {"RadioAlreadyCheckedDoesNothing", [](Rig& r) { r.on.setChecked(true); }, [](Rig& r) { r.on.userClick(); }, {},
     "edit= combo=0:x on=1 off=0 track=15 check=0"},
    {"RadioUncheckRunsNothing", [](Rig& r) { r.on.setChecked(true); }, [](Rig& r) { r.on.setChecked(false); }, {},
     "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"CheckBoxChangeRunsHandler", nullptr, [](Rig& r) { r.check.setChecked(true); }, {"check:1"},
     "edit= combo=0:x on=0 off=0 track=15 check=1"},
    {"CheckBoxSameStateRunsNothing", nullptr, [](Rig& r) { r.check.setChecked(false); }, {},
     "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"CheckBoxUserClickToggles", [](Rig& r) { r.check.setChecked(true); }, [](Rig& r) { r.check.userClick(); },
     {"check:0"}, "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"TrackBarClampsBeforeComparing", nullptr, [](Rig& r) { r.track.setPosition(5); }, {},
     "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"TrackBarClampsHigh", nullptr, [](Rig& r) { r.track.setPosition(500); }, {"track:135"},
     "edit= combo=0:x on=0 off=0 track=135 check=0"},
    {"TrackBarUserMoveRunsHandlerUnchanged", nullptr, [](Rig& r) { r.track.userMove(15); }, {"track:15"},
     "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"TrackBarUserMoveBelowTheLimitClampsAndRunsHandler", nullptr, [](Rig& r) { r.track.userMove(14); },
     {"track:15"}, "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"TrackBarUserMovePastTheTopClampsAndRunsHandler", [](Rig& r) { r.track.setPosition(135); },
     [](Rig& r) { r.track.userMove(137); }, {"track:135"}, "edit= combo=0:x on=0 off=0 track=135 check=0"},
    {"TrackBarUserMoveRunsHandlerOncePerNotice", nullptr,
     [](Rig& r) {
         // The two identical moves log twice: userMove runs the handler once per call even when
         // the position is already 16.
         r.track.userMove(16);
         r.track.userMove(16);
     },
     {"track:16", "track:16"}, "edit= combo=0:x on=0 off=0 track=16 check=0"},
    {"TrackBarFromCodeAtTheLimitRunsNothing", [](Rig& r) { r.track.setPosition(135); },
     [](Rig& r) { r.track.setPosition(200); }, {}, "edit= combo=0:x on=0 off=0 track=135 check=0"},
    {"KeyHandlerDiscards", DigitsOnly, [](Rig& r) { EXPECT_FALSE(r.edit.typeChar(u'a')); }, {},
     "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"KeyHandlerPassesAndEditInserts", DigitsOnly,
     [](Rig& r) {
         // typeChar inserts the passed '4' and so runs onChange ("edit:4"); filterKey only returns
         // the handler's verdict, 0 for 'x' and '7' for '7', without inserting, so the text stays
         // "4".
         EXPECT_TRUE(r.edit.typeChar(u'4'));
         EXPECT_EQ(r.edit.filterKey(u'x'), 0);
         EXPECT_EQ(r.edit.filterKey(u'7'), u'7');
     },
     {"edit:4"}, "edit=4 combo=0:x on=0 off=0 track=15 check=0"},
    {"NestedHandlerRunsInsideTheOuterOne",
     [](Rig& r) {
         // This replaces Rig's check handler. The setPosition(40) from code changes the value, so
         // the track handler runs synchronously inside it, giving the log order check, track:40,
         // check:end.
         r.check.onClick = [&r] {
             r.log.push_back("check");
             r.track.setPosition(40);
             r.log.push_back("check:end");
         };
     },
     [](Rig& r) { r.check.userClick(); }, {"check", "track:40", "check:end"},
     "edit= combo=0:x on=0 off=0 track=40 check=1"},
    {"NestedConversionErrorEndsTheOuterHandler",
     [](Rig& r) {
         // StrToInt("12a") throws EConvertError from inside onChange. The error passes through the
         // edit's setText and the check's onClick, so neither "edit:end" nor "check:end" is
         // logged. The text and the checked state set before the throw remain.
         r.edit.onChange = [&r] {
             r.log.push_back("edit:" + r.edit.text());
             tk::StrToInt(r.edit.text());
             r.log.push_back("edit:end");
         };
         r.check.onClick = [&r] {
             r.log.push_back("check");
             r.edit.setText("12a");
             r.log.push_back("check:end");
         };
     },
     [](Rig& r) { r.check.setChecked(true); }, {"check", "edit:12a", "error:''12a'' is not a valid integer value."},
     "edit=12a combo=0:x on=0 off=0 track=15 check=1"},
};

// Lets gtest print a failing case by its name instead of dumping the std::function members.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class EventRules : public ::testing::TestWithParam<RuleCase> {};

// A fresh Rig per case keeps handlers and state from leaking between cases. Only EConvertError is
// turned into a log entry; any other exception fails the case.
TEST_P(EventRules, RunTheHandlersTheLogicExpects) {
    const RuleCase& c = GetParam();
    Rig r;
    if (c.setup) c.setup(r);
    // Cleared after setup so that handlers run by setup, such as the one for the radio it checks,
    // are not compared.
    r.log.clear();
    try {
        c.act(r);
    } catch (const tk::EConvertError& e) {
        r.log.push_back(std::string("error:") + e.what());
    }
    EXPECT_EQ(r.log, c.log);
    EXPECT_EQ(r.state(), c.state);
}

// Each case's name becomes the test's suffix, so names must stay unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Toolkit, EventRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToolkitNotices, EveryModelChangeReachesTheView) {
    // The view mirrors the model through these notices alone.
    tk::Memo memo{"memo"};
    tk::Timer timer{"timer"};
    tk::LabeledEdit edit{"edit"};
    int notices = 0;
    // Every one of the five programmatic changes below adds exactly one notice: append, clear,
    // setEnabled, a new text and setVisible.
    for (tk::Control* c : std::initializer_list<tk::Control*>{&memo, &timer, &edit})
        c->onPropertyChanged = [&notices](tk::Control&) { ++notices; };
    memo.append("a");
    memo.clear();
    timer.setEnabled(true);
    edit.setText("1");
    edit.setVisible(false);
    EXPECT_EQ(notices, 5);
    // Neither a user's edit of the lines nor setting the text "1" it already has produces a
    // notice, so the count stays at 5.
    memo.userSetLines({"typed"});  // the user's own edit is already on screen
    edit.setText("1");
    EXPECT_EQ(notices, 5);
    EXPECT_EQ(memo.lines(), std::vector<std::string>{"typed"});
}

TEST(ToolkitMemo, KeepsTheNewestLinesNumberedAsAppended) {
    tk::Memo memo{"memo"};
    // With a limit of 10, a tenth is one line, so each append past the tenth line drops the oldest
    // one.
    memo.setLineLimit(10);
    for (int i = 0; i < 25; ++i) memo.append(std::to_string(i));
    // A tenth of the limit goes at a time: never fewer than 10 kept, never 11.
    ASSERT_EQ(memo.lines().size(), 10u);
    EXPECT_EQ(memo.lines().front(), "15");
    EXPECT_EQ(memo.lines().back(), "24");
    EXPECT_EQ(memo.firstLine(), 15u);
    EXPECT_EQ(memo.endLine(), 25u);

    // The generation changes only when the lines are rewritten, as by clear, not on append. A
    // reader can therefore append new lines while it is unchanged and reload when it changes.
    const uint64_t generation = memo.generation();
    memo.append("25");
    EXPECT_EQ(memo.generation(), generation);  // an append is no rewrite
    memo.clear();
    EXPECT_NE(memo.generation(), generation);
    EXPECT_TRUE(memo.lines().empty());
    EXPECT_EQ(memo.firstLine(), memo.endLine());

    // A memo built without setLineLimit gets kDefaultLineLimit. Three limits' worth of appends
    // pass the trimming point many times; the size must stay within limit plus a tenth and end at
    // least at the limit.
    tk::Memo log{"log"};
    EXPECT_EQ(log.lineLimit(), tk::Memo::kDefaultLineLimit);
    for (size_t i = 0; i < 3 * tk::Memo::kDefaultLineLimit; ++i) {
        log.append("line");
        ASSERT_LE(log.lines().size(), tk::Memo::kDefaultLineLimit + tk::Memo::kDefaultLineLimit / 10);
    }
    EXPECT_GE(log.lines().size(), tk::Memo::kDefaultLineLimit);
}

// The view's lines end to end in blocks: each line whole after the oldest go, empty lines
// and non-ASCII text included.
TEST(ToolkitLineBuffer, KeepsEachLineWholeAsTheOldestGo) {
    tk::LineBuffer lines;
    // Empty lines and multi-byte UTF-8 lines, whose byte length differs from their character
    // count, are stored and read back unchanged.
    const std::vector<std::string> day = {"Порт открыт...", "", "Ошибка при приеме RS485 null 09:05:07", "x", ""};
    for (const std::string& line : day) lines.append(line);
    ASSERT_EQ(lines.size(), day.size());
    for (size_t i = 0; i < day.size(); ++i) EXPECT_EQ(lines[i], day[i]) << i;
    EXPECT_EQ(lines.joined(1, 4, "\n"), "\nОшибка при приеме RS485 null 09:05:07\nx");

    // Dropping the oldest two shifts the indexes, so [0] now holds what was day[2].
    lines.dropFront(2);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], day[2]);
    EXPECT_EQ(lines[1], "x");
    EXPECT_EQ(lines[2], "");
    lines.append("новая");
    EXPECT_EQ(lines.joined(0, lines.size(), "|"), "Ошибка при приеме RS485 null 09:05:07|x||новая");
    EXPECT_EQ(lines.joined(2, 99, "|"), "|новая");

    // Read as a sequence of strings, as the memo's callers read it.
    const std::vector<std::string> kept = {"Ошибка при приеме RS485 null 09:05:07", "x", "", "новая"};
    // The buffer compares equal to a std::vector<std::string>, and its iterators support + and can
    // build a vector, as the memo's callers use them.
    EXPECT_EQ(lines, kept);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              std::vector<std::string>(kept.begin() + 1, kept.end()));
    EXPECT_EQ(lines.back(), "новая");
    // The copy is independent: appending to `lines` leaves `copy` one line shorter, so they
    // differ.
    const tk::LineBuffer copy = lines;
    lines.append("еще");
    EXPECT_FALSE(lines == copy);
    // Dropping zero is a no-op (5 lines remain); dropping more than there are empties the buffer,
    // which then accepts appends at index 0.
    lines.dropFront(0);
    EXPECT_EQ(lines.size(), 5u);
    lines.dropFront(10);  // more than there are
    EXPECT_TRUE(lines.empty());
    lines.append("после");
    EXPECT_EQ(lines[0], "после");
}

// Over many blocks: lines that end a block, a line larger than a block, drops that end inside a
// block and at its end; each line read back whole against a plain copy.
TEST(ToolkitLineBuffer, ReadsBackEveryLineAcrossBlocksAsTheOldestGo) {
    tk::LineBuffer lines;
    // The deque is a plain model of the buffer, changed in step with it by add and drop.
    std::deque<std::string> expected;
    // An ASSERT inside this lambda returns only from the lambda, so a failure at one step is
    // reported with its label and the test goes on.
    auto check = [&](const char* when) {
        ASSERT_EQ(lines.size(), expected.size()) << when;
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << when << " line " << i;
    };
    size_t made = 0;
    // Each line gets a unique numbered prefix, then resize pads it with a letter cycling with
    // `made`, or cuts it. For add(10) the 13-byte prefix "строка " is cut to 10 bytes, five whole
    // Cyrillic letters.
    auto add = [&](size_t bytes) {
        std::string line = "строка " + std::to_string(made++) + " ";
        line.resize(bytes, static_cast<char>('a' + made % 26));
        lines.append(line);
        expected.push_back(line);
    };
    auto drop = [&](size_t n) {
        lines.dropFront(n);
        // The model's erase is limited to its size, mirroring dropFront when asked for more lines
        // than exist.
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min(n, expected.size())));
    };
    // Line lengths cycle from 700 to 700 + 12 * 37 = 1144 bytes, about 922 on average, so 300
    // lines hold roughly 276,000 bytes.
    for (int i = 0; i < 300; ++i) add(700 + static_cast<size_t>(i % 13) * 37);  // a few blocks' worth
    check("appended");
    drop(37);
    check("dropped inside a block");
    // A single line longer than kBlockBytes must still read back whole.
    add(tk::LineBuffer::kBlockBytes + 5);  // a line larger than a block
    add(10);
    check("a large line");
    drop(150);
    check("dropped a block and more");
    for (int i = 0; i < 200; ++i) add(900);
    // Leaves exactly three lines; the drop(0) that follows must change nothing.
    drop(lines.size() - 3);
    check("all but three");
    drop(0);
    check("nothing dropped");
}

// ---- Keys: which characters a key handler sees, and what typing does to an edit ---------------

tk::KeyStroke Stroke(tk::Key key, std::u16string text = {}, char letter = 0, bool ctrl = false, bool alt = false) {
    // Builds a stroke from its parts; the defaults give a key with no text, no letter and no
    // modifier.
    tk::KeyStroke k;
    k.key = key;
    k.text = std::move(text);
    k.letter = letter;
    k.ctrl = ctrl;
    k.alt = alt;
    return k;
}

struct HandlerCharsCase {
    const char* name;
    tk::KeyStroke stroke;
    std::u16string seen;
};

void PrintTo(const HandlerCharsCase& c, std::ostream* os) { *os << c.name; }

class HandlerChars : public ::testing::TestWithParam<HandlerCharsCase> {};

// HandlerChars returns what an onKeyPress handler is offered for a stroke. Character keys give
// their text, and Backspace gives "\b" even with Ctrl. Ctrl with a letter and no text gives its
// control code: 'Z', the 26th letter, gives 0x1a. Tab, Delete, navigation and other keys give
// nothing, even when they carry text.
TEST_P(HandlerChars, AreWhatThePlatformDelivers) { EXPECT_EQ(tk::HandlerChars(GetParam().stroke), GetParam().seen); }

INSTANTIATE_TEST_SUITE_P(
    Toolkit, HandlerChars,
    ::testing::Values(
        HandlerCharsCase{"Digit", Stroke(tk::Key::Character, u"7"), u"7"},
        HandlerCharsCase{"ShiftedLetter", Stroke(tk::Key::Character, u"Q", 'Q'), u"Q"},
        HandlerCharsCase{"Cyrillic", Stroke(tk::Key::Character, u"ж", 'X'), u"ж"},
        HandlerCharsCase{"Space", Stroke(tk::Key::Character, u" "), u" "},
        HandlerCharsCase{"Backspace", Stroke(tk::Key::Backspace), u"\b"},
        HandlerCharsCase{"CtrlBackspace", Stroke(tk::Key::Backspace, {}, 0, true), u"\b"},
        HandlerCharsCase{"Enter", Stroke(tk::Key::Enter, u"\r"), u"\r"},
        HandlerCharsCase{"Escape", Stroke(tk::Key::Escape, u"\x1b"), u"\x1b"},
        HandlerCharsCase{"CtrlA", Stroke(tk::Key::Character, u"\x01", 'A', true), u"\x01"},
        HandlerCharsCase{"CtrlVIsTwentyTwo", Stroke(tk::Key::Character, u"\x16", 'V', true), u"\x16"},
        HandlerCharsCase{"CtrlZ", Stroke(tk::Key::Character, {}, 'Z', true), u"\x1a"},
        HandlerCharsCase{"CtrlAltLetterTypesItsText", Stroke(tk::Key::Character, u"@", 'Q', true, true), u"@"},
        HandlerCharsCase{"CtrlDigitNothing", Stroke(tk::Key::Character, {}, 0, true), u""},
        HandlerCharsCase{"TabMovesTheFocus", Stroke(tk::Key::Tab, u"\t"), u""},
        HandlerCharsCase{"Delete", Stroke(tk::Key::Delete, u"\x7f"), u""},
        HandlerCharsCase{"Arrow", Stroke(tk::Key::Navigation), u""},
        HandlerCharsCase{"FunctionKey", Stroke(tk::Key::Other), u""},
        HandlerCharsCase{"ControlCodeInText", Stroke(tk::Key::Other, u"\x7f"), u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyStrokeForChar, IsTheKeyThatDeliversThatCharacter) {
    // Tab is left out because a Tab stroke offers no characters; its key is checked separately
    // below.
    for (char16_t ch : std::u16string(u"09azAZ ж\b\r\x1b\x01\x16\x1a")) {
        SCOPED_TRACE(static_cast<int>(ch));
        EXPECT_EQ(tk::HandlerChars(tk::KeyStroke::ForChar(ch)), std::u16string(1, ch));
    }
    EXPECT_EQ(tk::KeyStroke::ForChar(9).key, tk::Key::Tab);
    // ForChar records the letter in upper case, so 'q' gives 'Q'.
    EXPECT_EQ(tk::KeyStroke::ForChar(u'q').letter, 'Q');
}

// An edit whose handler refuses what `refused` holds and turns 'a' into 'A'; its change
// handler logs the texts it saw.
struct EditRig {
    tk::LabeledEdit edit{"edit"};
    std::u16string refused;
    std::vector<std::string> changes;
    EditRig() {
        // The refusal check runs before the substitution, so putting 'a' in `refused` makes it 0
        // before it could become 'A'.
        edit.onKeyPress = [this](char16_t& k) {
            if (refused.find(k) != std::u16string::npos) k = 0;
            if (k == u'a') k = u'A';
        };
        edit.onChange = [this] { changes.push_back(edit.text()); };
    }
};

// One press: starting text, selection, stroke and refused characters, then the expected outcome
// and text. The cursor is only checked when a character was typed.
struct PressCase {
    const char* name;
    const char* start;
    // A position and a signed length, counted in UTF-16 units: {3, -2} on "125" selects "25", so
    // typing '9' gives "19" with the cursor at 2. A position past the end acts as the end.
    tk::Selection selection;
    tk::KeyStroke stroke;
    std::u16string refused;
    tk::KeyOutcome outcome;
    const char* text;  // the edit's text afterwards
    int cursor;        // Typed only
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class PressKey : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressKey, HandlerFirstThenTheEdit) {
    const PressCase& c = GetParam();
    EditRig r;
    r.edit.setText(c.start);
    // Cleared after the starting text is set, so only a change made by pressKey is compared.
    r.changes.clear();
    r.refused = c.refused;
    // The handler is asked first, then the edit acts. Typed gives the new text and cursor, and
    // Discarded means the handler set 0. EditorAction means a let-through Ctrl+V or Enter that the
    // edit handles itself without changing the text. For NotOffered (Delete, Tab) the handler is
    // never asked, so refusing "\t" still gives NotOffered.
    const tk::KeyResult res = r.edit.pressKey(c.stroke, c.selection);
    EXPECT_EQ(res.outcome, c.outcome);
    EXPECT_EQ(r.edit.text(), c.text);
    // The change handler runs once for a new text and never for the same one.
    EXPECT_EQ(r.changes, std::string(c.start) == c.text ? std::vector<std::string>{}
                                                         : std::vector<std::string>{c.text});
    if (c.outcome == tk::KeyOutcome::Typed) {
        EXPECT_EQ(res.text, c.text);
        EXPECT_EQ(res.cursor, c.cursor);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, PressKey,
    ::testing::Values(
        PressCase{"InsertsAtTheCursor", "125", {2, 0}, tk::KeyStroke::ForChar(u'4'), u"", tk::KeyOutcome::Typed, "1245", 3},
        PressCase{"ReplacesTheSelection", "125", {0, 2}, tk::KeyStroke::ForChar(u'9'), u"", tk::KeyOutcome::Typed, "95", 1},
        PressCase{"SelectionFromItsEnd", "125", {3, -2}, tk::KeyStroke::ForChar(u'9'), u"", tk::KeyOutcome::Typed, "19", 2},
        PressCase{"HandlerSubstitutes", "x", {1, 0}, tk::KeyStroke::ForChar(u'a'), u"", tk::KeyOutcome::Typed, "xA", 2},
        PressCase{"RefusedChangesNothing", "12", {1, 1}, tk::KeyStroke::ForChar(u'b'), u"b", tk::KeyOutcome::Discarded, "12", 0},
        PressCase{"BackspaceBeforeTheCursor", "123", {2, 0}, tk::KeyStroke::ForChar(8), u"", tk::KeyOutcome::Typed, "13", 1},
        PressCase{"BackspaceTakesTheSelection", "123", {0, 2}, tk::KeyStroke::ForChar(8), u"", tk::KeyOutcome::Typed, "3", 0},
        PressCase{"BackspaceAtTheStart", "123", {0, 0}, tk::KeyStroke::ForChar(8), u"", tk::KeyOutcome::Typed, "123", 0},
        PressCase{"BackspaceRefused", "123", {3, 0}, tk::KeyStroke::ForChar(8), u"\b", tk::KeyOutcome::Discarded, "123", 0},
        PressCase{"BackspaceTakesAWholeCyrillicLetter", "жё", {2, 0}, tk::KeyStroke::ForChar(8), u"", tk::KeyOutcome::Typed, "ж", 1},
        PressCase{"BackspaceTakesAWholeSurrogatePair", "a\U0001F600", {3, 0}, tk::KeyStroke::ForChar(8), u"",
                  tk::KeyOutcome::Typed, "a", 1},
        PressCase{"CursorPastTheEndIsTheEnd", "1", {9, 4}, tk::KeyStroke::ForChar(u'2'), u"", tk::KeyOutcome::Typed, "12", 2},
        PressCase{"CtrlVLetThroughIsTheEditsPaste", "1", {1, 0}, tk::KeyStroke::ForChar(22), u"", tk::KeyOutcome::EditorAction, "1", 0},
        PressCase{"CtrlVRefused", "1", {1, 0}, tk::KeyStroke::ForChar(22), u"\x16", tk::KeyOutcome::Discarded, "1", 0},
        PressCase{"EnterLetThroughIsTheEdits", "1", {1, 0}, tk::KeyStroke::ForChar(13), u"", tk::KeyOutcome::EditorAction, "1", 0},
        PressCase{"DeleteNeverOffered", "12", {0, 0}, Stroke(tk::Key::Delete), u"", tk::KeyOutcome::NotOffered, "12", 0},
        PressCase{"TabNeverOffered", "12", {0, 0}, tk::KeyStroke::ForChar(9), u"\t", tk::KeyOutcome::NotOffered, "12", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PressKey, AnErrorInTheChangeHandlerLeavesTheNewText) {
    // The edit shows what was typed; the error travels out to the event loop.
    tk::LabeledEdit edit{"edit"};
    edit.setText("4");
    edit.onChange = [&edit] { tk::StrToInt(edit.text()); };
    // Backspace at 1 empties "4". StrToInt("") throws from the change handler, and the exception
    // leaves pressKey after the text has already become "".
    EXPECT_THROW(edit.pressKey(tk::KeyStroke::ForChar(8), {1, 0}), tk::EConvertError);
    EXPECT_EQ(edit.text(), "");
}

TEST(FilterText, PassesEachCharacterThroughTheHandler) {
    tk::LabeledEdit edit{"edit"};
    std::u16string seen;
    // The handler sees every original character. The result keeps only what comes back as non-zero
    // text: 'x' set to 0 and 'y' turned into backspace (8) are both dropped.
    edit.onKeyPress = [&seen](char16_t& k) {
        seen += k;
        if (k == u'x') k = 0;
        if (k == u'y') k = 8;  // a control character in place of text is no text
    };
    EXPECT_EQ(edit.filterText(u"4xy5"), u"45");
    EXPECT_EQ(seen, u"4xy5");
    EXPECT_EQ(edit.text(), "") << "inserting is the input method's business";
}

TEST(Utf, RoundTripsAndDropsWhatIsNoText) {
    EXPECT_EQ(tk::ToUtf8(tk::ToUtf16("ab жё \xF0\x9F\x98\x80")), "ab жё \xF0\x9F\x98\x80");
    EXPECT_EQ(tk::ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    // A byte that cannot start a sequence, and a sequence cut off at the end, are dropped, not
    // replaced.
    EXPECT_EQ(tk::ToUtf16("a\xFF" "b\xD0"), u"ab") << "a stray byte and a cut-off sequence";
    // A lone high surrogate has no character to encode, so it is dropped as well.
    EXPECT_EQ(tk::ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"), "ab");
}

struct ConvertCase {
    const char* text;
    std::optional<int> value;  // none: EConvertError
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StrToIntCases : public ::testing::TestWithParam<ConvertCase> {};

// With no expected value, the error must carry the input unchanged in failedText() and a message
// that quotes it in two single quotes on each side.
TEST_P(StrToIntCases, ConvertsOrRaises) {
    const ConvertCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(tk::StrToInt(c.text), *c.value);
        return;
    }
    try {
        tk::StrToInt(c.text);
        FAIL() << "no error for '" << c.text << "'";
    } catch (const tk::EConvertError& e) {
        EXPECT_EQ(e.failedText(), c.text);
        EXPECT_EQ(std::string(e.what()), std::string("''") + c.text + "'' is not a valid integer value.");
    }
}

// Leading spaces or tabs and a '+' or '-' sign are accepted, as are leading zeros. Trailing
// whitespace, other characters and hex notation raise the error. So does a value outside
// INT_MIN..INT_MAX, such as 2147483648.
INSTANTIATE_TEST_SUITE_P(Toolkit, StrToIntCases,
                         ::testing::Values(ConvertCase{"0", 0}, ConvertCase{"250", 250}, ConvertCase{"007", 7},
                                           ConvertCase{" 12", 12}, ConvertCase{"\t-5", -5}, ConvertCase{"+3", 3},
                                           ConvertCase{"2147483647", INT_MAX}, ConvertCase{"-2147483648", INT_MIN},
                                           ConvertCase{"2147483648", std::nullopt}, ConvertCase{"", std::nullopt},
                                           ConvertCase{" ", std::nullopt}, ConvertCase{"-", std::nullopt},
                                           ConvertCase{"12 ", std::nullopt}, ConvertCase{"1a", std::nullopt},
                                           ConvertCase{"0x10", std::nullopt},
                                           ConvertCase{"99999999999999999999", std::nullopt}));

// ---- Rules both views follow ----------------------------------------------------------------

TEST(ApplicationTitle, FileNameUpToTheFirstDotLowerCaseAfterTheFirst) {
    // The last path part after either '/' or '\\' is cut at its first dot. Its first character is
    // kept as it is and the rest is lower-cased, Cyrillic included: "PP_Conf.exe" becomes
    // "Pp_conf". A name that starts with a dot gives an empty title.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/pp_conf", "pp_conf"},
        {"PP_Conf.exe", "Pp_conf"},
        {"C:\\Tools\\PP_CONF.EXE", "Pp_conf"},
        {"Z:\\opt/tool\\My.App.bin", "My"},
        {"/opt/ПП_Конф.exe", "Пп_конф"},
        {"x", "x"},
        {"/tmp/.hidden", ""},
        {"", ""},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(tk::ApplicationTitle(path), title) << path;
}

// FitPixelSize(design, smallest, room, width) gives the largest size, from design down to
// smallest, whose width fits the room.
TEST(FitPixelSize, LargestSizeThatKeepsToTheRoomDownToTheSmallest) {
    // Ten pixels of width per pixel of size.
    const auto width = [](int px) { return 10 * px; };
    EXPECT_EQ(tk::FitPixelSize(32, 8, 400, width), 32) << "fits as designed";
    EXPECT_EQ(tk::FitPixelSize(32, 8, 320, width), 32) << "exactly the room";
    // 32 needs 320 > 319, while 31 needs 310, which fits.
    EXPECT_EQ(tk::FitPixelSize(32, 8, 319, width), 31);
    EXPECT_EQ(tk::FitPixelSize(32, 8, 200, width), 20);
    // Even 8 needs 80 > 10, but the size stops at the smallest allowed.
    EXPECT_EQ(tk::FitPixelSize(32, 8, 10, width), 8) << "never below the smallest";
}

}  // namespace
