#include <cmath>
#include <cstdio>

#include "cli/Output.h"
#include "cli/SettingsFields.h"
#include "cli/ZoneOffset.h"
#include "protocol/Clock.h"
#include "protocol/Cp1251.h"
#include "protocol/Diagnosis.h"
#include "texts/Diagnosis.h"

namespace cli {

// Fields of the packed records go in as copies: a reference to one may be unaligned.
Json JsonInfo(const proto::DeviceInfo& info) {
    Json j;
    j["serial_number"] = static_cast<unsigned>(info.SerialNumber);
    j["firmware"] = proto::Cp1251ToUtf8(info.Firmware, sizeof info.Firmware);
    // As shown, one decimal: a float's binary tail is noise to a script.
    // An implausible reading is no reading: null, and named as such.
    const bool plausible = PlausibleVoltage(info.SupplyVoltage);
    j["supply_voltage"] = plausible ? Json(std::round(static_cast<double>(info.SupplyVoltage) * 10) / 10) : Json();
    j["extra"] = static_cast<unsigned>(info.Extra);
    if (!plausible) j["implausible"] = Json::array({"supply_voltage"});
    return j;
}

Json JsonSettings(const proto::DeviceSettings& s) {
    Json j;
    j["address"] = static_cast<unsigned>(s.Address);
    j["baud"] = static_cast<long>(s.BaudRate);
    j["distance"] = static_cast<unsigned>(s.Distance);
    for (const ModeBitField& f : kModeBits) j[JsonKey(f.name)] = (s.Mode & f.bit) != 0;
    j["mode_byte"] = static_cast<unsigned>(s.Mode);
    j["other_bytes"] = OtherBytes(s);
    const std::vector<std::string> implausible = ImplausibleSettings(s);
    if (!implausible.empty()) j["implausible"] = implausible;
    return j;
}

Json JsonReport(const proto::CounterReport& r, proto::Framing framing) {
    Json j;
    j["sequence"] = static_cast<unsigned>(r.Sequence);
    j["in"] = static_cast<unsigned>(r.CountIn);
    j["out"] = static_cast<unsigned>(r.CountOut);
    j["combined"] = (r.Mode & proto::ModeCombined) != 0;
    j["door_open"] = (r.Status & proto::StatusDoorOpen) != 0;
    j["status"] = static_cast<unsigned>(r.Status);
    j["power_loss"] = (r.Status & proto::StatusPowerLoss) != 0;
    j["no_link"] = (r.Status & proto::StatusNoLink) != 0;
    // The words in the chosen language, and beside them codes that never change with it.
    j["diagnosis"] = texts::DiagnosisLines(r.Status, framing);
    Json codes = Json::array();
    for (proto::Diagnosis d : proto::DiagnosisOf(r.Status, framing)) codes.push_back(proto::DiagnosisCode(d));
    j["diagnosis_codes"] = codes;
    return j;
}

std::string JsonLine(const Json& j) {
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The dump escapes every control character but DEL; a DEL byte can only stand inside a
    // string here (no UTF-8 sequence holds one), so it is escaped as the others are.
    for (size_t at = line.find('\x7F'); at != std::string::npos; at = line.find('\x7F', at + 6)) line.replace(at, 1, "\\u007f");
    return line;
}

std::string IsoTime(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::tm tm = proto::LocalTime(secs);
    char date[40];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string zone = ZoneOffset(secs, tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s.%03d%s", date, static_cast<int>(ms < 0 ? ms + 1000 : ms), zone.c_str());
    return buf;
}

}  // namespace cli
