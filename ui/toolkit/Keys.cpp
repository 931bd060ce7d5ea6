/*
 * Maps character codes to key strokes, decides which characters a key handler receives for a
 * stroke, and converts text between UTF-8 and UTF-16. ForChar and HandlerChars round-trip the
 * control codes: 22 becomes Ctrl with letter 'V', which HandlerChars turns back into u"\x16", and
 * 8 becomes Backspace, which comes back as "\b".
 */
#include "Keys.h"

namespace tk {

KeyStroke KeyStroke::ForChar(char16_t ch) {
    KeyStroke k;
    switch (ch) {
    case 8: k.key = Key::Backspace; return k;
    case 9: k.key = Key::Tab; return k;
    case 13: k.key = Key::Enter; return k;
    case 27: k.key = Key::Escape; return k;
    default: break;
    }
    k.key = Key::Character;
    // Codes 1 to 26 not caught by the switch become Ctrl plus their letter, with no text, so 3
    // gives Ctrl+C.
    if (ch >= 1 && ch <= 26) {
        k.letter = static_cast<char>('A' + ch - 1);
        k.ctrl = true;
        return k;
    }
    k.text = std::u16string(1, ch);
    // letter is set only for ASCII letters; every other character leaves it 0.
    if (ch >= u'a' && ch <= u'z') k.letter = static_cast<char>('A' + (ch - u'a'));
    if (ch >= u'A' && ch <= u'Z') k.letter = static_cast<char>(ch);
    return k;
}

std::u16string HandlerChars(const KeyStroke& k) {
    switch (k.key) {
    case Key::Backspace: return u"\b";
    case Key::Enter: return u"\r";
    case Key::Escape: return u"\x1b";
    case Key::Tab:
    case Key::Delete:
    case Key::Navigation: return {};
    case Key::Character:
    case Key::Other: break;
    }
    // Ctrl+letter takes precedence over any text the stroke carries; with Alt as well, the stroke
    // falls through to the text check.
    if (k.ctrl && !k.alt && k.letter >= 'A' && k.letter <= 'Z') return std::u16string(1, static_cast<char16_t>(k.letter - 'A' + 1));
    // A stroke whose text holds a control code delivers nothing; ForChar(0x7F) is one such stroke.
    for (char16_t ch : k.text)
        if (!IsPrintable(ch)) return {};
    return k.text;
}

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The count of continuation bytes, read from the lead byte's high bits; 4 marks a byte
        // that cannot start a sequence, such as a stray continuation byte.
        const size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
        // Skips one byte when it cannot lead a sequence or its sequence would run past the end;
        // for ASCII the added term keeps the test false.
        if (extra == 4 || i + extra >= utf8.size() + (extra == 0)) {
            ++i;  // malformed or cut short
            continue;
        }
        // Keeps the lead byte's payload bits: for C3 A9 that is 0x03, and the loop then makes
        // (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = b & (0x7F >> extra);
        bool ok = true;
        for (size_t n = 1; n <= extra; ++n) {
            const auto c = static_cast<unsigned char>(utf8[i + n]);
            ok = ok && (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // A bad continuation byte, a surrogate value or a value past U+10FFFF drops only the lead
        // byte, so the bytes after it are read again as new sequences.
        if (!ok || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            ++i;
            continue;
        }
        // Above U+FFFF the value splits into a surrogate pair: 0x1F600 - 0x10000 = 0xF600 gives
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

std::string ToUtf8(const std::u16string& utf16) {
    std::string s;
    s.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate followed by a low one combines into one code point, and the low one is
        // then skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            continue;  // a lone surrogate
        }
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

}  // namespace tk
