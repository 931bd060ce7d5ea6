// Where a report goes: opened before the test starts, so a path that cannot be written is said
// while the fitter can still choose another, and written when the test ends.
//
// HTML and JSON are made new: an existing file is refused, never overwritten, and the person
// names another (a new name made up by the tool would leave them reading the old page). A CSV
// file is appended to: a depot keeps one per fleet; its header is written when it is empty.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace report {

enum class ReportFormat { Html, Json, Csv };

enum class FileProblem {
    None,
    Exists,      // an HTML or JSON report of that name is there already
    CannotOpen,  // no such folder, no permission, ...: systemReason() says
    CannotWrite, // the write failed (disk full, ...): systemReason() says
};

class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(ReportFile&& other) noexcept;
    ReportFile& operator=(ReportFile&& other) noexcept;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    FileProblem open(const std::string& path, ReportFormat format);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    ReportFormat format() const { return format_; }
    // The system's words for the last problem ("Permission denied").
    const std::string& systemReason() const { return reason_; }

    // HTML and JSON: the whole report, once; the file is closed after it.
    FileProblem write(std::string_view content);
    // CSV: the lines (each ended already), the header first when the file is empty; one write,
    // so lines of several testers appending at once do not mix.
    FileProblem appendCsv(const std::string& header, const std::vector<std::string>& lines);

private:
    FileProblem finish(std::string_view content);

    std::FILE* file_ = nullptr;
    std::string path_;
    ReportFormat format_ = ReportFormat::Html;
    std::string reason_;
};

// The system's own ways to open a file (report/posix, report/windows); a path is UTF-8. Each
// returns none and sets *error (errno's value) when it cannot.
std::FILE* CreateNewFile(const std::string& path, int* error);  // fails when the file exists
std::FILE* OpenForAppending(const std::string& path, int* error);
bool FileExistsError(int error);

}  // namespace report
