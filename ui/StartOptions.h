// pp_conf's own command-line options. They are picked out before Qt starts, so --help and
// --version work without a display; everything else is left for Qt, which takes its own
// (-platform, -style, ...) and ignores the rest.
#pragma once

#include <string>

namespace ui {

struct StartOptions {
    bool userConfig = false;  // --user-config: Config.ini in the user's folder (the menu entry)
    std::string tracePath;    // --trace FILE: every frame appended to FILE ("-": standard error)
    // --lang CODE, else the system's setting: the language of every text of the window.
    std::string language;
    // Set when the options cannot be used: print it to standard error and end with 2.
    std::string error;
    // Set for --help and --version: print it to standard output and end with 0.
    std::string answer;
};

// Also makes the chosen language the one the window's texts are taken in.
StartOptions ParseStartOptions(int argc, const char* const* argv);

}  // namespace ui
