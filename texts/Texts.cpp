/*
 * Builds one table of texts per compiled-in catalogue, on first use, by parsing each embedded PO
 * text and keeping the entries whose msgid is a message key. All() holds that state in a
 * function-local static, so every public call shares one current language and one fallback table.
 * Text and TextIn look a message up in a catalogue and fall back to the English text, then to the
 * key itself. Format fills numbered placeholders, and CatalogueProblems checks a catalogue against
 * the key list and the English placeholders.
 */
#include "Texts.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "texts/EmbeddedCatalogues.h"
#include "texts/Po.h"

namespace texts {

namespace {

// The macro turns each listed message name into its string, in list order. Key() and text() index
// this array by static_cast<size_t>(m), so kKeys[m] is taken as the key of that Msg.
constexpr std::array<const char*, kMessageCount> kKeys = {
#define PP_TEXTS_KEY(name) #name,
    PP_TEXTS_MESSAGES(PP_TEXTS_KEY)
#undef PP_TEXTS_KEY
};

struct Catalogue {
    std::string code;
    std::array<std::string, kMessageCount> texts;  // empty where the catalogue lacks one
    PoFile po;
};

struct Catalogues {
    std::vector<Catalogue> all;
    std::vector<std::string> codes;
    const Catalogue* english = nullptr;
    const Catalogue* current = nullptr;
    std::array<std::string, kMessageCount> fallback;  // English, else the message's name

    Catalogues() {
        all.reserve(kEmbeddedCatalogueCount);
        for (std::size_t i = 0; i < kEmbeddedCatalogueCount; ++i) {
            // A slot is filled only for keys the parser kept, so fuzzy, untranslated and missing
            // entries all leave it empty, which text() treats as absent.
            Catalogue c{kEmbeddedCatalogues[i].code, {}, ParsePo(kEmbeddedCatalogues[i].po)};
            for (std::size_t m = 0; m < kMessageCount; ++m) {
                const auto it = c.po.entries.find(kKeys[m]);
                if (it != c.po.entries.end()) c.texts[m] = it->second;
            }
            codes.push_back(c.code);
            all.push_back(std::move(c));
        }
        // With no "en" catalogue, english stays null and every fallback is the bare key name.
        english = find("en");
        for (std::size_t m = 0; m < kMessageCount; ++m)
            fallback[m] = english && !english->texts[m].empty() ? english->texts[m] : kKeys[m];
        // The first language listed is the window's own, spoken until a face chooses.
        current = all.empty() ? nullptr : &all.front();
    }

    const Catalogue* find(std::string_view code) const {
        for (const Catalogue& c : all)
            if (c.code == code) return &c;
        return nullptr;
    }

    // A null c (an unknown code passed to TextIn) or an empty slot both give the fallback. The
    // references returned stay valid because the static Catalogues is never resized after it is
    // built.
    const std::string& text(const Catalogue* c, Msg m) const {
        const auto i = static_cast<std::size_t>(m);
        return c && !c->texts[i].empty() ? c->texts[i] : fallback[i];
    }
};

Catalogues& All() {
    // Built once, on the first call from any of the functions below.
    static Catalogues catalogues;
    return catalogues;
}

// The placeholders a text uses, {1}..{9}.
std::set<char> Placeholders(std::string_view text) {
    std::set<char> found;
    // The bound i + 2 < size leaves room for three characters: for "{1}" (size 3) only i = 0 is
    // tried. A text shorter than three characters yields an empty set.
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}') found.insert(text[i + 1]);
    return found;
}

}  // namespace

const char* Key(Msg m) { return kKeys[static_cast<std::size_t>(m)]; }

const std::vector<std::string>& Languages() { return All().codes; }

bool IsLanguage(std::string_view code) { return All().find(code) != nullptr; }

void UseLanguage(std::string_view code) {
    // An unknown code leaves current as it was.
    if (const Catalogue* c = All().find(code)) All().current = c;
}

const std::string& CurrentLanguage() {
    // Needed only when no catalogue is compiled in and current is null.
    static const std::string none;
    return All().current ? All().current->code : none;
}

const std::string& Text(Msg m) { return All().text(All().current, m); }

const std::string& TextIn(std::string_view code, Msg m) { return All().text(All().find(code), m); }

std::string Format(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a single digit 1 to 9 is a placeholder. "{0}" and "{10}" are copied as they stand,
        // and so is "{3}" when only two arguments are given. For example, "{2} of {1}" with {"a",
        // "b"} gives "b of a".
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                // Together with the loop's own increment, this skips all three characters of the
                // placeholder.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string Text(Msg m, std::initializer_list<std::string_view> args) { return Format(Text(m), args); }

std::vector<std::string> CatalogueProblems(std::string_view code) {
    std::vector<std::string> problems;
    const Catalogues& all = All();
    const Catalogue* c = all.find(code);
    // An unknown code gives this one problem and no other checks.
    if (!c) return {"no catalogue " + std::string(code)};
    for (const std::string& e : c->po.errors) problems.push_back(e);
    for (std::size_t m = 0; m < kMessageCount; ++m) {
        if (c->texts[m].empty()) {
            problems.push_back(std::string("no text for ") + kKeys[m]);
        } else if (all.english && !all.english->texts[m].empty() &&
                   Placeholders(c->texts[m]) != Placeholders(all.english->texts[m])) {
            problems.push_back(std::string("placeholders of ") + kKeys[m] + " differ from the English text's");
        }
    }
    // Ids the PO file has that are not on the key list, such as removed or misspelt messages.
    for (const auto& [id, text] : c->po.entries)
        if (std::find(kKeys.begin(), kKeys.end(), id) == kKeys.end()) problems.push_back("unknown message " + id);
    return problems;
}

}  // namespace texts
