// The texts a person reads, in the language chosen for this run. Each face chooses the language
// once at its start (texts/Language.h) and takes every text through Text().
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "texts/Messages.h"

namespace texts {

// The languages compiled in, by code ("ru", "en", ...), in the order the build lists them.
const std::vector<std::string>& Languages();
bool IsLanguage(std::string_view code);

// The language of Text() from now on; an unknown code leaves it as it was. Until a face sets
// one, the first language the build lists: Russian, the window's own.
void UseLanguage(std::string_view code);
const std::string& CurrentLanguage();

// The text in the current language. A text the catalogue lacks is taken from the English one,
// else it is the message's name: never empty, never a crash.
const std::string& Text(Msg m);
const std::string& TextIn(std::string_view code, Msg m);

// The text with {1}, {2}... replaced by the arguments, so each language orders them its own way.
std::string Text(Msg m, std::initializer_list<std::string_view> args);
std::string Format(std::string_view text, std::initializer_list<std::string_view> args);

// What is wrong with a compiled catalogue: its PO errors, messages it lacks or has beyond the
// list, and texts whose {N} placeholders differ from the English text's. Empty when whole.
std::vector<std::string> CatalogueProblems(std::string_view code);

// Keeps one language for a scope, then puts the earlier one back (tests, the layout check).
class LanguageScope {
public:
    explicit LanguageScope(std::string_view code) : previous_(CurrentLanguage()) { UseLanguage(code); }
    ~LanguageScope() { UseLanguage(previous_); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    std::string previous_;
};

}  // namespace texts
