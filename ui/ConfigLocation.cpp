#include "ConfigLocation.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ui {

namespace {

#ifndef _WIN32
// HOME is normally set; a session without it still has a home in the password database.
std::string HomeFromPasswd() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return {};
    return found->pw_dir;
}
#endif

}  // namespace

std::string UserConfigFolder(const char* xdgConfigHome, const char* home) {
    namespace fs = std::filesystem;
    if (xdgConfigHome && xdgConfigHome[0] == '/') return (fs::path(xdgConfigHome) / kUserConfigFolder).string();
    if (home && home[0] != '\0') return (fs::path(home) / ".config" / kUserConfigFolder).string();
    return {};
}

std::string ConfigIniPath(bool userConfig) {
    namespace fs = std::filesystem;
    if (!userConfig) return "Config.ini";
#ifdef _WIN32
    // Windows keeps a user's settings in the roaming application data folder.
    const char* appData = std::getenv("APPDATA");
    std::string folder = appData && appData[0] ? (fs::path(appData) / kUserConfigFolder).string() : std::string();
#else
    std::string folder = UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (folder.empty()) {
        const std::string home = HomeFromPasswd();
        folder = UserConfigFolder(nullptr, home.c_str());
    }
#endif
    if (folder.empty()) {
        std::fputs("pp_conf: no home folder known; Config.ini stays in the working directory\n", stderr);
        return "Config.ini";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) std::fprintf(stderr, "pp_conf: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return (fs::path(folder) / "Config.ini").string();
}

}  // namespace ui
