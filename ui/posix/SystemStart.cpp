// The window program's start, POSIX half: the XDG folders, the password database's home.
#include "ui/SystemStart.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "texts/Texts.h"
#include "ui/ConfigLocation.h"

namespace ui::sys {

namespace {

// HOME is normally set; a session without it still has a home in the password database.
std::string HomeFromPasswd() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return {};
    return found->pw_dir;
}

}  // namespace

std::filesystem::path UserConfigFolderPath() {
    std::string name = UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (name.empty()) {
        const std::string home = HomeFromPasswd();
        name = UserConfigFolder(nullptr, home.c_str());
    }
    return name;
}

std::string PathText(const std::filesystem::path& p) { return p.string(); }

std::string UserConfigHelp() { return texts::Text(texts::Msg::ConfHelpUserConfigPosix); }

std::string ToolkitOptionsHelp() { return "\n" + texts::Text(texts::Msg::ConfHelpQtOptions) + "\n"; }

}  // namespace ui::sys
