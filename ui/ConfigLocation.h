// Where Config.ini lives. Started from a shell, the window keeps it in the working directory,
// as it always did; started from the desktop menu (--user-config), in a folder of the user's
// own, so the choices never land in whatever folder the menu started it in.
#pragma once

#include <string>

namespace ui {

// The user's folder name under the configuration base.
inline constexpr const char* kUserConfigFolder = "pp_conf";

// $XDG_CONFIG_HOME/pp_conf when XDG_CONFIG_HOME is an absolute path (a relative one is
// ignored, as the XDG base directory rules say), else <home>/.config/pp_conf; empty when
// neither is known. Either argument may be null.
std::string UserConfigFolder(const char* xdgConfigHome, const char* home);

// The Config.ini path the window reads and writes: the bare name (working directory), or the
// file in the user's folder, which is made with its parents when missing. Should that fail,
// the path is still returned and a line goes to standard error: the window then runs on its
// defaults and saves nothing, as in any folder it may not write to.
std::string ConfigIniPath(bool userConfig);

}  // namespace ui
