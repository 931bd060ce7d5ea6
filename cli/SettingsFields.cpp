/*
 * Turns requested settings changes into one Changes record, whether they come as name=value words
 * or as a JSON document shaped like the output of settings --json; both paths use the same range
 * checks. Mode bits are kept as a set mask and a clear mask, so only the bits that were named
 * change. ApplyChanges lays a Changes over the settings read from the counter. CompareSettings
 * lists the fields that differ, each with English text for scripts and localized text for people.
 */
#include "cli/SettingsFields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "cli/Options.h"
#include "protocol/FrameObserver.h"
#include "texts/Texts.h"

namespace cli {

// Names use hyphens, and JsonKey turns them into snake_case keys. The order of this table sets the
// order used by FieldList, the JSON checks and CompareSettings.
const ModeBitField kModeBits[5] = {
    {"combined", proto::ModeCombined},
    {"indication", proto::ModeIndication},
    {"count-when-switch-open", proto::ModeCountWhenSwitchOpen},
    {"swap-in-out", proto::ModeSwapInOut},
    {"ignore-door-motion", proto::ModeIgnoreDoorMotion},
};

namespace {

using texts::Msg;
using texts::Text;

// Far above any vehicle's supply; a reading beyond it is a fault of the counter or the line.
constexpr float kMaxSupplyVoltage = 100.0f;

// This lets "swap_in_out=on" on the command line match "swap-in-out".
std::string Normalised(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Accepts only 1 to 10 plain decimal digits. A sign, a space or an empty value such as "distance="
// gives nullopt, which is reported as "not a number".
std::optional<long> Whole(const std::string& s) {
    if (s.empty() || s.size() > 10 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stol(s);
}

// Range checks shared by the command line and the file; `value` is what the user wrote.
uint8_t CheckAddress(long v, const std::string& value) {
    // For example, 256 is refused, while 0 and 255 are accepted.
    if (v < 0 || v > 255) throw UsageError(Text(Msg::FieldAddressRange, {value}));
    return static_cast<uint8_t>(v);
}
int32_t CheckBaud(long v, const std::string& value) {
    // The v > 115200 check runs before the cast, so the cast is always in range. A speed that
    // SpeedIndex does not know, such as 1234, is refused.
    if (v < 0 || v > 115200 || proto::SpeedIndex(static_cast<int32_t>(v)) < 0)
        throw UsageError(Text(Msg::FieldBaudNotSpeed, {value, SpeedList()}));
    return static_cast<int32_t>(v);
}
uint8_t CheckDistance(long v, const std::string& value) {
    if (v < kMinDistance || v > kMaxDistance)
        throw UsageError(Text(Msg::FieldDistanceRange, {value, std::to_string(kMinDistance), std::to_string(kMaxDistance)}));
    return static_cast<uint8_t>(v);
}

// Keeps the two masks disjoint, and a later call for the same bit wins. For example, turning 0x04
// on puts it into modeSet and takes it out of modeClear.
void SetBit(Changes* c, uint8_t bit, bool on) {
    if (on) {
        c->modeSet |= bit;
        c->modeClear &= static_cast<uint8_t>(~bit);
    } else {
        c->modeClear |= bit;
        c->modeSet &= static_cast<uint8_t>(~bit);
    }
}

const ModeBitField* ModeBitByName(const std::string& name) {
    for (const ModeBitField& f : kModeBits)
        if (Normalised(name) == f.name) return &f;
    return nullptr;
}

std::string FieldList() {
    std::string s = "address, baud, distance";
    for (const ModeBitField& f : kModeBits) s += std::string(", ") + f.name;
    return s;
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

std::string SpeedList() {
    std::string s;
    // The speeds appear in the order of KnownSpeeds, separated by commas, for error messages.
    for (int32_t speed : proto::KnownSpeeds) s += (s.empty() ? "" : ", ") + std::to_string(speed);
    return s;
}

// Does the reverse of Normalised, for example "swap-in-out" becomes "swap_in_out".
std::string JsonKey(const char* name) {
    std::string k = name;
    std::replace(k.begin(), k.end(), '-', '_');
    return k;
}

std::string OtherBytes(const proto::DeviceSettings& s) {
    // The bytes of Opaque1 come first, followed by Opaque2, as one hex string.
    std::vector<uint8_t> b(s.Opaque1, s.Opaque1 + sizeof s.Opaque1);
    b.push_back(s.Opaque2);
    return proto::HexBytes(b);
}

// NaN, infinities, negative readings and anything above 100 V all fail.
bool PlausibleVoltage(float volts) { return std::isfinite(volts) && volts >= 0 && volts <= kMaxSupplyVoltage; }

std::vector<std::string> ImplausibleSettings(const proto::DeviceSettings& s) {
    std::vector<std::string> out;
    // Only baud and distance are checked; every byte is a valid address.
    if (proto::SpeedIndex(s.BaudRate) < 0) out.push_back("baud");
    if (s.Distance < kMinDistance || s.Distance > kMaxDistance) out.push_back("distance");
    return out;
}

void ParseAssignments(const std::vector<std::string>& words, Changes* c) {
    // Names are stored normalised, so "swap_in_out=on swap-in-out=off" counts as the same field
    // given twice.
    std::vector<std::string> named;
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        // A word like "=5" has no name and is refused the same way as a word without "=".
        if (eq == std::string::npos || eq == 0)
            throw UsageError(Text(Msg::FieldNoAssignment, {word, FieldList()}));
        const std::string name = Normalised(word.substr(0, eq));
        const std::string value = word.substr(eq + 1);
        // Which of two values was meant cannot be told; the last one winning would hide a typo.
        if (std::find(named.begin(), named.end(), name) != named.end())
            throw UsageError(Text(Msg::FieldTwice, {name}));
        named.push_back(name);
        if (name == "address") {
            const auto v = Whole(value);
            if (!v) throw UsageError(Text(Msg::FieldAddressNotNumber, {value}));
            c->address = CheckAddress(*v, value);
        } else if (name == "baud") {
            const auto v = Whole(value);
            if (!v) throw UsageError(Text(Msg::FieldBaudNotNumber, {value, SpeedList()}));
            c->baud = CheckBaud(*v, value);
        } else if (name == "distance") {
            const auto v = Whole(value);
            if (!v)
                throw UsageError(Text(Msg::FieldDistanceNotNumber, {value, std::to_string(kMinDistance), std::to_string(kMaxDistance)}));
            c->distance = CheckDistance(*v, value);
        } else if (const ModeBitField* f = ModeBitByName(name)) {
            // The match is exact and case-sensitive, so "On" or "ON" is refused.
            static const char* const on[] = {"on", "1", "true", "yes"};
            static const char* const off[] = {"off", "0", "false", "no"};
            const bool isOn = std::any_of(std::begin(on), std::end(on), [&](const char* w) { return value == w; });
            const bool isOff = std::any_of(std::begin(off), std::end(off), [&](const char* w) { return value == w; });
            if (!isOn && !isOff) throw UsageError(Text(Msg::FieldNotOnOff, {f->name, value}));
            SetBit(c, f->bit, isOn);
        } else {
            // The error shows the name as the user wrote it, before normalising.
            throw UsageError(Text(Msg::FieldUnknown, {word.substr(0, eq), FieldList()}));
        }
    }
}

namespace {

// Parses the document; a key given twice in one object is refused, since which of its values
// was meant cannot be told.
nlohmann::json ParseUnique(const std::string& document) {
    // Nothing to parse is no broken JSON: byte 1 of nothing makes no sense to anyone.
    if (document.find_first_not_of(" \t\r\n") == std::string::npos) throw UsageError(Text(Msg::FileEmpty));
    // Holds one list of keys per open object, so the same key in two different objects, nested or
    // side by side, is not counted as a repeat.
    std::vector<std::vector<std::string>> open;  // the keys of each object being read
    std::string twice;
    // Always returns true, so the parser keeps every value. Duplicates are only recorded here and
    // reported after parsing.
    auto seen = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) open.emplace_back();
        if (event == Event::object_end && !open.empty()) open.pop_back();
        if (event == Event::key && !open.empty()) {
            const std::string key = parsed.get<std::string>();
            std::vector<std::string>& keys = open.back();
            // Only the first repeated key is kept for the message.
            if (std::find(keys.begin(), keys.end(), key) != keys.end() && twice.empty()) twice = key;
            keys.push_back(key);
        }
        return true;
    };
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(document, seen);
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte is the parser's position of the error in the document.
        throw UsageError(Text(Msg::FileNotJson, {std::to_string(e.byte)}));
    } catch (const nlohmann::json::exception&) {
        // A number too large for any type (1e999).
        throw UsageError(Text(Msg::FileNumberTooLarge));
    }
    // The check for repeated keys runs only after parsing succeeded, so a syntax error is reported
    // first.
    if (!twice.empty()) throw UsageError(Text(Msg::FileKeyTwice, {twice}));
    return j;
}

}  // namespace

// With asRead, a baud or distance that fits its field type is kept even when it fails the usual
// checks, so settings read from a counter can be loaded back. Without asRead, the same checks
// apply as on the command line.
Changes ParseSettingsJson(const std::string& document, bool keepAddress, bool asRead) {
    const nlohmann::json j = ParseUnique(document);
    if (!j.is_object()) throw UsageError(Text(Msg::FileNotObject));

    // What `settings --json` prints; mode_byte, other_bytes and implausible are told, never
    // taken: the target keeps its own.
    std::vector<std::string> known = {"address", "baud", "distance", "mode_byte", "other_bytes", "implausible"};
    for (const ModeBitField& f : kModeBits) known.push_back(JsonKey(f.name));
    // Only top-level keys are checked against the known list.
    for (const auto& item : j.items())
        if (std::find(known.begin(), known.end(), item.key()) == known.end())
            throw UsageError(Text(Msg::FileUnknownKey, {item.key()}));

    // The number, clamped to a value that is out of every range when it is out of long's. A
    // whole number written with a fraction or an exponent (100.0, 1e2) is that number.
    auto number = [&](const char* key, std::string* text) -> long {
        if (!j.contains(key)) throw UsageError(Text(Msg::FileMissingField, {key}));
        const nlohmann::json& v = j[key];
        *text = v.dump();
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (!std::isfinite(d) || d != std::floor(d)) throw UsageError(Text(Msg::FileNotWhole, {key, *text}));
            // Clamps to the range -1 to 2^30, which lies outside every valid range at both ends.
            // For example, 1e12 becomes 1073741824 and is then refused by CheckDistance. A value
            // like 100.0 becomes 100.
            return static_cast<long>(std::clamp(d, -1.0, static_cast<double>(1u << 30)));
        }
        if (!v.is_number_integer()) throw UsageError(Text(Msg::FileNotWhole, {key, *text}));
        if (v.is_number_unsigned()) return static_cast<long>(std::min<unsigned long long>(v.get<unsigned long long>(), 1u << 30));
        // Any negative value becomes -1.
        return static_cast<long>(std::max<long long>(v.get<long long>(), -1));
    };

    Changes c;
    std::string text;
    // With keepAddress the file's address is not taken, but a file with a broken one is still
    // a broken file.
    const long address = number("address", &text);
    // The address is checked even when keepAddress means it is not used.
    const uint8_t checkedAddress = CheckAddress(address, text);
    if (!keepAddress) c.address = checkedAddress;
    const long baud = number("baud", &text);
    // With asRead, a baud of 1234 is stored as is. A negative baud still goes to CheckBaud, which
    // refuses it.
    if (asRead && baud >= 0 && baud <= INT32_MAX)
        c.baud = static_cast<int32_t>(baud);
    else
        c.baud = CheckBaud(baud, text);
    const long distance = number("distance", &text);
    // With asRead, any value from 0 to 255 is stored as is.
    if (asRead && distance >= 0 && distance <= UINT8_MAX)
        c.distance = static_cast<uint8_t>(distance);
    else
        c.distance = CheckDistance(distance, text);
    for (const ModeBitField& f : kModeBits) {
        const std::string key = JsonKey(f.name);
        if (!j.contains(key)) throw UsageError(Text(Msg::FileMissingField, {key}));
        // Only a JSON boolean is accepted, so 1 or "on" is refused.
        if (!j[key].is_boolean()) throw UsageError(Text(Msg::FileNotBoolean, {key, j[key].dump()}));
        // Every known bit ends up in either the set mask or the clear mask, so the file fixes all
        // of them.
        SetBit(&c, f.bit, j[key].get<bool>());
    }
    return c;
}

proto::DeviceSettings ApplyChanges(const proto::DeviceSettings& read, const Changes& c) {
    // Fields that Changes does not name keep their read values, including the opaque bytes and the
    // unknown mode bits.
    proto::DeviceSettings s = read;
    if (c.address) s.Address = *c.address;
    if (c.baud) s.BaudRate = *c.baud;
    if (c.distance) s.Distance = *c.distance;
    // Bits in neither mask are kept. For example, Mode 0x05 with set 0x02 and clear 0x01 gives
    // (0x07) & ~0x01 = 0x06.
    s.Mode = static_cast<uint8_t>((s.Mode | c.modeSet) & ~c.modeClear);
    return s;
}

// Returns only the fields that differ, so equal settings give an empty list. Each entry holds the
// English old and new values, then the localized ones.
std::vector<FieldChange> CompareSettings(const proto::DeviceSettings& a, const proto::DeviceSettings& b) {
    std::vector<FieldChange> out;
    // A value without a unit reads the same to scripts and people.
    const auto plain = [&](const char* name, const std::string& x, const std::string& y) { out.push_back({name, x, y, x, y}); };
    const auto unit = [&](const char* name, long x, long y, const char* english, Msg shown) {
        const std::string sx = std::to_string(x), sy = std::to_string(y);
        out.push_back({name, sx + english, sy + english, Text(shown, {sx}), Text(shown, {sy})});
    };
    if (a.Address != b.Address) plain("address", std::to_string(a.Address), std::to_string(b.Address));
    // For example, 9600 against 19200 gives "9600 bit/s" and "19200 bit/s" in English.
    if (a.BaudRate != b.BaudRate) unit("baud", a.BaudRate, b.BaudRate, " bit/s", Msg::CtlSpeedValue);
    if (a.Distance != b.Distance) unit("distance", a.Distance, b.Distance, " cm", Msg::CtlDistanceValue);
    for (const ModeBitField& f : kModeBits)
        if ((a.Mode & f.bit) != (b.Mode & f.bit)) plain(f.name, OnOff(a.Mode & f.bit), OnOff(b.Mode & f.bit));
    if ((a.Mode & kUnknownModeBits) != (b.Mode & kUnknownModeBits)) {
        char x[8], y[8];
        // Only the bits outside kModeBits are compared here, printed as two-digit hex; "0xFF" fits
        // the 8-byte buffer.
        std::snprintf(x, sizeof x, "0x%02X", a.Mode & kUnknownModeBits);
        std::snprintf(y, sizeof y, "0x%02X", b.Mode & kUnknownModeBits);
        plain("other mode bits", x, y);
    }
    // The other bytes are compared as their hex strings.
    if (OtherBytes(a) != OtherBytes(b)) plain("other bytes", OtherBytes(a), OtherBytes(b));
    return out;
}

// Lists what loading the file would change on the counter that was read; an empty list means the
// file matches it.
std::vector<FieldChange> CompareWithFile(const proto::DeviceSettings& read, const Changes& file) {
    return CompareSettings(read, ApplyChanges(read, file));
}

}  // namespace cli
