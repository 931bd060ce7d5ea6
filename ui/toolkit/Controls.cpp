/*
 * Implements the toolkit controls' setters: each stores the new state, calls notify so the view's
 * onPropertyChanged sees it, then runs the control's own handler where its rules ask for one.
 * Label, LabeledEdit, CheckBox, RadioButton, TrackBar and Timer skip everything when the value is
 * unchanged; the other setText methods notify every time. Typing goes through
 * LabeledEdit::pressKey, which passes each character through filterKey, edits a UTF-16 copy of the
 * text and stores it through setText, so onChange fires at most once a key. Memo trims its line
 * buffer in chunks and keeps a running line count and a generation counter for views.
 */
#include "Controls.h"

#include <algorithm>

namespace tk {

void Control::notify() {
    if (onPropertyChanged) onPropertyChanged(*this);
}

void Control::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    notify();
}

void Label::setText(const std::string& t) {
    if (text_ == t) return;
    text_ = t;
    notify();
}

void GroupBox::setText(const std::string& t) { text_ = t; notify(); }
void TabSheet::setText(const std::string& t) { text_ = t; notify(); }
void Form::setText(const std::string& t) { text_ = t; notify(); }
void Button::setText(const std::string& t) { text_ = t; notify(); }
void CheckBox::setText(const std::string& t) { text_ = t; notify(); }
void RadioButton::setText(const std::string& t) { text_ = t; notify(); }

void PageControl::setActivePageIndex(int i) {
    active_ = i;
    notify();
}

void LabeledEdit::setText(const std::string& t) {
    if (text_ == t) return;
    text_ = t;
    notify();
    if (onChange) onChange();
}

void LabeledEdit::setCaption(const std::string& c) {
    caption_ = c;
    notify();
}

// The handler gets the character by reference and may change or zero it; with no handler it passes
// unchanged.
char16_t LabeledEdit::filterKey(char16_t ch) {
    if (onKeyPress) onKeyPress(ch);
    return ch;
}

namespace {
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

KeyResult LabeledEdit::pressKey(const KeyStroke& key, Selection selection) {
    const std::u16string offered = HandlerChars(key);
    // A key offering no characters (Delete, arrows) never reaches the handler.
    if (offered.empty()) return KeyResult{KeyOutcome::NotOffered, {}, 0};
    std::u16string accepted;
    for (char16_t ch : offered)
        if (const char16_t a = filterKey(ch)) accepted += a;
    if (accepted.empty()) return KeyResult{KeyOutcome::Discarded, {}, 0};
    // Printable text and a plain Backspace are edited here; what another control key does
    // (paste, undo, Enter) is the edit's own business when it comes through unchanged.
    const bool plainBackspace = key.key == Key::Backspace && !key.ctrl;
    // Only the first offered character decides whether this is a control key left to the edit.
    if (accepted == offered && !plainBackspace && !IsPrintable(offered.front()))
        return KeyResult{KeyOutcome::EditorAction, {}, 0};

    std::u16string text = ToUtf16(text_);
    const int size = static_cast<int>(text.size());
    // A negative length selects backwards from start: {5, -3} becomes {2, 3}.
    if (selection.length < 0) {
        selection.start += selection.length;
        selection.length = -selection.length;
    }
    // Start is clamped into the text and the length cut so the range never passes its end.
    size_t at = static_cast<size_t>(std::clamp(selection.start, 0, size));
    size_t selected = std::min(static_cast<size_t>(selection.length), text.size() - at);
    for (char16_t a : accepted) {
        // Code 8 is Backspace: it deletes the selection, or else the unit before the cursor; with
        // "a" plus a surrogate pair and the cursor at 3, selected becomes 2 and "a" remains.
        if (a == 8) {
            if (selected == 0 && at > 0) {
                // A character outside the basic plane goes as a whole.
                selected = at >= 2 && IsLowSurrogate(text[at - 1]) && IsHighSurrogate(text[at - 2]) ? 2 : 1;
                at -= selected;
            }
            text.erase(at, selected);
        } else if (IsPrintable(a)) {
            text.replace(at, selected, 1, a);
            ++at;
        } else {
            continue;  // a control character the handler put in place has no key to stand for
        }
        // The selection is used up by the first character; later ones insert at the moved cursor.
        selected = 0;
    }
    KeyResult result{KeyOutcome::Typed, ToUtf8(text), static_cast<int>(at)};
    setText(result.text);
    return result;
}

bool LabeledEdit::typeChar(char16_t ch) {
    // The length in UTF-16 units puts the cursor after the last character.
    const int end = static_cast<int>(ToUtf16(text_).size());
    const KeyOutcome o = pressKey(KeyStroke::ForChar(ch), Selection{end, 0}).outcome;
    return o == KeyOutcome::Typed || o == KeyOutcome::EditorAction;
}

std::u16string LabeledEdit::filterText(const std::u16string& typed) {
    std::u16string left;
    for (char16_t ch : typed)
        if (const char16_t a = filterKey(ch); IsPrintable(a)) left += a;
    return left;
}

std::string ComboBox::item(int index) const {
    if (index < 0 || index >= itemCount()) return {};
    return items_[static_cast<size_t>(index)];
}

void ComboBox::addItem(const std::string& t) {
    items_.push_back(t);
    notify();
}

// The index resets but text_ keeps what it held.
void ComboBox::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    index_ = -1;
    notify();
}

void ComboBox::setItemIndex(int index) {
    if (index < 0 || index >= itemCount()) {
        index_ = -1;
        text_.clear();
    } else {
        index_ = index;
        text_ = items_[static_cast<size_t>(index)];
    }
    notify();
}

void ComboBox::setText(const std::string& t) {
    text_ = t;
    index_ = -1;
    // With duplicate items the last match wins.
    for (int i = 0; i < itemCount(); ++i)
        if (items_[static_cast<size_t>(i)] == t) index_ = i;
    notify();
}

// Unlike the code setters, onChange runs even when nothing changed.
void ComboBox::userSelect(int index) {
    setItemIndex(index);
    if (onChange) onChange();
}

void ComboBox::userEditText(const std::string& t) {
    setText(t);
    if (onChange) onChange();
}

void CheckBox::setChecked(bool c) {
    if (checked_ == c) return;
    checked_ = c;
    notify();
    if (onClick) onClick();
}

void RadioButton::setChecked(bool c) {
    if (checked_ == c) return;
    checked_ = c;
    // The partner's flag is cleared directly, so its onClick never runs; it is still notified.
    if (c && partner_ && partner_->checked_) {
        partner_->checked_ = false;
        partner_->notify();
    }
    notify();
    if (c && onClick) onClick();
}

void TrackBar::setPosition(int p) {
    p = clamp(p);
    if (p == position_) return;
    position_ = p;
    notify();
    if (onChange) onChange();
}

// onChange runs on every move, even when clamping leaves the position where it was.
void TrackBar::userMove(int p) {
    p = clamp(p);
    if (p != position_) {
        position_ = p;
        notify();
    }
    if (onChange) onChange();
}

void Memo::append(const std::string& line) {
    lines_.append(line);
    // end_ counts every line ever appended, so firstLine stays right after trimming.
    ++end_;
    dropOldest();
    notify();
}

void Memo::clear() {
    lines_.clear();
    // end_ stays, so firstLine becomes endLine and views see an empty memo.
    ++generation_;
    notify();
}

// No notify: the view that handed the lines over already shows them.
void Memo::userSetLines(std::vector<std::string> lines) {
    lines_.clear();
    for (const std::string& line : lines) lines_.append(line);
    // Numbered afresh; the view that handed them over shows them already.
    end_ = lines_.size();
    ++generation_;
}

void Memo::setLineLimit(size_t limit) {
    limit_ = limit < 1 ? 1 : limit;
    const size_t before = lines_.size();
    dropOldest();
    if (lines_.size() != before) notify();
}

// Trims only once limit plus a tenth is reached, then back to limit: with limit 10000 the 11000th
// line drops 1000 at once.
void Memo::dropOldest() {
    const size_t chunk = limit_ / 10 < 1 ? 1 : limit_ / 10;
    if (lines_.size() < limit_ + chunk) return;
    lines_.dropFront(lines_.size() - limit_);
}

void Timer::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    notify();
}

}  // namespace tk
