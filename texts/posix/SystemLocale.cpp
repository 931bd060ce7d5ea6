// The locale of messages as the C library would pick it, read from the environment alone, so an
// uninstalled locale still says which language is wanted.
#include <cstdlib>

#include "texts/Language.h"

namespace texts {

std::string SystemLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;  // an empty variable counts as unset
    }
    return "";
}

}  // namespace texts
