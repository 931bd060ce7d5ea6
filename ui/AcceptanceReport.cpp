/*
 * Saves an acceptance record into one folder through report::ReportFile, as a new JSON file, a new
 * HTML page and a line appended to a shared CSV file. FreshPath picks a name not yet taken, and
 * WriteNew tries again when open reports that the name already exists. ReportFolderProblem creates
 * the folder and checks it with a throwaway file. WriteAcceptanceReport runs these in order, JSON
 * then HTML then CSV, and stops at the first failure.
 */
#include "AcceptanceReport.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "protocol/Clock.h"
#include "report/ReportCsv.h"
#include "report/ReportFile.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "texts/Texts.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

std::string LocalTimeText(std::time_t t, const char* format) {
    const std::tm local = proto::LocalTime(t);
    char buffer[64];
    // strftime returns 0 when the result does not fit in 64 bytes, and the text is then empty.
    return std::strftime(buffer, sizeof buffer, format, &local) ? buffer : "";
}

// The first name of that stem and extension that no file in folder has.
fs::path FreshPath(const fs::path& folder, const std::string& stem, const std::string& extension) {
    fs::path p = folder / (stem + extension);
    // If "x.json" exists, it tries "x-2.json", then "x-3.json", and so on until a name is free.
    for (int n = 2; fs::exists(p); ++n) p = folder / (stem + "-" + std::to_string(n) + extension);
    return p;
}

// Writes content to a new file of that stem; a name taken meanwhile is passed over. The path
// written, or empty with *why set.
std::string WriteNew(const fs::path& folder, const std::string& stem, const std::string& extension,
                     report::ReportFormat format, const std::string& content, std::string* why) {
    // A name free when FreshPath checked it can be taken before open, so Exists means trying again
    // with a new name. After 100 such tries it gives up with the file_exists message for the base
    // name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = FreshPath(folder, stem, extension);
        report::ReportFile file;
        report::FileProblem problem = file.open(path.string(), format);
        if (problem == report::FileProblem::Exists) continue;
        if (problem == report::FileProblem::None) problem = file.write(content);
        if (problem == report::FileProblem::None) return path.string();
        *why = path.string() + ": " + file.systemReason();
        return {};
    }
    *why = (folder / (stem + extension)).string() + ": " + std::make_error_code(std::errc::file_exists).message();
    return {};
}

}  // namespace

std::string FileNamePart(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Each byte is judged alone, so a two-byte UTF-8 letter becomes "__", and "../x" becomes
        // "___x".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? static_cast<char>(c) : '_';
    }
    return out;
}

std::string ReportFolderBeside(const std::string& configPath) {
    const fs::path folder = fs::path(configPath).parent_path();
    // A bare "Config.ini" has an empty parent, which gives "./reports".
    return ((folder.empty() ? fs::path(".") : folder) / "reports").string();
}

std::string ReportLocalTime(std::time_t t) { return LocalTimeText(t, "%Y-%m-%dT%H:%M:%S%z"); }

std::string ReportFolderProblem(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    if (!fs::is_directory(folder, ec)) return std::make_error_code(std::errc::not_a_directory).message();
    // Writable: a file made new and removed again.
    const fs::path probe = FreshPath(folder, ".write-test", "");
    report::ReportFile file;
    if (file.open(probe.string(), report::ReportFormat::Json) != report::FileProblem::None) return file.systemReason();
    // Only open's result decides the answer; the results of write and remove do not change it.
    file.write("");
    fs::remove(probe, ec);
    return {};
}

SavedReport WriteAcceptanceReport(const report::DoorRecord& record, const std::string& folder) {
    // Checked first, so a folder that fails the check gets no file at all.
    if (const std::string problem = ReportFolderProblem(folder); !problem.empty()) return {{}, folder + ": " + problem};
    const std::vector<report::DoorRecord> doors{record};
    // For vehicle "Bus 12" and door "2", the stem is "acceptance-Bus_12-door2-" followed by the
    // local time.
    const std::string stem = "acceptance-" + FileNamePart(record.vehicle) + "-door" + FileNamePart(record.door) + "-" +
                             LocalTimeText(std::time(nullptr), "%Y%m%d-%H%M%S");
    std::string why;
    // The JSON file comes first, and if it fails no page is written.
    if (WriteNew(folder, stem, ".json", report::ReportFormat::Json, report::JsonDocument(doors), &why).empty())
        return {{}, why};
    // FreshPath runs again for ".html", so the page can take a different number suffix from the
    // JSON file.
    const std::string page =
        WriteNew(folder, stem, ".html", report::ReportFormat::Html, report::VehicleHtml(doors, texts::CurrentLanguage()), &why);
    if (page.empty()) return {{}, why};
    const fs::path csv = fs::path(folder) / "acceptance.csv";
    report::ReportFile lines;
    report::FileProblem problem = lines.open(csv.string(), report::ReportFormat::Csv);
    // The header is passed on every call; ReportFile decides whether to write it.
    if (problem == report::FileProblem::None) problem = lines.appendCsv(report::CsvHeader(), {report::DoorCsvLine(record)});
    // Here the JSON and HTML files already exist, yet the error is set, so saved() is false while
    // page still names the written page.
    if (problem != report::FileProblem::None) return {page, csv.string() + ": " + lines.systemReason()};
    return {page, {}};
}

}  // namespace ui
