/*
 * Reads a PO catalogue's text into a map from message key to translation, together with a list of
 * per-line errors. ParsePo walks the text line by line and gathers an entry's msgctxt, msgid and
 * msgstr strings, each decoded by Unquote. It stores an entry when the next one begins or the text
 * ends. A malformed line is reported by its 1-based number and skipped, and it never ends the
 * parse.
 */
#include "Po.h"

#include <optional>

namespace texts {

namespace {

// Strips spaces and tabs at both ends and a trailing carriage return, so CRLF files parse like LF
// ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A quoted PO string with C escapes; nothing when it is not one.
std::optional<std::string> Unquote(std::string_view s) {
    s = Trim(s);
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    s = s.substr(1, s.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return std::nullopt;  // an unescaped quote inside
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace

PoFile ParsePo(std::string_view text) {
    PoFile po;
    enum class Field { None, Context, Id, Str, Other };
    Field field = Field::None;
    std::string context, id, str;
    bool haveId = false, haveStr = false, fuzzy = false;

    const auto finish = [&] {
        // Kept only with a non-empty msgid and msgstr and no fuzzy flag. The header (empty msgid),
        // untranslated entries and fuzzy ones leave no entry.
        if (haveId && haveStr && !id.empty() && !str.empty() && !fuzzy) {
            // A context keeps same-worded messages apart, as gettext keys them.
            po.entries[context.empty() ? id : context + '\x04' + id] = str;
        }
        context.clear(), id.clear(), str.clear();
        haveId = haveStr = fuzzy = false;
        field = Field::None;
    };

    int n = 0;
    std::size_t pos = 0;
    // The bound includes text.size() so that a last line without a newline is still read. Text
    // ending in a newline yields one more empty line, which is skipped.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++n;
        if (line.empty()) continue;
        if (line.front() == '#') {
            // A comment starts the next entry; its flags belong to that one.
            if (haveStr) finish();
            if (line.starts_with("#~")) continue;
            if (line.starts_with("#,") && line.find("fuzzy") != std::string_view::npos) fuzzy = true;
            continue;
        }
        const auto keyword = [&](std::string_view word) {
            return line.starts_with(word) && line.size() > word.size() &&
                   (line[word.size()] == ' ' || line[word.size()] == '\t');
        };
        std::string_view rest;
        Field next = Field::Other;
        // A keyword must be followed by a space or tab, so msgid_plural never passes as msgid.
        // Plural strings are checked but dropped as Other. A bare quoted line continues whichever
        // field came last.
        if (keyword("msgctxt")) next = Field::Context, rest = line.substr(7);
        else if (keyword("msgid_plural")) next = Field::Other, rest = line.substr(12);
        else if (keyword("msgid")) next = Field::Id, rest = line.substr(5);
        else if (keyword("msgstr")) next = Field::Str, rest = line.substr(6);
        else if (line.starts_with("msgstr[")) next = Field::Other, rest = line.substr(line.find(']') + 1);
        else if (line.front() == '"') next = field, rest = line;
        else {
            po.errors.push_back("line " + std::to_string(n) + ": not a PO line");
            continue;
        }
        const std::optional<std::string> s = Unquote(rest);
        if (!s) {
            po.errors.push_back("line " + std::to_string(n) + ": not a well-formed string");
            continue;
        }
        // A new msgctxt or msgid after a msgstr closes the previous entry; quoted continuation
        // lines never do.
        if (line.front() != '"' && (next == Field::Context || next == Field::Id) && haveStr) finish();
        switch (next) {
            case Field::Context: context += *s; break;
            case Field::Id: id += *s, haveId = true; break;
            case Field::Str: str += *s, haveStr = true; break;
            case Field::None:
                po.errors.push_back("line " + std::to_string(n) + ": a string outside an entry");
                break;
            case Field::Other: break;
        }
        field = next;
    }
    // Stores the last entry, which no following line closed.
    finish();
    return po;
}

}  // namespace texts
