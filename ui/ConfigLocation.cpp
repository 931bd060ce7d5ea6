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

// A path as the rest of the program takes file names: UTF-8 on Windows, the bytes elsewhere.
std::string PathText(const std::filesystem::path& p) {
#ifdef _WIN32
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
#else
    return p.string();
#endif
}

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
    // Windows keeps a user's settings in the roaming application data folder. Its name is read
    // wide: a Russian user's profile has letters the narrow environment cannot carry.
    const wchar_t* appData = _wgetenv(L"APPDATA");
    const fs::path folder = appData && appData[0] ? fs::path(appData) / kUserConfigFolder : fs::path();
#else
    std::string name = UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (name.empty()) {
        const std::string home = HomeFromPasswd();
        name = UserConfigFolder(nullptr, home.c_str());
    }
    const fs::path folder = name;
#endif
    if (folder.empty()) {
        std::fputs("pp_conf: no home folder known; Config.ini stays in the working directory\n", stderr);
        return "Config.ini";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) std::fprintf(stderr, "pp_conf: cannot make %s: %s\n", PathText(folder).c_str(), ec.message().c_str());
    return PathText(folder / "Config.ini");
}

}  // namespace ui
