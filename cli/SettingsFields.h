// The settings a person may change, by name, with the ranges the window allows; the changes
// from FIELD=VALUE words and from a settings file; and the comparison of two records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Records.h"

namespace cli {

struct ModeBitField {
    const char* name;   // FIELD=VALUE name and JSON key (with _ in JSON, either on the command line)
    uint8_t bit;  // what "on" means is in the catalogue (HumanOutput.cpp)
};
extern const ModeBitField kModeBits[5];

// The speeds the counter's speed field knows, for messages: "19200, 57600, 115200".
std::string SpeedList();

// The window's distance track bar, in cm.
inline constexpr int kMinDistance = proto::MinDistance;
inline constexpr int kMaxDistance = proto::MaxDistance;

// Fields to set; those left empty keep what the counter has.
struct Changes {
    std::optional<uint8_t> address;
    std::optional<int32_t> baud;
    std::optional<uint8_t> distance;
    uint8_t modeSet = 0;    // bits to switch on
    uint8_t modeClear = 0;  // bits to switch off
    bool empty() const { return !address && !baud && !distance && !modeSet && !modeClear; }
};

// Adds FIELD=VALUE words to the changes; a field may be named once. Throws UsageError naming
// the field and what it takes.
void ParseAssignments(const std::vector<std::string>& words, Changes* changes);

// A settings file as `pp_ctl settings --json` prints it. Every field must be there and
// valid, each once (with keepAddress the address is checked but not taken); unknown keys are
// refused. With asRead a speed or distance no counter has is taken as it stands, as the file of
// a counter that has one holds it: for comparing, never for writing. Throws UsageError.
Changes ParseSettingsJson(const std::string& text, bool keepAddress, bool asRead = false);

// The record to send: the one read from the counter with only the changed fields touched.
proto::DeviceSettings ApplyChanges(const proto::DeviceSettings& read, const Changes& changes);

// One field whose value differs between two records: as scripts read it ("98 cm", the same in
// every language) and as a person reads it (the units in the reader's language).
struct FieldChange {
    std::string name;
    std::string before;
    std::string after;
    std::string shownBefore;
    std::string shownAfter;
};
// Every field that differs, the bytes the tool does not interpret included.
std::vector<FieldChange> CompareSettings(const proto::DeviceSettings& before, const proto::DeviceSettings& after);

// How a counter's settings differ from an approved file's: the bytes the file does not set
// are the counter's own, so they never differ.
std::vector<FieldChange> CompareWithFile(const proto::DeviceSettings& read, const Changes& file);

// The JSON key of a field name: '-' becomes '_'.
std::string JsonKey(const char* name);
// "11 22 33 44 55 66 77 88 5A": the eight opaque bytes and the one after the distance.
std::string OtherBytes(const proto::DeviceSettings& s);
// Readings no counter gives: a supply voltage that is no number or beyond any supply, a speed
// the counter's speed field does not know, a distance outside the beam's range. They are shown
// as implausible, never as a reading.
bool PlausibleVoltage(float volts);
// The names of the settings fields whose values are implausible ("baud", "distance").
std::vector<std::string> ImplausibleSettings(const proto::DeviceSettings& s);

// The mode bits this tool has no name for.
inline constexpr uint8_t kUnknownModeBits = 0xE0;

}  // namespace cli
