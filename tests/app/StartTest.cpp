// pp_conf's start: its own options, and the user's folder for Config.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pp/Version.h"
#include "texts/Texts.h"
#include "ui/ConfigLocation.h"
#include "ui/StartOptions.h"

namespace {

// One start case: the arguments after the program name, whether they ask for the user's
// Config.ini, and the start of the text the start answers with, such as help or version, instead
// of opening the window.
struct OptionsCase {
    const char* name;
    std::vector<const char*> args;
    bool userConfig;
    const char* answerStart;  // empty: the window starts
};

// Gives each case its own name in the test's output, in place of the struct's bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class StartOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// Puts "pp_conf" first, as argv[0] would be, then the case's arguments. Qt's own options, such as
// "-platform offscreen", may stand around ours; "--user-config" is still found among them.
TEST_P(StartOptionsTest, PicksOutItsOwnAndLeavesTheRestToQt) {
    std::vector<const char*> argv{"pp_conf"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const ui::StartOptions o = ui::ParseStartOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.userConfig, GetParam().userConfig);
    // A prefix check: substr cuts the answer to the length of answerStart, so "Usage: pp_conf"
    // matches the whole help text.
    EXPECT_EQ(o.answer.substr(0, std::string(GetParam().answerStart).size()), GetParam().answerStart);
    // An empty answerStart is a prefix of every answer, so this line is what holds the
    // window-start cases to an empty answer.
    EXPECT_EQ(o.answer.empty(), std::string(GetParam().answerStart).empty());
}

// In "shortHelpWins", -h comes before --version and the help is answered, while the earlier
// --user-config still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartOptionsTest,
    ::testing::Values(OptionsCase{"none", {}, false, ""},
                      OptionsCase{"menu", {"--user-config"}, true, ""},
                      OptionsCase{"qtOptionsPassed", {"-platform", "offscreen", "--user-config", "-style", "x"}, true, ""},
                      OptionsCase{"help", {"--lang", "en", "--help"}, false, "Usage: pp_conf [OPTION]..."},
                      OptionsCase{"shortHelpWins", {"--lang=en", "--user-config", "-h", "--version"}, true, "Usage: pp_conf"},
                      // The window's own language is the help's too.
                      OptionsCase{"helpInRussian", {"--help", "--lang", "ru"}, false, "Использование: pp_conf [ПАРАМЕТР]..."},
                      OptionsCase{"version", {"--version"}, false, "pp_conf " PP_VERSION "\n"},
                      // After "--" nothing is an option of ours.
                      OptionsCase{"afterDashDash", {"--", "--help", "--user-config"}, false, ""}));

// The file name may follow as the next argument or after "="; "-" is kept as given. A --trace with
// nothing after it leaves the path empty and sets an error.
TEST(StartOptionsTrace, TakesAFileOrSaysItIsMissing) {
    struct Case {
        std::vector<const char*> args;
        const char* path;
        bool error;
    } cases[] = {
        {{"--trace", "/tmp/t.log"}, "/tmp/t.log", false},
        {{"--trace=-", "--user-config"}, "-", false},
        {{"--user-config", "--trace"}, "", true},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"pp_conf"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ui::StartOptions o = ui::ParseStartOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(o.tracePath, c.path);
        EXPECT_EQ(!o.error.empty(), c.error);
    }
}

// Each case is parsed inside a LanguageScope built from the language that was current before it.
TEST(StartOptionsLanguage, TheOptionChoosesTheWindowsLanguageOrSaysWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* language;  // "" when the options cannot be used
        const char* connect;   // the designed connect button in that language
    } cases[] = {
        {{"--lang", "en"}, "en", "Connect"},
        {{"--lang=ru", "--user-config"}, "ru", "Подключится"},
        {{"--lang", "de"}, "", nullptr},
        {{"--lang=RU"}, "", nullptr},
        {{"--user-config", "--lang"}, "", nullptr},
    };
    for (const Case& c : cases) {
        texts::LanguageScope keep(texts::CurrentLanguage());
        std::vector<const char*> argv{"pp_conf"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ui::StartOptions o = ui::ParseStartOptions(static_cast<int>(argv.size()), argv.data());
        // The last argument tells the cases apart in a failure's trace.
        SCOPED_TRACE(c.args.back());
        // An unknown language ("de"), one in capitals ("RU") or a missing one must give an error
        // that names the option and the choices "ru|en".
        if (!*c.language) {
            EXPECT_NE(o.error.find("--lang"), std::string::npos) << o.error;
            EXPECT_NE(o.error.find("ru|en"), std::string::npos) << o.error;
            continue;
        }
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.language, c.language);
        // Parsing changes the current language itself, so the designed connect button's text
        // follows the option.
        EXPECT_EQ(texts::CurrentLanguage(), c.language);
        EXPECT_EQ(texts::Text(texts::Msg::ButtonConnectDesigned), c.connect);
    }
}

// The start's errors speak the language the options chose, English and Russian alike.
TEST(StartOptionsLanguage, ErrorsSpeakTheChosenLanguage) {
    // Whole error texts, with the final newline. In the third case the first "--lang ru" has
    // already taken effect, so the error for the bare second --lang is in Russian.
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--lang", "en", "--trace"}, "pp_conf: --trace needs a file name (- for standard error)\n"},
        {{"--lang=ru", "--trace"}, "pp_conf: --trace: нужно имя файла (- для стандартного потока ошибок)\n"},
        {{"--lang", "ru", "--lang"}, "pp_conf: --lang: нужен язык: ru|en\n"},
    };
    for (const Case& c : cases) {
        texts::LanguageScope keep(texts::CurrentLanguage());
        std::vector<const char*> argv{"pp_conf"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(ui::ParseStartOptions(static_cast<int>(argv.size()), argv.data()).error, c.error);
    }
}

// A nullptr in xdg stands for an unset XDG_CONFIG_HOME.
struct FolderCase {
    const char* name;
    const char* xdg;
    const char* home;
    const char* folder;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class UserConfigFolderTest : public ::testing::TestWithParam<FolderCase> {};

// An absolute XDG base gets "pp_conf" added. An unset, empty or relative one falls back to home +
// "/.config/pp_conf". With neither known, the result is empty.
TEST_P(UserConfigFolderTest, XdgFirstThenHome) {
    EXPECT_EQ(ui::UserConfigFolder(GetParam().xdg, GetParam().home), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserConfigFolderTest,
    ::testing::Values(FolderCase{"xdg", "/x/conf", "/home/u", "/x/conf/pp_conf"},
                      FolderCase{"xdgUnset", nullptr, "/home/u", "/home/u/.config/pp_conf"},
                      FolderCase{"xdgEmpty", "", "/home/u", "/home/u/.config/pp_conf"},
                      // A relative base would follow the working directory: the menu's folder.
                      FolderCase{"xdgRelative", "conf", "/home/u", "/home/u/.config/pp_conf"},
                      FolderCase{"nothingKnown", nullptr, "", ""}));

}  // namespace
