// The records as people read them and as scripts read them. Human output names every field
// in words; JSON keys are stable English names in snake_case.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/Frames.h"
#include "protocol/NumberText.h"
#include "protocol/Records.h"

namespace cli {

using Json = nlohmann::ordered_json;

std::string HumanInfo(const proto::DeviceInfo& info);
std::string HumanSettings(const proto::DeviceSettings& settings);
std::string HumanReport(const proto::CounterReport& report, proto::Framing framing);

Json JsonInfo(const proto::DeviceInfo& info);
Json JsonSettings(const proto::DeviceSettings& settings);
Json JsonReport(const proto::CounterReport& report, proto::Framing framing);

// One line of JSON; text that is not UTF-8 is replaced, never a reason to fail, and no control
// character stands in it raw.
std::string JsonLine(const Json& j);

// "12:00:01", "2026-01-05 12:00:01" and "2026-01-05T12:00:01.123+0100", local time.
std::string ClockTime(std::chrono::system_clock::time_point t);
std::string DateTime(std::chrono::system_clock::time_point t);
std::string IsoTime(std::chrono::system_clock::time_point t);

// "24.0 V", or "implausible (nan)" for a reading no supply gives.
std::string SupplyVoltage(float volts);

// "4.2 s", "3 min 5 s", "2 h 0 min 12 s".
std::string Duration(std::chrono::steady_clock::duration d);

// The supply voltage with one decimal, whatever the locale, as the window shows it.
using proto::OneDecimal;

}  // namespace cli
