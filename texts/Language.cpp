/*
 * Settles which language a face speaks: a known option wins, else the system locale reduced to its
 * language, and ChooseLanguage also makes the result current.
 */
#include "Language.h"

#include "texts/Texts.h"

namespace texts {

std::string LanguageOfLocale(std::string_view locale, std::string_view faceOwn) {
    std::string language;
    for (char c : locale) {
        // The language ends at the first separator and is lower-cased. "ru_RU.UTF-8" gives "ru".
        // "C.UTF-8" gives "c", which returns faceOwn.
        if (c == '_' || c == '-' || c == '.' || c == '@') break;
        language += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (language.empty() || language == "c" || language == "posix") return std::string(faceOwn);
    if (IsLanguage(language)) return language;
    return "en";
}

std::string ChooseLanguage(std::string_view option, std::string_view faceOwn) {
    const std::string chosen = IsLanguage(option) ? std::string(option) : LanguageOfLocale(SystemLocale(), faceOwn);
    UseLanguage(chosen);
    return chosen;
}

std::string LanguageChoices() {
    std::string choices;
    for (const std::string& code : Languages()) choices += (choices.empty() ? "" : "|") + code;
    return choices;
}

}  // namespace texts
