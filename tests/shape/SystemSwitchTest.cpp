// Portable files stay portable: a test of the system (_WIN32, __linux__...) is made only in a
// per-system folder (linux/, posix/, windows/, the Windows view's win32/) or a program's
// main.cpp, and anywhere else it fails here. The build chooses the per-system files.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Sources.h"

namespace {

// A preprocessor condition that names a system.
bool IsSystemSwitch(const std::string& line) {
    // Group 2 takes the rest of an if-family directive up to the first '/', so a trailing comment
    // cannot make a switch: "#if PP_TRACE  // not on _WIN32" leaves " PP_TRACE  ", which names no
    // system. #endif, #define and #include are not in the list, so they never count.
    static const std::regex condition(R"(^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b([^/]*))");
    // The \b on each side needs the whole name, so WIN32_LEAN_AND_MEAN does not match WIN32,
    // because '_' is a word character and there is no boundary after WIN32.
    static const std::regex system(
        R"(\b(_WIN32|_WIN64|WIN32|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__|__linux__|__linux|linux|__gnu_linux__|)"
        R"(__unix__|__unix|__APPLE__|__MACH__|__FreeBSD__|__NetBSD__|__OpenBSD__|__DragonFly__|__sun|__ANDROID__)\b)");
    std::smatch m;
    if (!std::regex_search(line, m, condition)) return false;
    // Only the condition text is searched, never the directive word or the whole line.
    const std::string rest = m[2].str();
    return std::regex_search(rest, system);
}

// Pins the forms the regexes must tell apart: spacing around '#', defined() with and without
// brackets, comparisons, and the lookalikes in defines, includes, endif comments and plain code.
TEST(SystemSwitches, AreRecognisedInEveryFormTheyTake) {
    struct Case {
        const char* line;
        bool isSwitch;
    };
    const Case cases[] = {
        {"#ifdef _WIN32", true},
        {"  #  ifndef _WIN32", true},
        {"#if defined(__linux__) && !defined(NDEBUG)", true},
        {"#elif defined __APPLE__", true},
        {"#if _MSC_VER >= 1930", true},
        {"#ifdef __FreeBSD__", true},
        {"#ifndef WIN32_LEAN_AND_MEAN", false},  // a setting for windows.h, no test of the system
        {"#define WIN32_LEAN_AND_MEAN", false},
        {"#include <windows.h>", false},
        {"#endif  // _WIN32", false},
        {"#if PP_TRACE  // not on _WIN32", false},
        {"// #ifdef _WIN32 was here", false},
        {"const bool onWindows = false;  // _WIN32", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSystemSwitch(c.line), c.isSwitch) << c.line;
}

// Folder names are matched whole, so "linuxish" is not "linux", and only a file named exactly
// main.cpp counts as a program's entry.
TEST(SystemSwitches, OnlyPerSystemFoldersAndProgramEntriesMayChoose) {
    struct Case {
        const char* file;
        bool may;
    };
    const Case cases[] = {
        {"links/linux/Tty.cpp", true},        {"links/posix/Termios.cpp", true},
        {"ui/windows/ConfigIniFile.cpp", true}, {"ui/win32/FormView.cpp", true},
        {"cli/main.cpp", true},               {"ui/qt/main.cpp", true},
        {"ui/DeviceWatch.cpp", false},        {"protocol/Clock.cpp", false},
        {"cli/JsonOutput.cpp", false},        {"ui/qt/Session.cpp", false},
        {"links/linuxish/Tty.cpp", false},    {"cli/domain.cpp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(shape::MayChooseSystem(c.file), c.may) << c.file;
}

// Each parameter is a top-level folder below the source tree, and Lines walks it recursively.
class PortableFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(PortableFiles, TestNoSystem) {
    // Every offending line is collected as file:line: text, so a single failure lists them all.
    std::string found;
    for (const shape::SourceLine& l : shape::Lines(GetParam()))
        if (!shape::MayChooseSystem(l.file) && IsSystemSwitch(l.text))
            found += "\n  " + l.file + ":" + std::to_string(l.number) + ": " + l.text;
    EXPECT_TRUE(found.empty()) << "system switches in portable files (move them to a per-system file):" << found;
}

// The name generator uses the folder name as the test name, giving
// Tree/PortableFiles.TestNoSystem/ui and the like.
INSTANTIATE_TEST_SUITE_P(Tree, PortableFiles,
                         ::testing::Values("protocol", "texts", "report", "links", "sim", "ui", "cli", "tests", "bench", "fuzz"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
