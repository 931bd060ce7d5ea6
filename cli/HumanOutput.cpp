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
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// "name" padded to a column, then the value.
std::string Row(const std::string& name, const std::string& value) {
    const size_t letters = Letters(name);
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
            static const std::string none;
            return none;
        }
    }
}

std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

}  // namespace

std::string HumanInfo(const proto::DeviceInfo& info) {
    return Row(Text(Msg::CtlSerialNumber), std::to_string(info.SerialNumber)) +
           Row(Text(Msg::CtlFirmware), proto::Cp1251ToUtf8(info.Firmware, sizeof info.Firmware)) +
           Row(Text(Msg::CtlSupplyVoltage), Text(Msg::CtlVolts, {OneDecimal(info.SupplyVoltage)})) +
           Row(Text(Msg::CtlExtraValue), std::to_string(info.Extra));
}

std::string HumanSettings(const proto::DeviceSettings& s) {
    // The field names and on/off stay as a write takes them; the words around them are the reader's.
    std::string out = Row(Text(Msg::CtlAddress), Text(Msg::CtlAddressNote, {std::to_string(s.Address)})) +
                      Row(Text(Msg::CtlBaud), Text(Msg::CtlBaudNote, {std::to_string(s.BaudRate)})) +
                      Row(Text(Msg::CtlDistance), Text(Msg::CtlDistanceNote, {std::to_string(s.Distance)}));
    for (const ModeBitField& f : kModeBits)
        out += Row(f.name, Text(Msg::CtlModeNote, {(s.Mode & f.bit) ? "on " : "off", ModeWords(f.bit)}));
    out += Row(Text(Msg::CtlOtherModeBits), Text(Msg::CtlKeptAsRead, {Hex2(s.Mode & kUnknownModeBits)}));
    out += Row(Text(Msg::CtlOtherBytes), Text(Msg::CtlKeptAsRead, {OtherBytes(s)}));
    return out;
}

std::string HumanReport(const proto::CounterReport& r, proto::Framing framing) {
    const bool combined = (r.Mode & proto::ModeCombined) != 0;
    std::string out = Row(Text(Msg::CtlSequence), std::to_string(r.Sequence));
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
