// The window as data: one row per control, read by the form model and by the Qt view alike.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"

namespace ui {

enum class ScrollBars { None, Vertical };  // a memo's scroll bars

struct ControlDescription {
    tk::Kind kind;
    const char* name;
    const char* parent;  // "Form1", a tab sheet or a group box
    const char* text;    // caption, label text, or a combo box's design text
    tk::Bounds bounds;   // relative to the parent's client area
    int tabOrder = -1;   // -1: not a tab stop
    tk::FontSize font = tk::FontSize::Normal;
    bool visible = true;
    std::vector<std::string> items = {};  // combo box items, or page control tab sheet names
    int itemIndex = -1;
    const char* caption = "";  // labelled edit's caption label, placed 3 pixels above it
    int captionWidth = 0;
    int min = 0, max = 0, frequency = 0, position = 0;  // track bar
    ScrollBars scrollBars = ScrollBars::None;            // memo
    // Label: the room its text has from its left edge, 0 for none. A text wider than that is
    // drawn in a smaller font on the same baseline rather than running into its neighbour.
    int shrinkToWidth = 0;
    // Beneath the page control: never seen, kept because the window always had it.
    bool neverSeen = false;
    // Memo: the log, which the program writes and the user only reads, selects and copies.
    bool log = false;
};

// Caption, client size and the designed controls of the main window.
inline constexpr const char* kFormCaption = "Kelvarion_PP_Config";
inline constexpr int kClientWidth = 694;
inline constexpr int kClientHeight = 455;
inline constexpr int kLabelHeight = 13;

const std::vector<ControlDescription>& WindowDescription();

// The caption label of a labelled edit, in the edit's parent.
tk::Bounds CaptionBounds(const ControlDescription& edit);

// Where the next control to the right of a text placed at `at` in self's parent begins on that
// text's line (a labelled edit's caption counts as a control of its own), in the parent's client
// area; -1 for none. A label's or a caption's text may run up to there, else to its parent's edge.
int NextOnTheLine(const ControlDescription& self, const tk::Bounds& at);

// The control whose text names a control that has no caption of its own (the label beside or
// above a combo box, the group around a track bar or a memo); nullptr for none.
const char* NamedBy(const std::string& name);
// What a screen reader calls a control: its own caption, else its namer's text; the log has a
// short name of its own. Empty for a control whose shown text is its name (labels, buttons).
std::string AccessibleName(const ControlDescription& d);
// Controls that are never seen (beneath the page control), so never reported as showing.
bool NeverSeen(const std::string& name);

// The controls of a container (the form, a tab sheet or a group box): its tab stops by their
// tab position, then the rest as described.
std::vector<const ControlDescription*> TabOrderWithin(const std::string& parent);
// The names of the controls the focus visits, in the order Tab takes it: within each container
// by tab position, a group's controls in the group's place, a page control's pages right after it.
std::vector<std::string> TabChain();

}  // namespace ui
