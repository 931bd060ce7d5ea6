// The window program's start, Windows half: the roaming application data folder.
#include "ui/SystemStart.h"

#include <cstdlib>

#include "texts/Texts.h"
#include "ui/ConfigLocation.h"

namespace ui::sys {

std::filesystem::path UserConfigFolderPath() {
    // Windows keeps a user's settings in the roaming application data folder. Its name is read
    // wide: a Russian user's profile has letters the narrow environment cannot carry.
    const wchar_t* appData = _wgetenv(L"APPDATA");
    return appData && appData[0] ? std::filesystem::path(appData) / kUserConfigFolder : std::filesystem::path();
}

std::string PathText(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
}

std::string UserConfigHelp() { return texts::Text(texts::Msg::ConfHelpUserConfigWindows); }

// The window drawn with the system's controls takes no options of its own.
std::string ToolkitOptionsHelp() { return {}; }

}  // namespace ui::sys
