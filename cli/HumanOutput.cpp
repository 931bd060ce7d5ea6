#include <cstdio>

#include "cli/Output.h"
#include "cli/SettingsFields.h"
#include "protocol/Clock.h"
#include "protocol/Cp1251.h"
#include "texts/Diagnosis.h"

namespace cli {

namespace {

// "name" padded to a column, then the value.
std::string Row(const std::string& name, const std::string& value) {
    std::string s = name;
    s.resize(std::max<size_t>(s.size() + 2, 24), ' ');
    return s + value + "\n";
}

std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

}  // namespace

std::string HumanInfo(const proto::DeviceInfo& info) {
    return Row("serial number", std::to_string(info.SerialNumber)) +
           Row("firmware", proto::Cp1251ToUtf8(info.Firmware, sizeof info.Firmware)) +
           Row("supply voltage", OneDecimal(info.SupplyVoltage) + " V") +
           Row("extra value", std::to_string(info.Extra));
}

std::string HumanSettings(const proto::DeviceSettings& s) {
    std::string out = Row("address", std::to_string(s.Address) + "  (RS485 address)") +
                      Row("baud", std::to_string(s.BaudRate) + " bit/s  (the counter's RS485 speed)") +
                      Row("distance", std::to_string(s.Distance) + " cm  (beam distance)");
    for (const ModeBitField& f : kModeBits)
        out += Row(f.name, std::string((s.Mode & f.bit) ? "on " : "off") + "  (on: " + f.words + ")");
    out += Row("other mode bits", Hex2(s.Mode & kUnknownModeBits) + "  (kept as read)");
    out += Row("other bytes", OtherBytes(s) + "  (kept as read)");
    return out;
}

std::string HumanReport(const proto::CounterReport& r, proto::Framing framing) {
    const bool combined = (r.Mode & proto::ModeCombined) != 0;
    std::string out = Row("sequence", std::to_string(r.Sequence));
    if (combined) {
        out += Row("passing", std::to_string(r.CountIn) + "  (combined counting: everybody counted as in)");
    } else {
        out += Row("in", std::to_string(r.CountIn));
        out += Row("out", std::to_string(r.CountOut));
    }
    out += Row("door", (r.Status & proto::StatusDoorOpen) ? "open" : "closed");
    out += Row("status", Hex2(r.Status));
    bool first = true;
    for (const std::string& line : texts::DiagnosisLines(r.Status, framing)) {
        out += Row(first ? "diagnosis" : "", line);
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
