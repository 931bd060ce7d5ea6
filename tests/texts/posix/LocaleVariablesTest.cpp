// The locale variables of a POSIX system: the first of LC_ALL, LC_MESSAGES and LANG that is
// set chooses, unless the option names a language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "texts/Language.h"
#include "texts/Texts.h"

namespace {

// Sets the locale variables for one case and puts them back after it.
class Environment {
public:
    // The value of each variable is saved, or nullopt when it is unset, and then the variable is
    // unset. Each case therefore starts with none of the three set.
    Environment() {
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            saved_[Index(n)] = v ? std::optional<std::string>(v) : std::nullopt;
            ::unsetenv(n);
        }
    }
    // Every saved value is put back and every variable that was unset is unset again. The process
    // environment is then as it was before the case, for the tests that run after it.
    ~Environment() {
        for (const char* n : kNames) {
            const auto& v = saved_[Index(n)];
            if (v) ::setenv(n, v->c_str(), 1); else ::unsetenv(n);
        }
    }
    void set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    static std::size_t Index(const char* n) {
        for (std::size_t i = 0; i < 3; ++i)
            if (std::string(kNames[i]) == n) return i;
        return 0;
    }
    std::optional<std::string> saved_[3];
};

// With none set, the result is the face's own "ru". The first variable that is set wins even when
// a later one names another language. "C" in LC_ALL gives the own language and does not fall
// through to LC_MESSAGES. An empty value counts as unset. An unknown language such as fr gives
// English.
TEST(Language, TheFirstSetVariableOfLcAllLcMessagesLang) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;  // for a face whose own is Russian
    };
    for (const Case& c : {Case{nullptr, nullptr, nullptr, "ru"}, Case{nullptr, nullptr, "en_US.UTF-8", "en"},
                          Case{nullptr, "en_US.UTF-8", "ru_RU.UTF-8", "en"}, Case{"ru_RU.UTF-8", "en_US", "en_US", "ru"},
                          Case{"C", "en_US", nullptr, "ru"}, Case{"", "", "en_US.UTF-8", "en"},
                          Case{nullptr, nullptr, "fr_FR.UTF-8", "en"}}) {
        Environment env;
        if (c.lcAll) env.set("LC_ALL", c.lcAll);
        if (c.lcMessages) env.set("LC_MESSAGES", c.lcMessages);
        if (c.lang) env.set("LANG", c.lang);
        // The current language is set to "en" first, so the later CurrentLanguage check shows that
        // ChooseLanguage also switched it. The scope puts it back at the end of each case.
        texts::LanguageScope keep("en");
        EXPECT_EQ(texts::ChooseLanguage("", "ru"), c.language)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
        EXPECT_EQ(texts::CurrentLanguage(), c.language);
    }
}

// An option naming a language wins over LC_ALL and over the own language. An empty option falls
// back to LC_ALL's ru even when the own language is en.
TEST(Language, TheOptionWinsOverTheSystem) {
    Environment env;
    env.set("LC_ALL", "ru_RU.UTF-8");
    texts::LanguageScope keep("ru");
    EXPECT_EQ(texts::ChooseLanguage("en", "ru"), "en");
    EXPECT_EQ(texts::ChooseLanguage("ru", "en"), "ru");
    EXPECT_EQ(texts::ChooseLanguage("", "en"), "ru");
}

}  // namespace
