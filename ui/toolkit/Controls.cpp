#include "Controls.h"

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

char16_t LabeledEdit::filterKey(char16_t ch) {
    if (onKeyPress) onKeyPress(ch);
    return ch;
}

namespace {
// Appends one UTF-16 code unit as UTF-8; a lone surrogate has no text and is dropped.
void appendUtf8(std::string& s, char16_t ch) {
    const auto c = static_cast<unsigned>(ch);
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void eraseLastUtf8(std::string& s) {
    while (!s.empty()) {
        const auto b = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((b & 0xC0) != 0x80) break;
    }
}
}  // namespace

bool LabeledEdit::typeChar(char16_t ch) {
    const char16_t accepted = filterKey(ch);
    if (accepted == 0) return false;
    std::string t = text_;
    if (accepted == 8) {
        eraseLastUtf8(t);
    } else if (accepted >= 0x20) {
        appendUtf8(t, accepted);
    }
    setText(t);
    return true;
}

std::string ComboBox::item(int index) const {
    if (index < 0 || index >= itemCount()) return {};
    return items_[static_cast<size_t>(index)];
}

void ComboBox::addItem(const std::string& t) {
    items_.push_back(t);
    notify();
}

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
    for (int i = 0; i < itemCount(); ++i)
        if (items_[static_cast<size_t>(i)] == t) index_ = i;
    notify();
}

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

void TrackBar::userMove(int p) {
    p = clamp(p);
    if (p != position_) {
        position_ = p;
        notify();
    }
    if (onChange) onChange();
}

void Memo::append(const std::string& line) {
    lines_.push_back(line);
    notify();
}

void Memo::clear() {
    lines_.clear();
    notify();
}

void Memo::userSetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
}

void Timer::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    notify();
}

}  // namespace tk
