/*
 * POSIX openers for report files: each opens a descriptor with open and wraps it in a stdio
 * stream, closing the descriptor when wrapping fails.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "report/ReportFile.h"

namespace report {

namespace {

std::FILE* Open(const std::string& path, int flags, const char* mode, int* error) {
    // O_CLOEXEC keeps the descriptor from child programs; 0666 is narrowed by the umask.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        *error = errno;
        ::close(fd);
    }
    return f;
}

}  // namespace

// O_EXCL makes creation fail with EEXIST when the file exists.
std::FILE* CreateNewFile(const std::string& path, int* error) { return Open(path, O_WRONLY | O_CREAT | O_EXCL, "wb", error); }

std::FILE* OpenForAppending(const std::string& path, int* error) { return Open(path, O_WRONLY | O_CREAT | O_APPEND, "ab", error); }

bool FileExistsError(int error) { return error == EEXIST; }

}  // namespace report
