/*
 * Turns a DoorRecord into one CSV row whose cells follow kColumns in order, with CsvHeader giving
 * the matching header. Absent optional data becomes an empty cell, so a spreadsheet sees blanks
 * rather than placeholders. Numbers go through report/Numbers.h, so the decimal point does not
 * depend on the locale.
 */
#include "report/ReportCsv.h"

#include <cmath>
#include <cstdio>

#include "report/Csv.h"
#include "report/Numbers.h"

namespace report {

namespace {

// The 35 names must match DoorCsvLine's cells one for one and in order; adding a column means
// adding a cell at the same position.
const char* const kColumns[] = {
    "time", "vehicle", "door", "fitter", "interface", "port", "address", "serial", "firmware", "supply_voltage",
    "test", "passes_per_direction", "tolerance_percent", "passes", "in_asked", "in_counted", "in_wrong_way", "in_error",
    "out_asked", "out_counted", "out_wrong_way", "out_error", "unbalanced_error", "upper_bound_95", "beam_fault",
    "door_seen_open", "door_closed_at_end", "approved_file", "settings_match", "settings_differences", "finished",
    "outcome", "accepted", "reasons", "program_version"};

// Fixed English words, so the file reads the same whatever the locale.
const char* Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string CsvHeader() { return CsvRow(std::vector<std::string>(std::begin(kColumns), std::end(kColumns))); }

std::string DoorCsvLine(const DoorRecord& r) {
    std::string reasons;
    // Reason codes joined by single spaces, with no leading space before the first.
    for (proto::AcceptanceReason reason : r.verdict.reasons) reasons += (reasons.empty() ? "" : " ") + std::string(proto::AcceptanceReasonCode(reason));
    std::string differences;
    std::string approvedFile, settingsMatch;
    if (r.approved) {
        approvedFile = r.approved->file;
        // Empty when nothing was compared, so "not compared" stays distinct from false;
        // differences read like "distance: 98 cm / 100 cm", separated by "; ".
        settingsMatch = r.approved->compared ? Bool(r.approved->matches()) : "";
        for (const SettingDifference& d : r.approved->differences)
            differences += (differences.empty() ? "" : "; ") + d.field + ": " + d.counter + " / " + d.file;
    }
    std::string voltage;
    // Rounded to one decimal before Plain, so 12.46 gives "12.5" and 12.04 gives "12".
    if (r.identity && r.identity->supplyVoltage) voltage = Plain(std::round(*r.identity->supplyVoltage * 10) / 10);
    const proto::DoorFigures& f = r.figures;
    const std::vector<std::string> cells = {
        r.localTime,
        r.vehicle,
        r.door,
        r.fitter,
        r.interfaceName,
        r.port,
        r.address ? std::to_string(*r.address) : "",
        r.identity ? std::to_string(r.identity->serial) : "",
        r.identity ? r.identity->firmware : "",
        voltage,
        r.tally ? "tally" : "walk",
        r.tally ? "" : std::to_string(r.passesPerDirection),
        Plain(r.tolerancePercent),
        std::to_string(f.passes()),
        std::to_string(f.in.asked),
        std::to_string(f.in.counted),
        std::to_string(f.in.wrongWay),
        std::to_string(f.in.error()),
        std::to_string(f.out.asked),
        std::to_string(f.out.counted),
        std::to_string(f.out.wrongWay),
        std::to_string(f.out.error()),
        Share(f.unbalancedError()),
        Share(f.upperBound95()),
        Bool(r.conditions.beamFault),
        Bool(r.doorSeenOpen),
        Bool(r.doorClosedAtEnd),
        approvedFile,
        settingsMatch,
        differences,
        Bool(r.finished()),
        proto::AcceptanceOutcomeCode(r.verdict.outcome),
        Bool(r.verdict.accepted()),
        reasons,
        r.programVersion,
    };
    // CsvRow quotes any free-text cell, such as firmware or vehicle, that holds a comma, quote or
    // line break, so it stays one cell.
    return CsvRow(cells);
}

}  // namespace report
