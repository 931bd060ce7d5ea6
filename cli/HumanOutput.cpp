/*
 * Formats device info, settings and counter reports as aligned labelled rows for a person, and
 * turns clock readings and durations into text. Each value passes through Row, which pads its
 * label to a column by counting UTF-8 characters with Letters. Settings that ImplausibleSettings
 * names get warning wording instead of their usual note. Each mode bit from kModeBits is shown on
 * or off with words from ModeWords, and unknown bits and other bytes are shown as kept. Local
 * times come from proto::LocalTime.
 */
#include <algorithm>
#include <cstdio>

#include "cli/Output.h"
#include "cli/SettingsFields.h"
#include "protocol/Clock.h"
#include "protocol/Cp1251.h"
#include "texts/Diagnosis.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

// Characters, not bytes: a Russian name takes two bytes a letter.
size_t Letters(const std::string& utf8) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). A three-letter Cyrillic
    // name of six bytes counts as 3.
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// "name" padded to a column, then the value.
std::string Row(const std::string& name, const std::string& value) {
    const size_t letters = Letters(name);
    // The value starts at column 24, or two spaces after a longer label. A 10-letter label gets 14
    // spaces; a 30-letter label gets 2.
    return name + std::string(std::max<size_t>(letters + 2, 24) - letters, ' ') + value + "\n";
}

// What a mode bit's "on" means, in words.
const std::string& ModeWords(uint8_t bit) {
    switch (bit) {
        case proto::ModeCombined: return Text(Msg::CtlModeCombined);
        case proto::ModeIndication: return Text(Msg::CtlModeIndication);
        case proto::ModeCountWhenSwitchOpen: return Text(Msg::CtlModeCountWhenSwitchOpen);
        case proto::ModeSwapInOut: return Text(Msg::CtlModeSwapInOut);
        case proto::ModeIgnoreDoorMotion: return Text(Msg::CtlModeIgnoreDoorMotion);
        default: {
            // The function returns a reference, so the empty text for an unknown bit must outlive
            // the call; a static does that.
            static const std::string none;
            return none;
        }
    }
}

std::string Hex2(unsigned v) {
    char buf[8];
    // Masked to the low byte, the result is always four characters, such as "0x0A".
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

}  // namespace

std::string SupplyVoltage(float volts) {
    // An implausible reading is shown raw with %g, so the reader sees exactly what the device sent
    // rather than a rounded value.
    if (PlausibleVoltage(volts)) return Text(Msg::CtlVolts, {OneDecimal(volts)});
    char raw[32];
    std::snprintf(raw, sizeof raw, "%g", static_cast<double>(volts));
    return Text(Msg::CtlImplausibleVoltage, {raw});
}

std::string HumanInfo(const proto::DeviceInfo& info) {
    return Row(Text(Msg::CtlSerialNumber), std::to_string(info.SerialNumber)) +
           Row(Text(Msg::CtlFirmware), proto::Cp1251ToVisibleUtf8(info.Firmware, sizeof info.Firmware)) +
           Row(Text(Msg::CtlSupplyVoltage), SupplyVoltage(info.SupplyVoltage)) +
           Row(Text(Msg::CtlExtraValue), std::to_string(info.Extra));
}

std::string HumanSettings(const proto::DeviceSettings& s) {
    const std::vector<std::string> implausible = ImplausibleSettings(s);
    auto odd = [&](const char* name) { return std::find(implausible.begin(), implausible.end(), name) != implausible.end(); };
    // The field names and on/off stay as a write takes them; the words around them are the reader's.
    const std::string baud = std::to_string(s.BaudRate);
    const std::string distance = std::to_string(s.Distance);
    std::string out =
        Row(Text(Msg::CtlAddress), Text(Msg::CtlAddressNote, {std::to_string(s.Address)})) +
        Row(Text(Msg::CtlBaud), odd("baud") ? Text(Msg::CtlBaudImplausible, {baud}) : Text(Msg::CtlBaudNote, {baud})) +
        Row(Text(Msg::CtlDistance),
            odd("distance") ? Text(Msg::CtlDistanceImplausible, {distance, std::to_string(kMinDistance), std::to_string(kMaxDistance)})
                            : Text(Msg::CtlDistanceNote, {distance}));
    for (const ModeBitField& f : kModeBits)
        out += Row(f.name, Text(Msg::CtlModeNote, {(s.Mode & f.bit) ? "on " : "off", ModeWords(f.bit)}));
    // Only the bits outside the named ones are shown, as hex.
    out += Row(Text(Msg::CtlOtherModeBits), Text(Msg::CtlKeptAsRead, {Hex2(s.Mode & kUnknownModeBits)}));
    out += Row(Text(Msg::CtlOtherBytes), Text(Msg::CtlKeptAsRead, {OtherBytes(s)}));
    return out;
}

std::string HumanReport(const proto::CounterReport& r, proto::Framing framing) {
    const bool combined = (r.Mode & proto::ModeCombined) != 0;
    std::string out = Row(Text(Msg::CtlSequence), std::to_string(r.Sequence));
    // In combined mode only CountIn is shown, as passings; CountOut is left out.
    if (combined) {
        out += Row(Text(Msg::CtlPassing), Text(Msg::CtlPassingNote, {std::to_string(r.CountIn)}));
    } else {
        out += Row(Text(Msg::CtlIn), std::to_string(r.CountIn));
        out += Row(Text(Msg::CtlOut), std::to_string(r.CountOut));
    }
    out += Row(Text(Msg::CtlDoor), Text((r.Status & proto::StatusDoorOpen) ? Msg::CtlDoorOpen : Msg::CtlDoorClosed));
    out += Row(Text(Msg::CtlStatus), Hex2(r.Status));
    bool first = true;
    for (const std::string& line : texts::DiagnosisLines(r.Status, framing)) {
        // Only the first diagnosis line carries the label; the rest have an empty label and line
        // up beneath it.
        out += Row(first ? Text(Msg::CtlDiagnosis) : "", line);
        first = false;
    }
    return out;
}

std::string ClockTime(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    const std::tm tm = proto::LocalTime(secs);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace cli

namespace cli {

using texts::Msg;
using texts::Text;

std::string DateTime(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    const std::tm tm = proto::LocalTime(secs);
    char buf[80];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

std::string Duration(std::chrono::steady_clock::duration d) {
    const long long total = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    // 3725 s gives h=1, m=2, sec=5, shown as hours. 125 s gives minutes. Anything under a minute
    // is shown in seconds with one decimal, such as 1.5.
    const long long h = total / 3600, m = total / 60 % 60, sec = total % 60;
    if (h) return Text(Msg::DurationHours, {std::to_string(h), std::to_string(m), std::to_string(sec)});
    if (m) return Text(Msg::DurationMinutes, {std::to_string(m), std::to_string(sec)});
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", std::chrono::duration<double>(d).count());
    return Text(Msg::DurationSeconds, {buf});
}

}  // namespace cli
