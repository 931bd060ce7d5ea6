// One door's acceptance test as a report keeps it: who, where and what was tested, the figures
// and the verdict. Both faces fill it in; the report's outputs (ReportJson.h, ReportCsv.h,
// ReportHtml.h) read nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Acceptance.h"
#include "protocol/Records.h"

namespace report {

// The counter's identity as it was read; none of it when the counter never answered.
struct Identity {
    uint16_t serial = 0;
    std::string firmware;                // UTF-8, decoded from the counter's bytes; may hold anything
    std::optional<double> supplyVoltage;  // none when the reading is implausible
};

// One settings field that differs from the approved file.
struct SettingDifference {
    std::string field;    // "distance"
    std::string counter;  // the counter's value as scripts read it ("98 cm")
    std::string file;     // the file's
};

// The counter's settings against an approved settings file.
struct ApprovedComparison {
    std::string file;  // the file's name as the person gave it
    bool compared = false;  // false: the settings could not be read, nothing was compared
    std::vector<SettingDifference> differences;
    bool matches() const { return compared && differences.empty(); }
};

struct DoorRecord {
    std::string vehicle;  // as the person named them; any text
    std::string door;
    std::string fitter;
    std::string interfaceName;  // "rs485-com"
    std::string port;           // "/dev/ttyUSB0", "COM3"
    std::optional<uint8_t> address;  // none on an interface without addresses

    std::optional<Identity> identity;
    std::optional<proto::DeviceSettings> settings;
    std::optional<ApprovedComparison> approved;  // none: no approved file was given

    bool tally = false;  // a ride check (tallied passes) rather than a walk
    unsigned passesPerDirection = 0;  // asked of a walk each way
    double tolerancePercent = proto::kDefaultTolerancePercent;
    proto::DoorFigures figures;
    proto::DoorConditions conditions;
    proto::DoorVerdict verdict;
    bool doorSeenOpen = false;     // during a phase
    bool doorClosedAtEnd = false;  // the last report said closed
    unsigned countedOutsidePhasesIn = 0, countedOutsidePhasesOut = 0;

    std::string localTime;  // when the door's test ended: ISO 8601 with the zone ("2026-05-04T10:20:30+0300")
    std::string programVersion;  // "1.1.0"

    bool finished() const { return conditions.ending == proto::TestEnding::Finished; }
};

// Fills the figures, conditions, verdict and door observations from a recorder.
void TakeFigures(DoorRecord* record, const proto::AcceptanceRecorder& recorder, double tolerancePercent);

}  // namespace report
