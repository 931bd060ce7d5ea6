/*
 * Windows openers for report files: the UTF-8 path is widened, opened with _wopen and wrapped in a
 * stdio stream, and the descriptor is closed when wrapping fails.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "report/ReportFile.h"

namespace report {

namespace {

// Paths come as UTF-8; the wide calls take any name the system allows.
std::wstring Wide(const std::string& s) {
    // The first call only measures the wide length and the second converts; an empty path gives n
    // = 0 and an empty wide string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::FILE* Open(const std::string& path, int flags, const char* mode, int* error) {
    // _O_BINARY stops newline translation, _O_NOINHERIT keeps the descriptor from child processes,
    // and the permission flags leave a new file readable and writable.
    const int fd = _wopen(Wide(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, mode);
    if (!f) {
        *error = errno;
        _close(fd);
    }
    return f;
}

}  // namespace

// _O_EXCL makes creation fail with EEXIST when the file exists, which FileExistsError checks.
std::FILE* CreateNewFile(const std::string& path, int* error) { return Open(path, _O_WRONLY | _O_CREAT | _O_EXCL, "wb", error); }

std::FILE* OpenForAppending(const std::string& path, int* error) { return Open(path, _O_WRONLY | _O_CREAT | _O_APPEND, "ab", error); }

bool FileExistsError(int error) { return error == EEXIST; }

}  // namespace report
