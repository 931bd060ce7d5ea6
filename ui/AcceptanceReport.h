// Saving the acceptance tab's record of a door through the report module: a JSON document and
// a page a person prints, each a new file, and a CSV line appended to one file in the folder.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "report/DoorRecord.h"

namespace ui {

// Where a save went: the page to show, or why nothing was saved.
struct SavedReport {
    std::string page;
    std::string error;
    bool saved() const { return error.empty(); }
};

using ReportWriter = std::function<SavedReport(const report::DoorRecord&, const std::string& folder)>;

// Writes the record into folder: acceptance-<vehicle>-door<door>-<time>.json and .html, new
// files under a name no file there has yet (never one overwritten), and a line appended to
// acceptance.csv there, its header first when it is new.
SavedReport WriteAcceptanceReport(const report::DoorRecord& record, const std::string& folder);

// Why reports cannot be saved in folder (it cannot be made or written), empty when they can.
// Said before a test starts, not after.
std::string ReportFolderProblem(const std::string& folder);

// A vehicle's or door's text as a part of a file name: ASCII letters, digits, '-' and '_' kept,
// every other byte '_', so what a person typed never names a folder or a device.
std::string FileNamePart(const std::string& text);

// The folder reports go to: "reports" beside Config.ini.
std::string ReportFolderBeside(const std::string& configPath);

// A time as the report keeps it: local, ISO 8601 with the zone ("2026-05-04T10:20:30+0300").
std::string ReportLocalTime(std::time_t t);

}  // namespace ui
