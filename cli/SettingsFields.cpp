#include "cli/SettingsFields.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "cli/Options.h"
#include "protocol/FrameObserver.h"

namespace cli {

const ModeBitField kModeBits[5] = {
    {"combined", proto::ModeCombined, "in and out counted together as passing"},
    {"indication", proto::ModeIndication, "the counter's indication is on"},
    {"count-when-switch-open", proto::ModeCountWhenSwitchOpen, "counts while the door switch is open (off: closed)"},
    {"swap-in-out", proto::ModeSwapInOut, "in and out swapped"},
    {"ignore-door-motion", proto::ModeIgnoreDoorMotion, "the door's own motion is not counted"},
};

namespace {

std::string Normalised(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::optional<long> Whole(const std::string& s) {
    if (s.empty() || s.size() > 10 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stol(s);
}

// Range checks shared by the command line and the file; `value` is what the user wrote.
uint8_t CheckAddress(long v, const std::string& value) {
    if (v < 0 || v > 255) throw UsageError("address: '" + value + "' is out of range; it takes 0..255");
    return static_cast<uint8_t>(v);
}
int32_t CheckBaud(long v, const std::string& value) {
    if (v < 0 || v > 115200 || proto::SpeedIndex(static_cast<int32_t>(v)) < 0)
        throw UsageError("baud: '" + value + "' is not a counter speed; it takes " + SpeedList());
    return static_cast<int32_t>(v);
}
uint8_t CheckDistance(long v, const std::string& value) {
    if (v < kMinDistance || v > kMaxDistance)
        throw UsageError("distance: '" + value + "' is out of range; it takes " + std::to_string(kMinDistance) + ".." +
                         std::to_string(kMaxDistance) + " (cm)");
    return static_cast<uint8_t>(v);
}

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
    for (int32_t speed : proto::KnownSpeeds) s += (s.empty() ? "" : ", ") + std::to_string(speed);
    return s;
}

std::string JsonKey(const char* name) {
    std::string k = name;
    std::replace(k.begin(), k.end(), '-', '_');
    return k;
}

std::string OtherBytes(const proto::DeviceSettings& s) {
    std::vector<uint8_t> b(s.Opaque1, s.Opaque1 + sizeof s.Opaque1);
    b.push_back(s.Opaque2);
    return proto::HexBytes(b);
}

void ParseAssignments(const std::vector<std::string>& words, Changes* c) {
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("'" + word + "' is no FIELD=VALUE; the fields are " + FieldList());
        const std::string name = Normalised(word.substr(0, eq));
        const std::string value = word.substr(eq + 1);
        if (name == "address") {
            const auto v = Whole(value);
            if (!v) throw UsageError("address: '" + value + "' is not a number; it takes 0..255");
            c->address = CheckAddress(*v, value);
        } else if (name == "baud") {
            const auto v = Whole(value);
            if (!v) throw UsageError("baud: '" + value + "' is not a number; it takes " + SpeedList());
            c->baud = CheckBaud(*v, value);
        } else if (name == "distance") {
            const auto v = Whole(value);
            if (!v) throw UsageError("distance: '" + value + "' is not a number; it takes 15..135 (cm)");
            c->distance = CheckDistance(*v, value);
        } else if (const ModeBitField* f = ModeBitByName(name)) {
            static const char* const on[] = {"on", "1", "true", "yes"};
            static const char* const off[] = {"off", "0", "false", "no"};
            const bool isOn = std::any_of(std::begin(on), std::end(on), [&](const char* w) { return value == w; });
            const bool isOff = std::any_of(std::begin(off), std::end(off), [&](const char* w) { return value == w; });
            if (!isOn && !isOff) throw UsageError(std::string(f->name) + ": '" + value + "' is not on or off");
            SetBit(c, f->bit, isOn);
        } else {
            throw UsageError("unknown field '" + word.substr(0, eq) + "'; the fields are " + FieldList());
        }
    }
}

Changes ParseSettingsJson(const std::string& document, bool keepAddress) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(document);
    } catch (const nlohmann::json::exception& e) {
        // A syntax error, or a number too large for any type (1e999): refused alike.
        throw UsageError(std::string("not JSON: ") + e.what());
    }
    if (!j.is_object()) throw UsageError("not a settings object: the file must hold one JSON object");

    // What `settings --json` prints; mode_byte and other_bytes are told, never taken: the
    // target keeps its own.
    std::vector<std::string> known = {"address", "baud", "distance", "mode_byte", "other_bytes"};
    for (const ModeBitField& f : kModeBits) known.push_back(JsonKey(f.name));
    for (const auto& item : j.items())
        if (std::find(known.begin(), known.end(), item.key()) == known.end())
            throw UsageError("unknown key \"" + item.key() + "\"");

    // The number, clamped to a value that is out of every range when it is out of long's.
    auto number = [&](const char* key, std::string* text) -> long {
        if (!j.contains(key)) throw UsageError(std::string("missing field \"") + key + "\"");
        const nlohmann::json& v = j[key];
        *text = v.dump();
        if (!v.is_number_integer()) throw UsageError(std::string(key) + ": " + *text + " is not a whole number");
        if (v.is_number_unsigned()) return static_cast<long>(std::min<unsigned long long>(v.get<unsigned long long>(), 1u << 30));
        return static_cast<long>(std::max<long long>(v.get<long long>(), -1));
    };

    Changes c;
    std::string text;
    if (!keepAddress) {
        const long v = number("address", &text);
        c.address = CheckAddress(v, text);
    }
    const long baud = number("baud", &text);
    c.baud = CheckBaud(baud, text);
    const long distance = number("distance", &text);
    c.distance = CheckDistance(distance, text);
    for (const ModeBitField& f : kModeBits) {
        const std::string key = JsonKey(f.name);
        if (!j.contains(key)) throw UsageError("missing field \"" + key + "\"");
        if (!j[key].is_boolean()) throw UsageError("\"" + key + "\": " + j[key].dump() + " is not true or false");
        SetBit(&c, f.bit, j[key].get<bool>());
    }
    return c;
}

proto::DeviceSettings ApplyChanges(const proto::DeviceSettings& read, const Changes& c) {
    proto::DeviceSettings s = read;
    if (c.address) s.Address = *c.address;
    if (c.baud) s.BaudRate = *c.baud;
    if (c.distance) s.Distance = *c.distance;
    s.Mode = static_cast<uint8_t>((s.Mode | c.modeSet) & ~c.modeClear);
    return s;
}

std::vector<FieldChange> CompareSettings(const proto::DeviceSettings& a, const proto::DeviceSettings& b) {
    std::vector<FieldChange> out;
    if (a.Address != b.Address) out.push_back({"address", std::to_string(a.Address), std::to_string(b.Address)});
    if (a.BaudRate != b.BaudRate)
        out.push_back({"baud", std::to_string(a.BaudRate) + " bit/s", std::to_string(b.BaudRate) + " bit/s"});
    if (a.Distance != b.Distance)
        out.push_back({"distance", std::to_string(a.Distance) + " cm", std::to_string(b.Distance) + " cm"});
    for (const ModeBitField& f : kModeBits)
        if ((a.Mode & f.bit) != (b.Mode & f.bit)) out.push_back({f.name, OnOff(a.Mode & f.bit), OnOff(b.Mode & f.bit)});
    if ((a.Mode & kUnknownModeBits) != (b.Mode & kUnknownModeBits)) {
        char x[8], y[8];
        std::snprintf(x, sizeof x, "0x%02X", a.Mode & kUnknownModeBits);
        std::snprintf(y, sizeof y, "0x%02X", b.Mode & kUnknownModeBits);
        out.push_back({"other mode bits", x, y});
    }
    if (OtherBytes(a) != OtherBytes(b)) out.push_back({"other bytes", OtherBytes(a), OtherBytes(b)});
    return out;
}

}  // namespace cli
