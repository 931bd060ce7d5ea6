// Which language a face speaks. Its own option (--lang CODE) wins; else the system's setting,
// read by its value whether or not that locale is installed: C, POSIX or none leaves the face its
// own language, a language with a catalogue gets it, any other gets English.
#pragma once

#include <string>
#include <string_view>

namespace texts {

// The language for a locale name such as "ru_RU.UTF-8", "en-GB", "C.UTF-8" or "".
std::string LanguageOfLocale(std::string_view locale, std::string_view faceOwn);

// The system's setting for the language of messages: on POSIX systems the first of LC_ALL,
// LC_MESSAGES and LANG that is set, on Windows the user's interface language ("ru-RU").
std::string SystemLocale();

// The option's language when it names one, else the system's. Also makes it current.
std::string ChooseLanguage(std::string_view option, std::string_view faceOwn);

// "ru|en": the codes --lang takes, for help texts and usage errors.
std::string LanguageChoices();

}  // namespace texts
