// Plain C++ widget layer with the event rules the window logic was written against.
// No display: each control holds its state and calls its handlers as plain function calls,
// so an exception thrown inside a nested handler travels out through the setter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/Keys.h"
#include "ui/toolkit/LineBuffer.h"

namespace tk {

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Bounds&) const = default;
};

enum class FontSize { Normal, Medium, Large };  // 8, 18 and 24 point Tahoma

enum class Kind {
    Form, PageControl, TabSheet, GroupBox, Label, LabeledEdit, ComboBox, CheckBox,
    RadioButton, TrackBar, Button, Memo, Timer
};

class Control {
public:
    Control(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }

    bool visible() const { return visible_; }
    void setVisible(bool v);

    // Caption or text, UTF-8.
    const std::string& text() const { return text_; }

    // The view listens here; called after every property change made by the model.
    std::function<void(Control&)> onPropertyChanged;

protected:
    void notify();
    std::string text_;

private:
    Kind kind_;
    std::string name_;
    bool visible_ = true;
};

// Static text; large and medium labels differ only by font.
class Label : public Control {
public:
    explicit Label(std::string name) : Control(Kind::Label, std::move(name)) {}
    void setText(const std::string& t);
};

class GroupBox : public Control {
public:
    explicit GroupBox(std::string name) : Control(Kind::GroupBox, std::move(name)) {}
    void setText(const std::string& t);
};

class TabSheet : public Control {
public:
    explicit TabSheet(std::string name) : Control(Kind::TabSheet, std::move(name)) {}
    void setText(const std::string& t);
};

class PageControl : public Control {
public:
    explicit PageControl(std::string name) : Control(Kind::PageControl, std::move(name)) {}
    int activePageIndex() const { return active_; }
    void setActivePageIndex(int i);

private:
    int active_ = 0;
};

// Where the edit's cursor is and what is selected, in UTF-16 units of its text.
struct Selection {
    int start = 0;
    int length = 0;
};

// What a key press did to an edit.
enum class KeyOutcome {
    NotOffered,    // the handler never saw it: the edit acts on it itself (Delete, arrows, Tab)
    Discarded,     // the handler took it away: nothing happens
    Typed,         // the edit inserted or deleted here, by the toolkit's rules
    EditorAction,  // the handler let through a key the edit acts on itself (Ctrl+V pastes)
};

struct KeyResult {
    KeyOutcome outcome = KeyOutcome::NotOffered;
    std::string text;  // Typed: the text the edit was given
    int cursor = 0;    // Typed: the cursor after it, in UTF-16 units
};

// Single-line edit with a caption label above it; the caption shows and hides with the edit.
class LabeledEdit : public Control {
public:
    explicit LabeledEdit(std::string name) : Control(Kind::LabeledEdit, std::move(name)) {}

    // Runs onChange when, and only when, the text differs from the old one.
    void setText(const std::string& t);

    // A typed character (UTF-16 code unit) goes through onKeyPress first; the handler may
    // set it to 0 to discard it. Returns the character to insert, 0 when discarded.
    char16_t filterKey(char16_t ch);

    // A key going down while the edit has the focus, the one way typing reaches the edit:
    // each character the key gives (HandlerChars) passes onKeyPress; what is left of
    // printable text replaces the selection, #8 removes it or the character before the
    // cursor, and the new text goes through setText. A control key the handler lets through
    // unchanged (Ctrl+V, Enter, Ctrl+Backspace) is left to the edit's own action.
    KeyResult pressKey(const KeyStroke& key, Selection selection);

    // The key that types ch, pressed with the cursor at the end of the text. Returns true
    // when the handler let it through.
    bool typeChar(char16_t ch);

    // Text from elsewhere than a key (an input method's commit) passes onKeyPress character
    // by character; returns what is left of it to insert, control characters dropped.
    std::u16string filterText(const std::u16string& typed);

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);

    std::function<void()> onChange;
    std::function<void(char16_t&)> onKeyPress;

private:
    std::string caption_;
};

// Drop-down list with an editable text field. Selecting from code runs no handler.
class ComboBox : public Control {
public:
    explicit ComboBox(std::string name) : Control(Kind::ComboBox, std::move(name)) {}

    const std::vector<std::string>& items() const { return items_; }
    int itemCount() const { return static_cast<int>(items_.size()); }
    // Empty text for an index that names no item.
    std::string item(int index) const;
    void addItem(const std::string& t);
    void setItems(std::vector<std::string> items);

    int itemIndex() const { return index_; }
    // From code: no handler; an index outside the items leaves no item selected.
    void setItemIndex(int index);

    // The design text shown before any selection (may be no item at all).
    void setText(const std::string& t);

    // The user picks an item or edits the text field: both run onChange.
    void userSelect(int index);
    void userEditText(const std::string& t);

    std::function<void()> onChange;

private:
    std::vector<std::string> items_;
    int index_ = -1;
};

class CheckBox : public Control {
public:
    explicit CheckBox(std::string name) : Control(Kind::CheckBox, std::move(name)) {}
    bool checked() const { return checked_; }
    // Runs onClick when, and only when, the state changes.
    void setChecked(bool c);
    void userClick() { setChecked(!checked_); }
    void setText(const std::string& t);

    std::function<void()> onClick;

private:
    bool checked_ = false;
};

class RadioButton : public Control {
public:
    explicit RadioButton(std::string name) : Control(Kind::RadioButton, std::move(name)) {}
    bool checked() const { return checked_; }
    // Checking unchecks the partner without its handler, then runs this button's onClick;
    // checking an already checked button does nothing. Unchecking runs nothing.
    void setChecked(bool c);
    void userClick() { setChecked(true); }
    void setText(const std::string& t);
    void setPartner(RadioButton* p) { partner_ = p; }

    std::function<void()> onClick;

private:
    bool checked_ = false;
    RadioButton* partner_ = nullptr;
};

class TrackBar : public Control {
public:
    explicit TrackBar(std::string name) : Control(Kind::TrackBar, std::move(name)) {}
    int min() const { return min_; }
    int max() const { return max_; }
    void setRange(int lo, int hi) { min_ = lo; max_ = hi; }
    int frequency() const { return frequency_; }
    void setFrequency(int f) { frequency_ = f; }
    int position() const { return position_; }
    // Clamps first; runs onChange when, and only when, the position changes.
    void setPosition(int p);
    // Every movement notice of the slider runs onChange, changed or not.
    void userMove(int p);

    std::function<void()> onChange;

private:
    int clamp(int p) const { return p < min_ ? min_ : (p > max_ ? max_ : p); }
    int min_ = 0;
    int max_ = 10;
    int frequency_ = 1;
    int position_ = 0;
};

class Button : public Control {
public:
    explicit Button(std::string name) : Control(Kind::Button, std::move(name)) {}
    void setText(const std::string& t);
    void userClick() { if (onClick) onClick(); }

    std::function<void()> onClick;
};

// A memo keeps its newest lines: past its limit the oldest go, a tenth of the limit at a time,
// so appending costs the same however long the memo has run. They are kept end to end in
// blocks (LineBuffer), each costing its own bytes and an offset.
class Memo : public Control {
public:
    static constexpr size_t kDefaultLineLimit = 10000;

    explicit Memo(std::string name) : Control(Kind::Memo, std::move(name)) {}
    const LineBuffer& lines() const { return lines_; }
    void append(const std::string& line);
    void clear();
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    // The user typed into an editable memo: the view hands over the new lines.
    void userSetLines(std::vector<std::string> lines);

    // Fewer than limit + limit / 10 lines are held; never fewer than limit once that many came.
    size_t lineLimit() const { return limit_; }
    void setLineLimit(size_t limit);

    // For views that follow the memo without comparing its history: lines are numbered in the
    // order appended; lines()[0] has number firstLine(), the next to come endLine(). Any other
    // change (a clear, the user's edit) moves generation().
    uint64_t firstLine() const { return end_ - lines_.size(); }
    uint64_t endLine() const { return end_; }
    uint64_t generation() const { return generation_; }

private:
    void dropOldest();

    LineBuffer lines_;
    bool readOnly_ = false;
    size_t limit_ = kDefaultLineLimit;
    uint64_t end_ = 0;
    uint64_t generation_ = 0;
};

class Timer : public Control {
public:
    explicit Timer(std::string name) : Control(Kind::Timer, std::move(name)) { setVisible(false); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    int interval() const { return interval_; }
    void setInterval(int ms) { interval_ = ms; }
    // The event loop calls this every interval while enabled.
    void tick() { if (enabled_ && onTimer) onTimer(); }

    std::function<void()> onTimer;

private:
    bool enabled_ = false;
    int interval_ = 1000;
};

class Form : public Control {
public:
    explicit Form(std::string name) : Control(Kind::Form, std::move(name)) {}
    void setText(const std::string& t);
};

}  // namespace tk
