/*
 * Builds the main window as a table of rows, one per control, and answers the view's layout,
 * accessibility and focus questions from it. Rows() fills the table, taking each caption from the
 * text catalogue in the language that is current at the moment it runs. WindowDescription() keeps
 * one such table per language and hands out references into it. Every function after it walks the
 * table of the language current when it is called, so each answers in that language.
 * CaptionBounds() places a labelled edit's caption, and NextOnTheLine() also uses it to treat that
 * caption as a control of its own. TabOrderWithin() sorts one container's rows, and TabChain()
 * joins those sorted lists into the focus order for the whole window.
 */
#include "WindowDescription.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <utility>

#include "links/Interfaces.h"
#include "protocol/Records.h"
#include "texts/Texts.h"

namespace ui {

using texts::Msg;
using tk::FontSize;
using tk::Kind;

namespace {
// The interface box lists the interfaces and the speed boxes the known speeds, each from its
// one table.
std::vector<std::string> InterfaceItems() {
    // Names are pushed in table order, so item i of the interface box stands for
    // links::Interfaces[i]; an index kept in Config.ini therefore only means the same interface
    // while that table keeps its order.
    std::vector<std::string> items;
    for (const links::Interface& i : links::Interfaces) items.emplace_back(i.name);
    return items;
}

// The catalogue's texts live as long as the program, so the rows may point into them.
const char* T(Msg m) { return texts::Text(m).c_str(); }

// Both speed boxes are filled from this, so their item indices (2 for cbBaudRateConnect, 0 for
// cbBaudRateSetup in the rows below) are positions in proto::KnownSpeeds, shown as plain decimal
// text.
std::vector<std::string> SpeedItems() {
    std::vector<std::string> items;
    for (int32_t speed : proto::KnownSpeeds) items.push_back(std::to_string(speed));
    return items;
}

// Runs once per language, from WindowDescription. Row order matters beyond layout: rows with equal
// tab positions or none keep this order in TabOrderWithin, and NamedBy, AccessibleName and
// NeverSeen stop at the first row with a given name.
std::vector<ControlDescription> Rows() {
    return {
        // Beneath the page control: never seen, kept because the window always had them.
        {.kind = Kind::Label, .name = "Label8", .parent = "Form1", .text = T(Msg::LabelSerialNumber), .bounds = {16, 75, 84, 13}, .neverSeen = true},
        {.kind = Kind::Label, .name = "Label9", .parent = "Form1", .text = "00000", .bounds = {16, 85, 85, 39}, .font = FontSize::Large, .neverSeen = true},
        {.kind = Kind::Label, .name = "Label10", .parent = "Form1", .text = T(Msg::LabelRs485Address), .bounds = {16, 19, 65, 13}, .neverSeen = true},
        {.kind = Kind::Label, .name = "Label11", .parent = "Form1", .text = "00000", .bounds = {16, 30, 85, 39}, .font = FontSize::Large, .neverSeen = true},

        {.kind = Kind::PageControl, .name = "pcPass", .parent = "Form1", .text = "", .bounds = {0, 0, 694, 366}, .tabOrder = 1,
         .items = {"tabPass", "tabPassCfg", "tabAccept"}, .itemIndex = 0},
        {.kind = Kind::Memo, .name = "memoInfo", .parent = "Form1", .text = "", .bounds = {0, 366, 694, 89}, .tabOrder = 0,
         .scrollBars = ScrollBars::Vertical, .log = true},
        {.kind = Kind::Timer, .name = "Timer1", .parent = "Form1", .text = "", .bounds = {}, .visible = false},

        {.kind = Kind::TabSheet, .name = "tabPass", .parent = "pcPass", .text = T(Msg::TabStatus), .bounds = {}},
        {.kind = Kind::TabSheet, .name = "tabPassCfg", .parent = "pcPass", .text = T(Msg::TabSettings), .bounds = {}},
        {.kind = Kind::TabSheet, .name = "tabAccept", .parent = "pcPass", .text = T(Msg::TabAcceptance), .bounds = {}},

        // The status tab
        {.kind = Kind::GroupBox, .name = "gbPassInf", .parent = "tabPass", .text = T(Msg::GroupPassengers), .bounds = {12, 14, 169, 150}, .tabOrder = 0},
        {.kind = Kind::GroupBox, .name = "gbInteface", .parent = "tabPass", .text = T(Msg::GroupInterface), .bounds = {230, 14, 211, 150}, .tabOrder = 4},
        {.kind = Kind::GroupBox, .name = "gbFW", .parent = "tabPass", .text = T(Msg::GroupFirmware), .bounds = {496, 14, 177, 150}, .tabOrder = 1},
        {.kind = Kind::GroupBox, .name = "gbError", .parent = "tabPass", .text = T(Msg::GroupFaults), .bounds = {12, 178, 313, 145}, .tabOrder = 3},
        {.kind = Kind::GroupBox, .name = "gmServisInf", .parent = "tabPass", .text = T(Msg::GroupService), .bounds = {496, 178, 177, 145}, .tabOrder = 2},
        {.kind = Kind::Label, .name = "Label1", .parent = "tabPass", .text = "Label1", .bounds = {368, 277, 31, 13}, .visible = false},
        {.kind = Kind::Label, .name = "Label6", .parent = "tabPass", .text = "Label6", .bounds = {368, 296, 31, 13}, .visible = false},

        {.kind = Kind::Label, .name = "lbInText", .parent = "gbPassInf", .text = T(Msg::LabelEntering), .bounds = {16, 20, 52, 13}},
        {.kind = Kind::Label, .name = "lbIn", .parent = "gbPassInf", .text = "0", .bounds = {16, 30, 17, 39}, .font = FontSize::Large,
         .shrinkToWidth = 84},  // up to the leaving total
        {.kind = Kind::Label, .name = "lbOutText", .parent = "gbPassInf", .text = T(Msg::LabelLeaving), .bounds = {104, 19, 60, 13}},
        {.kind = Kind::Label, .name = "lbOut", .parent = "gbPassInf", .text = "0", .bounds = {104, 30, 17, 39}, .font = FontSize::Large,
         .shrinkToWidth = 61},  // up to the group's frame
        {.kind = Kind::Label, .name = "lbDoorText", .parent = "gbPassInf", .text = T(Msg::LabelDoor), .bounds = {16, 72, 36, 13}},
        {.kind = Kind::Label, .name = "lbDoor", .parent = "gbPassInf", .text = "N/A", .bounds = {16, 83, 39, 29}, .font = FontSize::Medium},
        {.kind = Kind::Label, .name = "lbBeClosed", .parent = "gbPassInf", .text = "N/A", .bounds = {16, 115, 39, 29}, .font = FontSize::Medium},

        {.kind = Kind::Label, .name = "lbInterfaceText", .parent = "gbInteface", .text = T(Msg::LabelInterface), .bounds = {16, 19, 56, 13}},
        // Wide enough for "RS485(COM)" beside the arrow, up to a gap before the speed box.
        {.kind = Kind::ComboBox, .name = "cbInterface", .parent = "gbInteface", .text = "RS485", .bounds = {16, 38, 93, 21}, .tabOrder = 0,
         .items = InterfaceItems(), .itemIndex = -1},
        {.kind = Kind::Label, .name = "lbBaudRateText", .parent = "gbInteface", .text = T(Msg::LabelSpeed), .bounds = {120, 19, 48, 13}},
        {.kind = Kind::ComboBox, .name = "cbBaudRateConnect", .parent = "gbInteface", .text = "115200", .bounds = {117, 38, 76, 21}, .tabOrder = 3,
         .items = SpeedItems(), .itemIndex = 2},
        {.kind = Kind::Label, .name = "lbComPort", .parent = "gbInteface", .text = T(Msg::LabelPort), .bounds = {16, 61, 25, 13}},
        {.kind = Kind::ComboBox, .name = "cbComPort", .parent = "gbInteface", .text = "cbComPort", .bounds = {16, 80, 73, 21}, .tabOrder = 4},
        {.kind = Kind::LabeledEdit, .name = "leAdrConnRS", .parent = "gbInteface", .text = proto::DefaultAddressText.c_str(), .bounds = {120, 80, 73, 21}, .tabOrder = 2,
         .caption = T(Msg::LabelCounterAddress), .captionWidth = 77},
        {.kind = Kind::Button, .name = "btConnect", .parent = "gbInteface", .text = T(Msg::ButtonConnectDesigned), .bounds = {16, 117, 89, 25}, .tabOrder = 1},

        {.kind = Kind::Label, .name = "Label7", .parent = "gbFW", .text = T(Msg::LabelFirmwareVersion), .bounds = {16, 19, 88, 13}},
        {.kind = Kind::Label, .name = "lbFW", .parent = "gbFW", .text = "TRQS-0.00", .bounds = {16, 38, 149, 39}, .font = FontSize::Large,
         .shrinkToWidth = 157},  // up to the group's frame
        {.kind = Kind::Label, .name = "lbTextSN", .parent = "gbFW", .text = T(Msg::LabelSerialNumber), .bounds = {16, 83, 84, 13}},
        {.kind = Kind::Label, .name = "lbSN", .parent = "gbFW", .text = "00000", .bounds = {16, 92, 85, 39}, .font = FontSize::Large},

        {.kind = Kind::Label, .name = "lbAdrText", .parent = "gmServisInf", .text = T(Msg::LabelRs485Address), .bounds = {16, 19, 65, 13}},
        {.kind = Kind::Label, .name = "lbAdr", .parent = "gmServisInf", .text = "00000", .bounds = {16, 30, 85, 39}, .font = FontSize::Large},
        {.kind = Kind::Label, .name = "lbVoltText", .parent = "gmServisInf", .text = T(Msg::LabelSupplyVoltage), .bounds = {16, 75, 108, 13}},
        {.kind = Kind::Label, .name = "lbVolt", .parent = "gmServisInf", .text = "0,0", .bounds = {16, 86, 44, 39}, .font = FontSize::Large},

        {.kind = Kind::Memo, .name = "memoError", .parent = "gbError", .text = "", .bounds = {12, 24, 268, 105}, .tabOrder = 0},

        // The settings tab
        {.kind = Kind::GroupBox, .name = "gbAdr", .parent = "tabPassCfg", .text = "RS485", .bounds = {12, 14, 169, 121}, .tabOrder = 5},
        {.kind = Kind::GroupBox, .name = "gbSpeed", .parent = "tabPassCfg", .text = T(Msg::GroupDistance), .bounds = {12, 150, 169, 129}, .tabOrder = 0},
        {.kind = Kind::GroupBox, .name = "gbMode", .parent = "tabPassCfg", .text = T(Msg::GroupCountMode), .bounds = {488, 14, 185, 121}, .tabOrder = 1},
        {.kind = Kind::GroupBox, .name = "gbOtherCfg", .parent = "tabPassCfg", .text = T(Msg::GroupMoreSettings), .bounds = {488, 150, 185, 129}, .tabOrder = 2},
        {.kind = Kind::Button, .name = "btDefault", .parent = "tabPassCfg", .text = T(Msg::ButtonDefaults), .bounds = {12, 299, 193, 25}, .tabOrder = 3},
        {.kind = Kind::Button, .name = "btSave", .parent = "tabPassCfg", .text = T(Msg::ButtonSave), .bounds = {488, 299, 185, 25}, .tabOrder = 4},
        {.kind = Kind::Label, .name = "Label2", .parent = "tabPassCfg", .text = "Label2", .bounds = {368, 299, 31, 13}, .visible = false},

        {.kind = Kind::LabeledEdit, .name = "leAdrChange", .parent = "gbAdr", .text = "", .bounds = {16, 36, 121, 21}, .tabOrder = 0,
         .caption = T(Msg::LabelAddress), .captionWidth = 31},
        {.kind = Kind::Label, .name = "Label12", .parent = "gbAdr", .text = T(Msg::LabelSpeed), .bounds = {16, 63, 48, 13}},
        {.kind = Kind::ComboBox, .name = "cbBaudRateSetup", .parent = "gbAdr", .text = "19200", .bounds = {16, 82, 121, 21}, .tabOrder = 1,
         .items = SpeedItems(), .itemIndex = 0},

        {.kind = Kind::TrackBar, .name = "tbSpeed", .parent = "gbSpeed", .text = "", .bounds = {16, 32, 137, 33}, .tabOrder = 0,
         .min = proto::MinDistance, .max = proto::MaxDistance, .frequency = 10, .position = proto::MinDistance},
        {.kind = Kind::Label, .name = "lbDist", .parent = "gbSpeed", .text = "lbDist", .bounds = {24, 79, 26, 13}},

        {.kind = Kind::CheckBox, .name = "cbChangeInEx", .parent = "gbMode", .text = T(Msg::CheckSwapInOut), .bounds = {16, 24, 158, 17}, .tabOrder = 0},
        {.kind = Kind::CheckBox, .name = "cbDoorFiltr", .parent = "gbMode", .text = T(Msg::CheckIgnoreDoorMotion), .bounds = {16, 47, 153, 17}, .tabOrder = 1},
        {.kind = Kind::CheckBox, .name = "cbInpExit", .parent = "gbMode", .text = T(Msg::CheckSeparateInOut), .bounds = {16, 70, 145, 17}, .tabOrder = 2},

        {.kind = Kind::CheckBox, .name = "cbInd", .parent = "gbOtherCfg", .text = T(Msg::CheckIndication), .bounds = {16, 24, 137, 17}, .tabOrder = 0},
        {.kind = Kind::Label, .name = "Label5", .parent = "gbOtherCfg", .text = T(Msg::LabelCountWhen), .bounds = {16, 47, 111, 13}},
        {.kind = Kind::RadioButton, .name = "rbSwitchOn", .parent = "gbOtherCfg", .text = T(Msg::RadioSwitchClosed), .bounds = {40, 66, 113, 17}, .tabOrder = 1},
        {.kind = Kind::RadioButton, .name = "rbSwitchOff", .parent = "gbOtherCfg", .text = T(Msg::RadioSwitchOpen), .bounds = {40, 89, 129, 17}, .tabOrder = 2},
        // The acceptance tab: what is tested, the walk's prompt, the figures and the verdict.
        {.kind = Kind::GroupBox, .name = "gbAccTest", .parent = "tabAccept", .text = T(Msg::GroupAccTest), .bounds = {12, 14, 260, 150}, .tabOrder = 0},
        {.kind = Kind::GroupBox, .name = "gbAccWalk", .parent = "tabAccept", .text = T(Msg::GroupAccWalk), .bounds = {284, 14, 389, 150}, .tabOrder = 1},
        {.kind = Kind::GroupBox, .name = "gbAccFigures", .parent = "tabAccept", .text = T(Msg::GroupAccFigures), .bounds = {12, 178, 420, 145}},
        {.kind = Kind::GroupBox, .name = "gbAccVerdict", .parent = "tabAccept", .text = T(Msg::GroupAccVerdict), .bounds = {448, 178, 225, 145}, .tabOrder = 2},

        {.kind = Kind::LabeledEdit, .name = "leAccVehicle", .parent = "gbAccTest", .text = "", .bounds = {16, 36, 228, 21}, .tabOrder = 0,
         .caption = T(Msg::LabelAccVehicle), .captionWidth = 120},
        {.kind = Kind::LabeledEdit, .name = "leAccDoor", .parent = "gbAccTest", .text = "1", .bounds = {16, 80, 57, 21}, .tabOrder = 1,
         .caption = T(Msg::LabelAccDoor), .captionWidth = 31},
        {.kind = Kind::LabeledEdit, .name = "leAccPasses", .parent = "gbAccTest", .text = "20", .bounds = {88, 80, 57, 21}, .tabOrder = 2,
         .caption = T(Msg::LabelAccPasses), .captionWidth = 145},
        {.kind = Kind::Button, .name = "btAccStart", .parent = "gbAccTest", .text = T(Msg::ButtonAccStart), .bounds = {16, 113, 110, 25}, .tabOrder = 3},
        {.kind = Kind::Button, .name = "btAccRide", .parent = "gbAccTest", .text = T(Msg::ButtonAccRide), .bounds = {134, 113, 110, 25}, .tabOrder = 4},

        // The prompt in large type; a long one (a thousand passes, the Russian words) takes a
        // smaller font on the same line rather than running past the frame.
        {.kind = Kind::Label, .name = "lbAccPrompt", .parent = "gbAccWalk", .text = T(Msg::PromptAccIdle), .bounds = {16, 34, 283, 39}, .font = FontSize::Large,
         .shrinkToWidth = 357},
        {.kind = Kind::Button, .name = "btAccNext", .parent = "gbAccWalk", .text = T(Msg::ButtonAccNext), .bounds = {16, 113, 105, 25}, .tabOrder = 0},
        {.kind = Kind::Button, .name = "btAccTallyIn", .parent = "gbAccWalk", .text = T(Msg::ButtonAccTallyIn), .bounds = {136, 113, 73, 25}, .tabOrder = 1},
        {.kind = Kind::Button, .name = "btAccTallyOut", .parent = "gbAccWalk", .text = T(Msg::ButtonAccTallyOut), .bounds = {216, 113, 73, 25}, .tabOrder = 2},
        {.kind = Kind::Button, .name = "btAccUndo", .parent = "gbAccWalk", .text = T(Msg::ButtonAccUndo), .bounds = {296, 113, 77, 25}, .tabOrder = 3},

        {.kind = Kind::Label, .name = "lbAccInHead", .parent = "gbAccFigures", .text = T(Msg::LabelAccIn), .bounds = {210, 20, 22, 13}},
        {.kind = Kind::Label, .name = "lbAccOutHead", .parent = "gbAccFigures", .text = T(Msg::LabelAccOut), .bounds = {310, 20, 32, 13}},
        {.kind = Kind::Label, .name = "lbAccAskedText", .parent = "gbAccFigures", .text = T(Msg::LabelAccAsked), .bounds = {16, 38, 36, 13}},
        {.kind = Kind::Label, .name = "lbAccAskedIn", .parent = "gbAccFigures", .text = "-", .bounds = {210, 38, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccAskedOut", .parent = "gbAccFigures", .text = "-", .bounds = {310, 38, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccCountedText", .parent = "gbAccFigures", .text = T(Msg::LabelAccCounted), .bounds = {16, 54, 54, 13}},
        {.kind = Kind::Label, .name = "lbAccCountedIn", .parent = "gbAccFigures", .text = "-", .bounds = {210, 54, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccCountedOut", .parent = "gbAccFigures", .text = "-", .bounds = {310, 54, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccWrongText", .parent = "gbAccFigures", .text = T(Msg::LabelAccWrongWay), .bounds = {16, 70, 104, 13}},
        {.kind = Kind::Label, .name = "lbAccWrongIn", .parent = "gbAccFigures", .text = "-", .bounds = {210, 70, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccWrongOut", .parent = "gbAccFigures", .text = "-", .bounds = {310, 70, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccErrorText", .parent = "gbAccFigures", .text = T(Msg::LabelAccError), .bounds = {16, 86, 40, 13}},
        {.kind = Kind::Label, .name = "lbAccErrorIn", .parent = "gbAccFigures", .text = "-", .bounds = {210, 86, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccErrorOut", .parent = "gbAccFigures", .text = "-", .bounds = {310, 86, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccUnbalancedText", .parent = "gbAccFigures", .text = T(Msg::LabelAccUnbalanced), .bounds = {16, 102, 97, 13}},
        {.kind = Kind::Label, .name = "lbAccUnbalanced", .parent = "gbAccFigures", .text = "-", .bounds = {210, 102, 6, 13}},
        {.kind = Kind::Label, .name = "lbAccBoundText", .parent = "gbAccFigures", .text = T(Msg::LabelAccBound), .bounds = {16, 118, 124, 13}},
        {.kind = Kind::Label, .name = "lbAccBound", .parent = "gbAccFigures", .text = "-", .bounds = {210, 118, 6, 13}},

        {.kind = Kind::Label, .name = "lbAccVerdict", .parent = "gbAccVerdict", .text = "-", .bounds = {16, 22, 8, 29}, .font = FontSize::Medium,
         .shrinkToWidth = 193},
        // Every reason on one line, in a smaller font when there are many.
        {.kind = Kind::Label, .name = "lbAccReason", .parent = "gbAccVerdict", .text = "-", .bounds = {16, 60, 6, 13}, .shrinkToWidth = 193},
        {.kind = Kind::Button, .name = "btAccSave", .parent = "gbAccVerdict", .text = T(Msg::ButtonAccSave), .bounds = {16, 110, 193, 25}, .tabOrder = 0},
    };
}
}  // namespace

// The table is keyed by the language's name and built only when that key is missing. std::map
// never moves its nodes when another is added, so a reference returned for one language stays
// valid after a later language adds its own table.
const std::vector<ControlDescription>& WindowDescription() {
    // One table per language, made when first asked for: callers keep references into it.
    static std::map<std::string, std::vector<ControlDescription>> tables;
    auto it = tables.find(texts::CurrentLanguage());
    if (it == tables.end()) it = tables.emplace(texts::CurrentLanguage(), Rows()).first;
    return it->second;
}

// The caption sits above the edit with a 3-pixel gap. For leAdrConnRS at {120, 80}, it is {120, 80
// - 13 - 3 = 64, 77, 13}, so its bottom edge is at 77, three pixels above the edit.
tk::Bounds CaptionBounds(const ControlDescription& edit) {
    return {edit.bounds.left, edit.bounds.top - kLabelHeight - 3, edit.captionWidth, kLabelHeight};
}

// Collects the smallest left edge among same-parent, visible, non-timer rows that start strictly
// to the right of `at` and overlap it vertically. The overlap test uses open intervals, so rows
// that only touch `at` above or below are not counted.
int NextOnTheLine(const ControlDescription& self, const tk::Bounds& at) {
    const auto onTheLine = [&](const tk::Bounds& b) {
        return b.left > at.left && b.top < at.top + at.height && at.top < b.top + b.height;
    };
    // Stays -1 until the first candidate; take() then keeps the smaller of it and each later left
    // edge.
    int next = -1;
    const auto take = [&](int left) { next = next < 0 ? left : std::min(next, left); };
    for (const ControlDescription& d : WindowDescription()) {
        // The parent is compared by content, since rows hold plain C strings; self is skipped by
        // address, so only the row passed in is excluded.
        if (&d == &self || std::string(d.parent) != self.parent || d.kind == tk::Kind::Timer || !d.visible) continue;
        if (onTheLine(d.bounds)) take(d.bounds.left);
        // Example: for lbComPort at {16, 61, 25, 13}, the edit leAdrConnRS at top 80 is below the
        // line, but its caption {120, 64, 77, 13} overlaps it, so the result is 120. For lbInText
        // at {16, 20, 52, 13}, lbOutText at left 104 gives 104.
        if (d.kind == tk::Kind::LabeledEdit && onTheLine(CaptionBounds(d))) take(CaptionBounds(d).left);
    }
    return next;
}

// A fixed look-up of six pairs, compared by content. The pointer returned is a string literal and
// lives as long as the program; any name not listed gives nullptr.
const char* NamedBy(const std::string& name) {
    static const std::pair<const char*, const char*> kNamers[] = {
        {"cbInterface", "lbInterfaceText"}, {"cbBaudRateConnect", "lbBaudRateText"}, {"cbComPort", "lbComPort"},
        {"cbBaudRateSetup", "Label12"},     {"tbSpeed", "gbSpeed"},                  {"memoError", "gbError"},
    };
    for (const auto& [control, namer] : kNamers)
        if (name == control) return namer;
    return nullptr;
}

// Checked in this order: the log's own name first, then a labelled edit's caption, then the text
// of the first row named by NamedBy. For example, memoError takes gbError's group title and
// tbSpeed takes gbSpeed's. A namer that has no row here falls through to an empty name.
std::string AccessibleName(const ControlDescription& d) {
    if (d.log) return T(Msg::LogAccessibleName);
    if (d.kind == tk::Kind::LabeledEdit) return d.caption;
    if (const char* namer = NamedBy(d.name))
        for (const ControlDescription& row : WindowDescription())
            if (std::string(row.name) == namer) return row.text;
    return {};
}

// The first row with that name decides. Only the four rows Label8 to Label11 set neverSeen, and a
// name with no row gives false.
bool NeverSeen(const std::string& name) {
    for (const ControlDescription& d : WindowDescription())
        if (name == d.name) return d.neverSeen;
    return false;
}

// Collects every row whose parent equals `parent`, in table order, then sorts them by tab
// position.
std::vector<const ControlDescription*> TabOrderWithin(const std::string& parent) {
    std::vector<const ControlDescription*> rows;
    for (const ControlDescription& d : WindowDescription())
        if (parent == d.parent) rows.push_back(&d);
    // A stable sort with -1 mapped to the largest int puts every row that is not a tab stop after
    // all tab stops, in table order. Example for gbInteface: cbInterface, btConnect, leAdrConnRS,
    // cbBaudRateConnect, cbComPort, then its three labels.
    std::stable_sort(rows.begin(), rows.end(), [](const ControlDescription* a, const ControlDescription* b) {
        const int ta = a->tabOrder < 0 ? std::numeric_limits<int>::max() : a->tabOrder;
        const int tb = b->tabOrder < 0 ? std::numeric_limits<int>::max() : b->tabOrder;
        return ta < tb;
    });
    return rows;
}

// std::function lets the lambda call itself for nested containers.
std::vector<std::string> TabChain() {
    std::vector<std::string> chain;
    std::function<void(const std::string&)> walk = [&](const std::string& parent) {
        for (const ControlDescription* d : TabOrderWithin(parent)) {
            // A row that is not a tab stop is skipped together with everything inside it, so a
            // group box or page control without a tab position contributes nothing.
            if (d->tabOrder < 0) continue;
            // A group box is not a focus stop itself; its own tab stops are spliced in at the
            // group's position.
            if (d->kind == tk::Kind::GroupBox) {
                walk(d->name);
                continue;
            }
            // A page control is a stop of its own, and each tab sheet listed in its items is then
            // walked right after it, in that order. The sheets have no tab position, so they are
            // reached only this way.
            chain.emplace_back(d->name);
            if (d->kind == tk::Kind::PageControl)
                for (const std::string& page : d->items) walk(page);
        }
    };
    // From Form1 the chain begins memoInfo (0) and pcPass (1), then tabPass. On tabPass, the
    // groups gbPassInf, gbFW and gmServisInf hold no tab stops and add nothing; gbError (3) adds
    // memoError, and gbInteface (4) adds its five controls.
    walk("Form1");
    return chain;
}

}  // namespace ui
