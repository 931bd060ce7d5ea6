// Reading a catalogue in gettext's PO form: the entries a translator's tools write.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace texts {

struct PoFile {
    std::map<std::string, std::string> entries;  // msgid -> msgstr; untranslated and fuzzy left out
    std::vector<std::string> errors;             // lines that could not be read, "line N: why"
};

// The header entry (msgid "") and obsolete entries are skipped; a fuzzy entry counts as
// untranslated, as msgfmt counts it.
PoFile ParsePo(std::string_view text);

}  // namespace texts
