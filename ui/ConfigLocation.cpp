/*
 * Works out where Config.ini is read and written. Without the user folder it is the bare name in
 * the working directory. With it, the name sits inside a per-user folder, which is made with its
 * parents first. Failing to find or make that folder is only reported on standard error, and a
 * path is still returned.
 */
#include "ConfigLocation.h"

#include <cstdio>
#include <filesystem>

#include "texts/Texts.h"
#include "ui/SystemStart.h"

namespace ui {

std::string UserConfigFolder(const char* xdgConfigHome, const char* home) {
    namespace fs = std::filesystem;
    // A relative XDG_CONFIG_HOME falls through to the home folder: xdgConfigHome "cfg" with home
    // "/h" gives "/h/.config/pp_conf".
    if (xdgConfigHome && xdgConfigHome[0] == '/') return (fs::path(xdgConfigHome) / kUserConfigFolder).string();
    if (home && home[0] != '\0') return (fs::path(home) / ".config" / kUserConfigFolder).string();
    return {};
}

std::string ConfigIniPath(bool userConfig) {
    namespace fs = std::filesystem;
    if (!userConfig) return "Config.ini";
    const fs::path folder = sys::UserConfigFolderPath();
    // With no folder known, the working-directory name is used, so the window still runs.
    if (folder.empty()) {
        std::fprintf(stderr, "pp_conf: %s\n", texts::Text(texts::Msg::ConfNoHomeFolder).c_str());
        return "Config.ini";
    }
    std::error_code ec;
    // The error_code overload reports instead of throwing, and a folder that already exists is no
    // error.
    fs::create_directories(folder, ec);
    // The system's reason stays in the system's words.
    if (ec)
        std::fprintf(stderr, "pp_conf: %s\n",
                     texts::Text(texts::Msg::ConfCannotMakeFolder, {sys::PathText(folder), ec.message()}).c_str());
    // Returned even after a failed create; saving there then simply fails.
    return sys::PathText(folder / "Config.ini");
}

}  // namespace ui
