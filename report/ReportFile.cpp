/*
 * Keeps one stdio stream for a report file from open until finish. open uses the platform's
 * create-new call for HTML and JSON and its append call for CSV; write and appendCsv then pass the
 * whole content to finish, which writes, flushes and closes it in one go. Each failure puts the
 * system's message in reason_ and returns a FileProblem. After finish no stream is held, so a
 * second write returns CannotWrite.
 */
#include "report/ReportFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace report {

ReportFile::~ReportFile() {
    if (file_) std::fclose(file_);
}

// The source is left with a null stream, so only one destructor closes it.
ReportFile::ReportFile(ReportFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)), format_(other.format_), reason_(std::move(other.reason_)) {}

ReportFile& ReportFile::operator=(ReportFile&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
        format_ = other.format_;
        reason_ = std::move(other.reason_);
    }
    return *this;
}

FileProblem ReportFile::open(const std::string& path, ReportFormat format) {
    // Reopening closes any earlier stream and clears the old reason, so the outcome of a failed
    // open is not mixed with the last one.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    format_ = format;
    reason_.clear();
    int error = 0;
    file_ = format == ReportFormat::Csv ? OpenForAppending(path, &error) : CreateNewFile(path, &error);
    if (file_) return FileProblem::None;
    reason_ = std::strerror(error);
    // Only the create-new call refuses an existing file, so Exists can come only from HTML or
    // JSON; an append failure is always CannotOpen.
    return format != ReportFormat::Csv && FileExistsError(error) ? FileProblem::Exists : FileProblem::CannotOpen;
}

FileProblem ReportFile::finish(std::string_view content) {
    if (!file_) {
        reason_ = std::strerror(EBADF);
        return FileProblem::CannotWrite;
    }
    // Cleared so the errno read just below comes from fwrite or fflush and not from an earlier
    // call.
    errno = 0;
    const bool written = std::fwrite(content.data(), 1, content.size(), file_) == content.size() && std::fflush(file_) == 0;
    const int error = errno;
    // Closed even after a failed write, so the stream is never left open; a failing fclose also
    // counts as a write failure.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed) return FileProblem::None;
    // The error from writing wins, then the one from closing, and EIO when neither set errno.
    reason_ = std::strerror(error ? error : errno ? errno : EIO);
    return FileProblem::CannotWrite;
}

FileProblem ReportFile::write(std::string_view content) { return finish(content); }

FileProblem ReportFile::appendCsv(const std::string& header, const std::vector<std::string>& lines) {
    std::string content;
    // Seeking to the end and finding offset 0 means the file is empty, so only a new or empty CSV
    // gets the header; header and lines go out in one write.
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0 && std::ftell(file_) == 0) content = header;
    for (const std::string& l : lines) content += l;
    return finish(content);
}

}  // namespace report
