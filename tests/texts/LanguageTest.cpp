// Which language a face speaks: a locale name by its value, and the choices the help names.
#include <gtest/gtest.h>

#include <string>

#include "texts/Language.h"
#include "texts/Texts.h"

namespace {

// Each row gives a locale name, the face's own language and the language expected. A name
// beginning with ru or en, in either letter case and before '_', '-', '.' or '@', gives that
// language. C, C.UTF-8, POSIX and the empty name give the face's own language. Any other name
// gives English, and so does "rus", whose letters run on past "ru".
TEST(Language, OfALocaleName) {
    struct Case {
        const char* locale;
        const char* own;
        const char* language;
    };
    for (const Case& c : {Case{"ru_RU.UTF-8", "en", "ru"}, Case{"ru", "en", "ru"}, Case{"ru_UA", "en", "ru"},
                          Case{"RU-ru", "en", "ru"}, Case{"en_US.UTF-8", "ru", "en"}, Case{"en_GB@euro", "ru", "en"},
                          Case{"C", "ru", "ru"}, Case{"C", "en", "en"}, Case{"C.UTF-8", "ru", "ru"},
                          Case{"POSIX", "ru", "ru"}, Case{"", "ru", "ru"}, Case{"de_DE.UTF-8", "ru", "en"},
                          Case{"uk_UA.UTF-8", "ru", "en"}, Case{"rus", "ru", "en"}})
        EXPECT_EQ(texts::LanguageOfLocale(c.locale, c.own), c.language) << c.locale << " own " << c.own;
}

// The expected text joins Languages() with '|' and puts no separator before the first. rfind with
// position 0 can only match at the start, so comparing its result with 0 is a prefix test.
TEST(Language, TheChoicesNameEveryCatalogue) {
    std::string expected;
    for (const std::string& code : texts::Languages()) expected += (expected.empty() ? "" : "|") + code;
    EXPECT_EQ(texts::LanguageChoices(), expected);
    EXPECT_EQ(texts::LanguageChoices().rfind("ru|en", 0), 0u) << "the window's own language first, then English";
}

}  // namespace
