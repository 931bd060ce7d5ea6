// The user's interface language, the one Windows shows its own menus in, as a locale name.
#include <windows.h>

#include "texts/Language.h"

namespace texts {

std::string SystemLocale() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID lcid = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    const int n = ::LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0);
    std::string out;
    // Locale names are ASCII ("ru-RU").
    for (int i = 0; i + 1 < n; ++i) out += static_cast<char>(name[i] < 0x80 ? name[i] : '?');
    return out;
}

}  // namespace texts
