// The widget layer's event rules, which the window logic relies on, and its number conversion.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Convert.h"

namespace {

// A few controls whose handlers write what ran into a log.
struct Rig {
    tk::LabeledEdit edit{"edit"};
    tk::ComboBox combo{"combo"};
    tk::RadioButton on{"on"}, off{"off"};
    tk::TrackBar track{"track"};
    tk::CheckBox check{"check"};
    // Each handler set in the constructor appends one entry here, so a test's expected log is the
    // exact list of handlers that ran, in order.
    std::vector<std::string> log;

    // The items, partners, range and position are set before any handler is attached, so building
    // the rig logs nothing.
    Rig() {
        combo.setItems({"x", "y", "z"});
        combo.setItemIndex(0);
        // Each radio button names the other as partner: checking one unchecks the other without
        // running the other's handler, as the RadioCheckRunsItsHandlerOnly row shows with on=0
        // off=1.
        on.setPartner(&off);
        off.setPartner(&on);
        // Position 15 is the range's minimum, so a request below it clamps to 15, which equals the
        // current position and so runs nothing.
        track.setRange(15, 135);
        track.setPosition(15);
        edit.onChange = [this] { log.push_back("edit:" + edit.text()); };
        combo.onChange = [this] { log.push_back("combo:" + std::to_string(combo.itemIndex())); };
        on.onClick = [this] { log.push_back("on"); };
        off.onClick = [this] { log.push_back("off"); };
        track.onChange = [this] { log.push_back("track:" + std::to_string(track.position())); };
        check.onClick = [this] { log.push_back(check.checked() ? "check:1" : "check:0"); };
    }

    // Every control's visible value in one string, compared whole against a row's expected state;
    // the combo shows index and text, so "-1:" when nothing is chosen and "-1:q" for typed text
    // naming no item.
    std::string state() const {
        return "edit=" + edit.text() + " combo=" + std::to_string(combo.itemIndex()) + ":" + combo.text() +
               " on=" + std::to_string(on.checked()) + " off=" + std::to_string(off.checked()) +
               " track=" + std::to_string(track.position()) + " check=" + std::to_string(check.checked());
    }
};

// One rule per row: setup may be null and runs before the log is cleared, so handlers it triggers
// or replaces do not count toward the expected log.
struct RuleCase {
    const char* name;
    std::function<void(Rig&)> setup;  // before the log starts
    std::function<void(Rig&)> act;
    std::vector<std::string> log;  // handlers run, in order; "error:<text>" for a conversion error
    const char* state;
};

// Digits pass the key handler, everything else is discarded.
void DigitsOnly(Rig& r) {
    // The character comes by reference; setting it to 0 discards it before the edit inserts
    // anything.
    r.edit.onKeyPress = [](char16_t& k) {
        if (k < u'0' || k > u'9') k = 0;
    };
}

// The rows hold these rules: only user actions or real value changes run a handler, while code
// that selects a combo item, repeats the current value or unchecks a radio button runs none; the
// track bar compares after clamping, so 500 becomes 135 and runs once; and a conversion error
// escapes every enclosing handler.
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
    {"KeyHandlerDiscards", DigitsOnly, [](Rig& r) { EXPECT_FALSE(r.edit.typeChar(u'a')); }, {},
     "edit= combo=0:x on=0 off=0 track=15 check=0"},
    {"KeyHandlerPassesAndEditInserts", DigitsOnly,
     [](Rig& r) {
         EXPECT_TRUE(r.edit.typeChar(u'4'));
         // filterKey only passes the character through the key handler and returns the result
         // without inserting it, so the text stays "4" and no change is logged.
         EXPECT_EQ(r.edit.filterKey(u'x'), 0);
         EXPECT_EQ(r.edit.filterKey(u'7'), u'7');
     },
     {"edit:4"}, "edit=4 combo=0:x on=0 off=0 track=15 check=0"},
    {"NestedHandlerRunsInsideTheOuterOne",
     [](Rig& r) {
         // The inner setPosition runs the track's handler synchronously, so its entry lands
         // between the outer handler's two entries.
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
         r.edit.onChange = [&r] {
             r.log.push_back("edit:" + r.edit.text());
             tk::StrToInt(r.edit.text());
             r.log.push_back("edit:end");
         };
         // The error thrown in the edit's handler unwinds through setText and this handler, so
         // neither "edit:end" nor "check:end" is logged, yet the text "12a" and the checked state
         // set before the throw remain.
         r.check.onClick = [&r] {
             r.log.push_back("check");
             r.edit.setText("12a");
             r.log.push_back("check:end");
         };
     },
     [](Rig& r) { r.check.setChecked(true); }, {"check", "edit:12a", "error:''12a'' is not a valid integer value."},
     "edit=12a combo=0:x on=0 off=0 track=15 check=1"},
};

// gtest prints a parameter through this overload, so failures name the row instead of dumping its
// bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class EventRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EventRules, RunTheHandlersTheLogicExpects) {
    const RuleCase& c = GetParam();
    Rig r;
    if (c.setup) c.setup(r);
    // Clearing here drops whatever the setup's own calls logged, leaving only what act caused.
    r.log.clear();
    // A conversion error becomes one "error:" entry, which lets rows expect the exact point at
    // which handlers stopped.
    try {
        c.act(r);
    } catch (const tk::EConvertError& e) {
        r.log.push_back(std::string("error:") + e.what());
    }
    EXPECT_EQ(r.log, c.log);
    EXPECT_EQ(r.state(), c.state);
}

// Each instance is named after its row, so a failing rule shows by name in the test list.
INSTANTIATE_TEST_SUITE_P(Toolkit, EventRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToolkitNotices, EveryModelChangeReachesTheView) {
    // The view mirrors the model through these notices alone.
    tk::Memo memo{"memo"};
    tk::Timer timer{"timer"};
    tk::LabeledEdit edit{"edit"};
    int notices = 0;
    // A single counting callback on all three controls tallies every property-change notice,
    // whichever control sends it.
    for (tk::Control* c : std::initializer_list<tk::Control*>{&memo, &timer, &edit})
        c->onPropertyChanged = [&notices](tk::Control&) { ++notices; };
    memo.append("a");
    memo.clear();
    timer.setEnabled(true);
    edit.setText("1");
    edit.setVisible(false);
    // Five model changes (append, clear, enable, new text, hide) give exactly five notices.
    EXPECT_EQ(notices, 5);
    memo.userSetLines({"typed"});  // the user's own edit is already on screen
    // The text is already "1", so nothing changes and no notice is sent.
    edit.setText("1");
    EXPECT_EQ(notices, 5);
    EXPECT_EQ(memo.lines(), std::vector<std::string>{"typed"});
}

struct ConvertCase {
    const char* text;
    // An empty optional marks a text that must raise EConvertError rather than convert.
    std::optional<int> value;  // none: EConvertError
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StrToIntCases : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(StrToIntCases, ConvertsOrRaises) {
    const ConvertCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(tk::StrToInt(c.text), *c.value);
        return;
    }
    // On the failing path both the offending text and the message are checked; the message wraps
    // the text in doubled single quotes, so "1a" gives ''1a'' is not a valid integer value.
    try {
        tk::StrToInt(c.text);
        // Reached only if StrToInt returned without throwing.
        FAIL() << "no error for '" << c.text << "'";
    } catch (const tk::EConvertError& e) {
        EXPECT_EQ(e.failedText(), c.text);
        EXPECT_EQ(std::string(e.what()), std::string("''") + c.text + "'' is not a valid integer value.");
    }
}

// Leading blanks, a sign and leading zeros are accepted ("\t-5" is -5, "007" is 7), while trailing
// blanks, a lone sign, an empty or blank text, a hex prefix and values past the int range such as
// 2147483648 all raise.
INSTANTIATE_TEST_SUITE_P(Toolkit, StrToIntCases,
                         ::testing::Values(ConvertCase{"0", 0}, ConvertCase{"250", 250}, ConvertCase{"007", 7},
                                           ConvertCase{" 12", 12}, ConvertCase{"\t-5", -5}, ConvertCase{"+3", 3},
                                           ConvertCase{"2147483647", INT_MAX}, ConvertCase{"-2147483648", INT_MIN},
                                           ConvertCase{"2147483648", std::nullopt}, ConvertCase{"", std::nullopt},
                                           ConvertCase{" ", std::nullopt}, ConvertCase{"-", std::nullopt},
                                           ConvertCase{"12 ", std::nullopt}, ConvertCase{"1a", std::nullopt},
                                           ConvertCase{"0x10", std::nullopt},
                                           ConvertCase{"99999999999999999999", std::nullopt}));

}  // namespace
