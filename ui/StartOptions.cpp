#include "StartOptions.h"

#include <string_view>

#include "pp/Version.h"
#include "texts/Language.h"
#include "texts/Texts.h"
#include "ui/SystemStart.h"

namespace ui {

namespace {

using texts::Msg;
using texts::Text;

// Laid out for help2man, which makes the manual page from it. Where --user-config keeps the
// file, and the toolkit's own options, are each system's.
std::string Usage() {
    return Text(Msg::ConfHelp, {sys::UserConfigHelp(), texts::LanguageChoices()}) + "\n" + sys::ToolkitOptionsHelp();
}

// The language --lang names, looked for first so that the help and the errors speak it too;
// empty when none is given or it names no catalogue (the loop below says so).
std::string_view LanguageOption(int argc, const char* const* argv) {
    std::string_view found;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a.starts_with("--lang=")) found = a.substr(7);
        else if (a == "--lang" && i + 1 < argc) found = argv[++i];
        else if (a == "--trace" && i + 1 < argc) ++i;  // a trace file may be called --lang
    }
    return texts::IsLanguage(found) ? found : std::string_view();
}

}  // namespace

StartOptions ParseStartOptions(int argc, const char* const* argv) {
    StartOptions o;
    o.language = texts::ChooseLanguage(LanguageOption(argc, argv), "ru");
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
                o.error = "pp_conf: " + Text(Msg::ConfTraceNeedsFile) + "\n";
                break;
            }
            o.tracePath = argv[++i];
        }
        std::string_view lang;
        if (a.starts_with("--lang=")) {
            lang = a.substr(7);
        } else if (a == "--lang") {
            if (i + 1 >= argc) {
                o.error = "pp_conf: " + Text(Msg::ConfLangNeedsValue, {texts::LanguageChoices()}) + "\n";
                break;
            }
            lang = argv[++i];
        }
        if ((a == "--lang" || a.starts_with("--lang=")) && !texts::IsLanguage(lang)) {
            o.error = "pp_conf: " + Text(Msg::CtlNoLanguage, {lang, texts::LanguageChoices()}) + "\n";
            break;
        }
    }
    return o;
}

}  // namespace ui
