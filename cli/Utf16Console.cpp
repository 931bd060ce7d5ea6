#include "cli/Utf16Console.h"

namespace cli {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length a lead byte announces, 0 for a byte that cannot begin a character.
size_t SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// The second byte's range, which rules out over-long forms, surrogates and code points past
// U+10FFFF; every later byte is a plain continuation.
bool SecondByteFits(unsigned char lead, unsigned char b) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    return b >= lo && b <= hi;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s, size_t* consumed) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const size_t len = SequenceLength(lead);
        if (len == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // How many of the announced bytes are there and fit.
        size_t good = 1;
        while (good < len && i + good < s.size()) {
            const auto b = static_cast<unsigned char>(s[i + good]);
            if (good == 1 ? !SecondByteFits(lead, b) : (b & 0xC0) != 0x80) break;
            ++good;
        }
        if (good < len) {
            if (i + good == s.size() && consumed) break;  // cut short: its rest may come later
            out.push_back(kReplacement);
            i += good;
            continue;
        }
        char32_t c = len == 1 ? lead : lead & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    if (consumed) *consumed = i;
    return out;
}

Utf16Console::~Utf16Console() { emit(pending_.size(), true); }

Utf16Console::int_type Utf16Console::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize Utf16Console::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<size_t>(n));
    // Whole lines go at once, as a line-buffered terminal shows them; so does a long run.
    if (pending_.size() >= 4096) {
        emit(pending_.size(), false);
    } else if (const size_t end = pending_.rfind('\n'); end != std::string::npos) {
        emit(end + 1, false);
    }
    return n;
}

int Utf16Console::sync() { return emit(pending_.size(), false) ? 0 : -1; }

bool Utf16Console::emit(size_t upTo, bool everything) {
    if (upTo == 0) return true;
    size_t used = upTo;
    const std::u16string text = Utf8ToUtf16(std::string_view(pending_).substr(0, upTo), everything ? nullptr : &used);
    pending_.erase(0, used);
    return text.empty() || sink_(text);
}

}  // namespace cli
