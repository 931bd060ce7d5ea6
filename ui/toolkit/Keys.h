// Keys as the platform's keyboard delivers them to a control, free of any GUI library: a view
// describes the key that went down, these rules say which characters a key handler sees.
#pragma once

#include <string>

namespace tk {

enum class Key {
    Character,   // a key that types text (letters, digits, punctuation, space)
    Backspace,
    Enter,
    Escape,
    Tab,
    Delete,
    Navigation,  // arrows, Home, End, page keys
    Other        // function keys, modifiers alone and the like
};

struct KeyStroke {
    Key key = Key::Other;
    std::u16string text;  // what the key types with the layout and Shift applied
    char letter = 0;      // 'A'..'Z' when it is a letter key, whatever the layout types
    bool ctrl = false;
    bool alt = false;

    bool operator==(const KeyStroke&) const = default;

    // The stroke that types ch: 8 is Backspace, 13 Enter, 27 Escape, 9 Tab, the other codes
    // from 1 to 26 Ctrl with their letter, anything else a character key.
    static KeyStroke ForChar(char16_t ch);
};

// The characters a control's key handler sees for a stroke, in order; empty when it sees none.
// Printable text as typed; Backspace #8, Enter #13 and Escape #27 whatever the modifiers;
// Ctrl+letter (without Alt) its control code, Ctrl+A #1 to Ctrl+Z #26, so Ctrl+V is #22.
// Tab moves the focus, and Delete and the navigation keys act on the edit directly: the
// handler never sees them. Text with a control character in it is not typed text.
std::u16string HandlerChars(const KeyStroke& k);

// True for a character that is inserted as text (not a control code).
constexpr bool IsPrintable(char16_t ch) { return ch >= 0x20 && ch != 0x7F; }

// UTF-8 <-> UTF-16 for the edits' texts; a lone surrogate or a malformed byte has no text and
// is dropped.
std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);

}  // namespace tk
