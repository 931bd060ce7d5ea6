// pp_ctl's settings file (a clone of another counter's settings) and its FIELD=VALUE words:
// anything a person or a script may hand it. Whatever is accepted must stay inside the ranges
// the window allows, and the record built from it must keep every byte it was not told to change.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/SettingsFields.h"

namespace {
void Check(const cli::Changes& c) {
    if (c.distance && (*c.distance < cli::kMinDistance || *c.distance > cli::kMaxDistance)) __builtin_trap();
    if (c.baud && proto::SpeedIndex(*c.baud) < 0) __builtin_trap();
    if (c.modeSet & c.modeClear) __builtin_trap();
    if ((c.modeSet | c.modeClear) & cli::kUnknownModeBits) __builtin_trap();

    proto::DeviceSettings read{};
    std::memset(&read, 0xA5, sizeof read);
    const proto::DeviceSettings sent = cli::ApplyChanges(read, c);
    if (std::memcmp(sent.Opaque1, read.Opaque1, sizeof read.Opaque1) != 0 || sent.Opaque2 != read.Opaque2) __builtin_trap();
    if ((sent.Mode & cli::kUnknownModeBits) != (read.Mode & cli::kUnknownModeBits)) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] & 1) {
            Check(cli::ParseSettingsJson(text, (data[0] & 2) != 0));
        } else {
            // Words as a shell would hand them: split at blanks.
            std::vector<std::string> words;
            std::string w;
            for (char ch : text + " ") {
                if (ch == ' ' || ch == '\n') {
                    if (!w.empty()) words.push_back(w);
                    w.clear();
                } else {
                    w += ch;
                }
            }
            cli::Changes c;
            cli::ParseAssignments(words, &c);
            Check(c);
        }
    } catch (const cli::UsageError&) {
        // Refused with a message: the right end for bad input.
    }
    return 0;
}
