#include "StartOptions.h"

#include <string_view>

#include "pp/Version.h"
#include "texts/Language.h"
#include "texts/Texts.h"
#include "ui/SystemStart.h"

namespace ui {

namespace {

// Laid out for help2man, which makes the manual page from it. Where --user-config keeps the
// file, and the toolkit's own options, are each system's.
std::string Usage() {
    std::string usage =
        "Usage: pp_conf [OPTION]...\n"
        "Set up and watch a Kelvarion infrared passenger counter through its own USB\n"
        "converter, a USB-RS485 adapter or a serial port.\n"
        "\n"
        "Options:\n"
        "      --user-config  keep Config.ini in the user's own folder,\n";
    usage += sys::kUserConfigHelp;
    usage +=
        "                     Without it Config.ini is kept in the working directory.\n"
        "      --trace FILE   append a line for every frame sent and received to FILE\n"
        "                     (- for standard error): time, direction, bytes, verdict\n"
        "      --lang CODE    the window's language: " + texts::LanguageChoices() + "; without it the\n"
        "                     language of LC_ALL, LC_MESSAGES or LANG (Windows: of the\n"
        "                     user's interface), Russian for C, English for others\n"
        "  -h, --help         display this help and exit\n"
        "      --version      output version information and exit\n";
    usage += sys::kToolkitOptionsHelp;
    return usage;
}

}  // namespace

StartOptions ParseStartOptions(int argc, const char* const* argv) {
    StartOptions o;
    std::string_view lang;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            o.answer = Usage();
            break;
        }
        if (a == "--version") {
            o.answer = "pp_conf " PP_VERSION "\n";
            break;
        }
        if (a == "--user-config") o.userConfig = true;
        if (a.starts_with("--trace=")) {
            o.tracePath = a.substr(8);
        } else if (a == "--trace") {
            if (i + 1 >= argc) {
                o.error = "pp_conf: --trace needs a file name (- for standard error)\n";
                break;
            }
            o.tracePath = argv[++i];
        }
        if (a.starts_with("--lang=")) {
            lang = a.substr(7);
        } else if (a == "--lang") {
            if (i + 1 >= argc) {
                o.error = "pp_conf: --lang needs a language: " + texts::LanguageChoices() + "\n";
                break;
            }
            lang = argv[++i];
        }
        if ((a == "--lang" || a.starts_with("--lang=")) && !texts::IsLanguage(lang)) {
            o.error = "pp_conf: --lang: no language '" + std::string(lang) + "'; there are " + texts::LanguageChoices() + "\n";
            break;
        }
    }
    o.language = texts::ChooseLanguage(lang, "ru");
    return o;
}

}  // namespace ui
