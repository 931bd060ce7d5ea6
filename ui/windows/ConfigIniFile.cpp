// Config.ini on the disk, Windows half: only a file on a disk is read; written through a
// temporary file moved over the old one. The read-only attribute keeps the file as it is.
#include "ui/ConfigIni.h"

#include "links/windows/Win32.h"

#include <filesystem>
#include <utility>

namespace ui {

namespace {

using links::sys::Narrow;
using links::sys::Widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        DWORD n = 0;
        const DWORD chunk = data.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(data.size());
        if (!::WriteFile(h, data.data(), chunk, &n, nullptr) || n == 0) return false;
        data.remove_prefix(n);
    }
    return true;
}

// A disk file, not a pipe, a console or another device that happens to have the name.
bool IsDiskFile(HANDLE h) { return ::GetFileType(h) == FILE_TYPE_DISK; }

}  // namespace

struct PendingConfigIni::OpenFile {
    HANDLE handle = nullptr;              // null when none
    std::optional<unsigned> attributes;  // the old file's attributes, kept
};

std::optional<std::string> ReadConfigIni(const std::string& path) {
    HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    links::sys::UniqueHandle file(h);
    if (!IsDiskFile(h)) return std::nullopt;
    // Nothing past the fourth line is ever looked at.
    std::string bytes(kConfigReadMax, '\0');
    size_t n = 0;
    while (n < bytes.size()) {
        DWORD got = 0;
        if (!::ReadFile(h, bytes.data() + n, static_cast<DWORD>(bytes.size() - n), &got, nullptr) || got == 0) break;
        n += got;
    }
    bytes.resize(n);
    return bytes;
}

std::optional<PendingConfigIni> PendingConfigIni::Create(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(Widen(path));
    // A link stays a link: its target is what gets replaced, as an in-place write would do.
    if (fs::is_symlink(target, ec)) {
        target = fs::weakly_canonical(target, ec);
        if (ec) return std::nullopt;
    }
    const std::wstring wide = target.wstring();

    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        // The read-only attribute is the user's way to keep the file; a folder or a device of
        // that name is never replaced.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            return std::nullopt;
        // The file's own access rights: a file we may not write stays as it is.
        HANDLE probe = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) return std::nullopt;
        const links::sys::UniqueHandle closeProbe(probe);
        if (!IsDiskFile(probe)) return std::nullopt;
    } else {
        const DWORD why = ::GetLastError();
        if (why != ERROR_FILE_NOT_FOUND) return std::nullopt;
    }

    PendingConfigIni p;
    p.file_ = std::make_unique<OpenFile>();
    p.target_ = Narrow(target.wstring());
    if (exists) p.file_->attributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::wstring base =
        L"." + target.filename().wstring() + L"." + std::to_wstring(::GetCurrentProcessId()) + L".";
    for (int attempt = 0; attempt < 100 && !p.file_->handle; ++attempt) {
        const fs::path temp = dir / (base + std::to_wstring(attempt) + L".tmp");
        HANDLE h = ::CreateFileW(temp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            p.file_->handle = h;
            p.temp_ = Narrow(temp.wstring());
        } else if (::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (p.file_->handle) return p;

    // Where no file can be made beside it, the file itself is overwritten, as it always was;
    // it is opened now and cut only when the content is there to replace it.
    p.temp_.clear();
    if (!exists) return std::nullopt;
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    p.file_->handle = h;
    return p;
}

PendingConfigIni::PendingConfigIni(PendingConfigIni&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), file_(std::move(other.file_)) {}

PendingConfigIni::~PendingConfigIni() {
    if (!file_ || !file_->handle) return;
    ::CloseHandle(file_->handle);
    if (!temp_.empty()) ::DeleteFileW(Widen(temp_).c_str());
}

bool PendingConfigIni::commit(std::string_view content) {
    if (!file_ || !file_->handle) return false;
    HANDLE h = std::exchange(file_->handle, nullptr);
    if (temp_.empty()) {
        LARGE_INTEGER zero{};
        bool ok = ::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(h) && WriteAll(h, content);
        if (!::CloseHandle(h)) ok = false;
        return ok;
    }
    const std::wstring temp = Widen(temp_);
    bool ok = WriteAll(h, content) && ::FlushFileBuffers(h);
    if (!::CloseHandle(h)) ok = false;
    if (ok && file_->attributes && *file_->attributes) ok = ::SetFileAttributesW(temp.c_str(), *file_->attributes);
    if (ok) ok = ::MoveFileExW(temp.c_str(), Widen(target_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) ::DeleteFileW(temp.c_str());
    temp_.clear();
    return ok;
}

}  // namespace ui
