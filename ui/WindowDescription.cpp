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
    std::vector<std::string> items;
    for (const links::Interface& i : links::Interfaces) items.emplace_back(i.name);
    return items;
}

// The catalogue's texts live as long as the program, so the rows may point into them.
const char* T(Msg m) { return texts::Text(m).c_str(); }

std::vector<std::string> SpeedItems() {
    std::vector<std::string> items;
    for (int32_t speed : proto::KnownSpeeds) items.push_back(std::to_string(speed));
    return items;
}

std::vector<ControlDescription> Rows() {
    return {
        // Beneath the page control: never seen, kept because the window always had them.
        {.kind = Kind::Label, .name = "Label8", .parent = "Form1", .text = T(Msg::LabelSerialNumber), .bounds = {16, 75, 84, 13}, .neverSeen = true},
        {.kind = Kind::Label, .name = "Label9", .parent = "Form1", .text = "00000", .bounds = {16, 85, 85, 39}, .font = FontSize::Large, .neverSeen = true},
        {.kind = Kind::Label, .name = "Label10", .parent = "Form1", .text = T(Msg::LabelRs485Address), .bounds = {16, 19, 65, 13}, .neverSeen = true},
        {.kind = Kind::Label, .name = "Label11", .parent = "Form1", .text = "00000", .bounds = {16, 30, 85, 39}, .font = FontSize::Large, .neverSeen = true},

        {.kind = Kind::PageControl, .name = "pcPass", .parent = "Form1", .text = "", .bounds = {0, 0, 694, 366}, .tabOrder = 1,
         .items = {"tabPass", "tabPassCfg"}, .itemIndex = 0},
        {.kind = Kind::Memo, .name = "memoInfo", .parent = "Form1", .text = "", .bounds = {0, 366, 694, 89}, .tabOrder = 0,
         .scrollBars = ScrollBars::Vertical, .log = true},
        {.kind = Kind::Timer, .name = "Timer1", .parent = "Form1", .text = "", .bounds = {}, .visible = false},

        {.kind = Kind::TabSheet, .name = "tabPass", .parent = "pcPass", .text = T(Msg::TabStatus), .bounds = {}},
        {.kind = Kind::TabSheet, .name = "tabPassCfg", .parent = "pcPass", .text = T(Msg::TabSettings), .bounds = {}},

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
    };
}
}  // namespace

const std::vector<ControlDescription>& WindowDescription() {
    // One table per language, made when first asked for: callers keep references into it.
    static std::map<std::string, std::vector<ControlDescription>> tables;
    auto it = tables.find(texts::CurrentLanguage());
    if (it == tables.end()) it = tables.emplace(texts::CurrentLanguage(), Rows()).first;
    return it->second;
}

tk::Bounds CaptionBounds(const ControlDescription& edit) {
    return {edit.bounds.left, edit.bounds.top - kLabelHeight - 3, edit.captionWidth, kLabelHeight};
}

int NextOnTheLine(const ControlDescription& self, const tk::Bounds& at) {
    const auto onTheLine = [&](const tk::Bounds& b) {
        return b.left > at.left && b.top < at.top + at.height && at.top < b.top + b.height;
    };
    int next = -1;
    const auto take = [&](int left) { next = next < 0 ? left : std::min(next, left); };
    for (const ControlDescription& d : WindowDescription()) {
        if (&d == &self || std::string(d.parent) != self.parent || d.kind == tk::Kind::Timer || !d.visible) continue;
        if (onTheLine(d.bounds)) take(d.bounds.left);
        if (d.kind == tk::Kind::LabeledEdit && onTheLine(CaptionBounds(d))) take(CaptionBounds(d).left);
    }
    return next;
}

const char* NamedBy(const std::string& name) {
    static const std::pair<const char*, const char*> kNamers[] = {
        {"cbInterface", "lbInterfaceText"}, {"cbBaudRateConnect", "lbBaudRateText"}, {"cbComPort", "lbComPort"},
        {"cbBaudRateSetup", "Label12"},     {"tbSpeed", "gbSpeed"},                  {"memoError", "gbError"},
    };
    for (const auto& [control, namer] : kNamers)
        if (name == control) return namer;
    return nullptr;
}

std::string AccessibleName(const ControlDescription& d) {
    if (d.log) return T(Msg::LogAccessibleName);
    if (d.kind == tk::Kind::LabeledEdit) return d.caption;
    if (const char* namer = NamedBy(d.name))
        for (const ControlDescription& row : WindowDescription())
            if (std::string(row.name) == namer) return row.text;
    return {};
}

bool NeverSeen(const std::string& name) {
    for (const ControlDescription& d : WindowDescription())
        if (name == d.name) return d.neverSeen;
    return false;
}

std::vector<const ControlDescription*> TabOrderWithin(const std::string& parent) {
    std::vector<const ControlDescription*> rows;
    for (const ControlDescription& d : WindowDescription())
        if (parent == d.parent) rows.push_back(&d);
    std::stable_sort(rows.begin(), rows.end(), [](const ControlDescription* a, const ControlDescription* b) {
        const int ta = a->tabOrder < 0 ? std::numeric_limits<int>::max() : a->tabOrder;
        const int tb = b->tabOrder < 0 ? std::numeric_limits<int>::max() : b->tabOrder;
        return ta < tb;
    });
    return rows;
}

std::vector<std::string> TabChain() {
    std::vector<std::string> chain;
    std::function<void(const std::string&)> walk = [&](const std::string& parent) {
        for (const ControlDescription* d : TabOrderWithin(parent)) {
            if (d->tabOrder < 0) continue;
            if (d->kind == tk::Kind::GroupBox) {
                walk(d->name);
                continue;
            }
            chain.emplace_back(d->name);
            if (d->kind == tk::Kind::PageControl)
                for (const std::string& page : d->items) walk(page);
        }
    };
    walk("Form1");
    return chain;
}

}  // namespace ui
