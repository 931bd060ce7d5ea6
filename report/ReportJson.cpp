/*
 * Turns door records into JSON with ordered_json, so keys come out in the order they are set.
 * DoorJson and VehicleJson give compact single lines, and JsonDocument nests the vehicle object
 * and an array of door objects in one indented document. A missing optional value becomes null
 * rather than a missing key. The only keys that are sometimes missing are reason and reasons,
 * which appear only for a door that is not accepted.
 */
#include "report/ReportJson.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace report {

namespace {

using Json = nlohmann::ordered_json;

// Shares to four decimals: a double's binary tail is noise to a script.
Json Rounded(std::optional<double> v) {
    // Missing and non-finite values become null, because JSON has no NaN or infinity. Example:
    // 0.123456 times 10000 is 1234.56, which rounds to 1235 and gives 0.1235.
    if (!v || !std::isfinite(*v)) return Json();
    return std::round(*v * 10000.0) / 10000.0;
}

Json Direction(const proto::DirectionFigures& d, unsigned tolerated) {
    Json j;
    j["asked"] = d.asked;
    j["counted"] = d.counted;
    j["wrong_way"] = d.wrongWay;
    j["error"] = d.error();
    j["error_share"] = Rounded(d.errorShare());
    j["tolerated"] = tolerated;
    return j;
}

// Upper-case hex bytes separated by spaces, such as 0A FF; the buffer holds a space, two digits
// and the terminator.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        s += b;
    }
    return s;
}

// Fields of the packed record go in as copies: a reference to one may be unaligned.
Json Settings(const proto::DeviceSettings& s) {
    Json j;
    j["address"] = static_cast<unsigned>(s.Address);
    j["baud"] = static_cast<long>(s.BaudRate);
    j["distance"] = static_cast<unsigned>(s.Distance);
    j["mode_byte"] = static_cast<unsigned>(s.Mode);
    // The record's raw bytes in memory order, next to the decoded fields.
    j["record"] = Hex(reinterpret_cast<const uint8_t*>(&s), sizeof s);
    return j;
}

const char* EndingCode(proto::TestEnding e) {
    switch (e) {
    case proto::TestEnding::Finished: return "finished";
    case proto::TestEnding::CounterSilent: return "counter_silent";
    case proto::TestEnding::Interrupted: return "interrupted";
    }
    return "unknown";
}

Json Door(const DoorRecord& r) {
    Json j;
    j["door"] = r.door;
    // Null when no address was learned, which keeps the key present.
    j["address"] = r.address ? Json(static_cast<unsigned>(*r.address)) : Json();
    j["serial"] = r.identity ? Json(static_cast<unsigned>(r.identity->serial)) : Json();
    j["passes"] = r.figures.passes();
    j["in"] = Direction(r.figures.in, r.verdict.toleratedIn);
    j["out"] = Direction(r.figures.out, r.verdict.toleratedOut);
    j["unbalanced_error"] = Rounded(r.figures.unbalancedError());
    j["upper_bound_95"] = Rounded(r.figures.upperBound95());
    j["error_events"] = r.figures.errorEvents();
    j["accepted"] = r.verdict.accepted();
    j["outcome"] = proto::AcceptanceOutcomeCode(r.verdict.outcome);
    // reason is the first reason, or null when the list is empty; reasons lists them all in order.
    if (!r.verdict.accepted()) {
        j["reason"] = r.verdict.reasons.empty() ? Json() : Json(proto::AcceptanceReasonCode(r.verdict.reasons.front()));
        Json reasons = Json::array();
        for (proto::AcceptanceReason reason : r.verdict.reasons) reasons.push_back(proto::AcceptanceReasonCode(reason));
        j["reasons"] = reasons;
    }
    j["finished"] = r.finished();
    j["ending"] = EndingCode(r.conditions.ending);
    j["test"] = r.tally ? "tally" : "walk";
    // A tally test has no fixed number of passes, so the key is null.
    j["passes_per_direction"] = r.tally ? Json() : Json(r.passesPerDirection);
    j["tolerance_percent"] = r.tolerancePercent;
    j["beam_fault"] = r.conditions.beamFault;
    j["door_seen_open"] = r.doorSeenOpen;
    j["door_closed_at_end"] = r.doorClosedAtEnd;
    j["counted_between_phases"] = Json{{"in", r.countedOutsidePhasesIn}, {"out", r.countedOutsidePhasesOut}};
    j["vehicle"] = r.vehicle;
    j["fitter"] = r.fitter;
    j["interface"] = r.interfaceName;
    j["port"] = r.port;
    if (r.identity) {
        j["firmware"] = r.identity->firmware;
        // Rounded to one decimal, as the HTML page shows it.
        j["supply_voltage"] = r.identity->supplyVoltage ? Json(std::round(*r.identity->supplyVoltage * 10) / 10) : Json();
    } else {
        j["firmware"] = Json();
        j["supply_voltage"] = Json();
    }
    j["settings"] = r.settings ? Settings(*r.settings) : Json();
    // Without an approved file the key is null; with one, the differences array is present even
    // when empty.
    if (r.approved) {
        Json a;
        a["file"] = r.approved->file;
        a["compared"] = r.approved->compared;
        a["matches"] = r.approved->matches();
        Json differences = Json::array();
        for (const SettingDifference& d : r.approved->differences)
            differences.push_back(Json{{"field", d.field}, {"counter", d.counter}, {"file", d.file}});
        a["differences"] = differences;
        j["approved"] = a;
    } else {
        j["approved"] = Json();
    }
    j["time"] = r.localTime;
    j["program_version"] = r.programVersion;
    return j;
}

Json Vehicle(const std::vector<DoorRecord>& records) {
    Json j;
    Json accepted = Json::array(), notAccepted = Json::array(), notFinished = Json::array();
    std::vector<proto::DoorVerdict> verdicts;
    for (const DoorRecord& r : records) {
        verdicts.push_back(r.verdict);
        switch (r.verdict.outcome) {
        case proto::AcceptanceOutcome::Accepted: accepted.push_back(r.door); break;
        case proto::AcceptanceOutcome::NotAccepted: notAccepted.push_back(r.door); break;
        case proto::AcceptanceOutcome::NotFinished: notFinished.push_back(r.door); break;
        }
    }
    // Vehicle, fitter and program version come from the first record and the time from the last;
    // with no records they are empty strings.
    j["vehicle"] = records.empty() ? std::string() : records.front().vehicle;
    j["fitter"] = records.empty() ? std::string() : records.front().fitter;
    j["doors"] = records.size();
    j["accepted"] = proto::VehicleAccepted(verdicts);
    // An empty list counts as not finished, although it has no not-finished door.
    j["finished"] = notFinished.empty() && !records.empty();
    j["doors_accepted"] = accepted;
    j["doors_not_accepted"] = notAccepted;
    j["doors_not_finished"] = notFinished;
    j["time"] = records.empty() ? std::string() : records.back().localTime;
    j["program_version"] = records.empty() ? std::string() : records.front().programVersion;
    return j;
}

// Text that is not UTF-8 (a firmware's stray byte passed through) is replaced, never a reason
// to lose the report.
std::string Dump(const Json& j, int indent) { return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

// Indent -1 gives a single line with no newline. Dump leaves non-ASCII UTF-8 unescaped and
// replaces invalid bytes instead of throwing.
std::string DoorJson(const DoorRecord& record) { return Dump(Door(record), -1); }

std::string VehicleJson(const std::vector<DoorRecord>& records) { return Dump(Vehicle(records), -1); }

std::string JsonDocument(const std::vector<DoorRecord>& records) {
    Json doors = Json::array();
    for (const DoorRecord& r : records) doors.push_back(Door(r));
    // The indented document ends with a newline so the file ends with a full line.
    return Dump(Json{{"vehicle", Vehicle(records)}, {"doors", doors}}, 2) + "\n";
}

}  // namespace report
