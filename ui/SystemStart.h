// What the window program's start takes from each system (ui/posix/, ui/windows/): where the
// user's own folder is, how a path is written out, and the lines of the help that differ.
#pragma once

#include <filesystem>
#include <string>

namespace ui::sys {

// The folder --user-config keeps Config.ini in; empty when the system knows no home.
std::filesystem::path UserConfigFolderPath();

// A path as the rest of the program takes file names: UTF-8 on Windows, the bytes elsewhere.
std::string PathText(const std::filesystem::path& p);

// The help's lines after "--user-config  keep Config.ini in the user's own folder,": where
// that folder is, in the current language, with no newline after the last.
std::string UserConfigHelp();
// The help's closing lines on the toolkit's own options; empty where the view takes none.
std::string ToolkitOptionsHelp();

}  // namespace ui::sys
