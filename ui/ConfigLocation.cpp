#include "ConfigLocation.h"

#include <cstdio>
#include <filesystem>

#include "ui/SystemStart.h"

namespace ui {

std::string UserConfigFolder(const char* xdgConfigHome, const char* home) {
    namespace fs = std::filesystem;
    if (xdgConfigHome && xdgConfigHome[0] == '/') return (fs::path(xdgConfigHome) / kUserConfigFolder).string();
    if (home && home[0] != '\0') return (fs::path(home) / ".config" / kUserConfigFolder).string();
    return {};
}

std::string ConfigIniPath(bool userConfig) {
    namespace fs = std::filesystem;
    if (!userConfig) return "Config.ini";
    const fs::path folder = sys::UserConfigFolderPath();
    if (folder.empty()) {
        std::fputs("pp_conf: no home folder known; Config.ini stays in the working directory\n", stderr);
        return "Config.ini";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) std::fprintf(stderr, "pp_conf: cannot make %s: %s\n", sys::PathText(folder).c_str(), ec.message().c_str());
    return sys::PathText(folder / "Config.ini");
}

}  // namespace ui
