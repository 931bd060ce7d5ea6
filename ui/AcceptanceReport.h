// The record of one door's acceptance test as the window keeps it, and the writer that saves it
// (a JSON record, a CSV line appended to one file per folder, a page a person prints).
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "protocol/Acceptance.h"
#include "protocol/Records.h"

namespace ui {

// What the window read from the counter and where it reads it, at the test's start.
struct AcceptanceIdentity {
    std::optional<uint16_t> serial;  // none before an identity answer
    std::string firmware;
    std::optional<proto::DeviceSettings> settings;  // none before a settings answer
    std::string interfaceName;
    std::string port;     // the serial port, empty for a converter
    std::string address;  // the RS485 address asked, empty where none is used
};

struct AcceptanceRecord {
    AcceptanceIdentity identity;
    std::string vehicle, door;
    bool rideCheck = false;
    unsigned passesPerDirection = 0;  // asked per direction; 0 for a ride check
    double tolerancePercent = proto::kDefaultTolerancePercent;
    proto::DoorFigures figures;
    proto::DoorConditions conditions;
    proto::DoorVerdict verdict;
    bool doorSeenOpen = false, doorClosedAtEnd = false;
    std::time_t endedAt = 0;
};

// Where a save went: the page to show, or why nothing was saved.
struct SavedReport {
    std::string page;
    std::string error;
    bool saved() const { return error.empty(); }
};

using ReportWriter = std::function<SavedReport(const AcceptanceRecord&, const std::string& folder)>;

// Writes the record into folder: a new JSON record and page per test (an existing file is never
// overwritten) and one line appended to acceptance.csv there.
SavedReport WriteAcceptanceReport(const AcceptanceRecord& record, const std::string& folder);

// Why reports cannot be saved in folder (it cannot be made or written), empty when they can.
// Said before a test starts, not after.
std::string ReportFolderProblem(const std::string& folder);

// A vehicle's or door's text as a part of a file name: letters, digits, '-' and '_' kept, every
// other byte '_', so what a person typed never names a folder or a device.
std::string FileNamePart(const std::string& text);

// The folder reports go to: "reports" beside Config.ini.
std::string ReportFolderBeside(const std::string& configPath);

}  // namespace ui
