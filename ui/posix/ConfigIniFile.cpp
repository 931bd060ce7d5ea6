// Config.ini on the disk, POSIX half: only a regular file is read; written through a temporary
// file renamed over the old one.
#include "ui/ConfigIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace ui {

namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

struct PendingConfigIni::OpenFile {
    int fd = -1;
    std::optional<unsigned> mode;  // the old file's permissions, kept
};

std::optional<std::string> ReadConfigIni(const std::string& path) {
    // Only a regular file is read: a FIFO of that name would block the start until somebody
    // wrote to it, and a device would give whatever it gives.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Nothing past the fourth line is ever looked at.
    std::string bytes(kConfigReadMax, '\0');
    size_t n = 0;
    while (n < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + n, bytes.size() - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<size_t>(got);
    }
    ::close(fd);
    bytes.resize(n);
    return bytes;
}

std::optional<PendingConfigIni> PendingConfigIni::Create(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    // A link stays a link: its target is what gets replaced, as an in-place write would do.
    if (fs::is_symlink(target, ec)) {
        target = fs::weakly_canonical(target, ec);
        if (ec) return std::nullopt;
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        // The read-only attribute is honoured even where the permission check would let us
        // through (root), as the user set it to keep the file. Anything but a regular file
        // (a FIFO, a device, a folder) is never replaced.
        if (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::nullopt;
    } else if (errno != ENOENT) {
        return std::nullopt;
    }

    PendingConfigIni p;
    p.file_ = std::make_unique<OpenFile>();
    p.target_ = target.string();
    if (exists) p.file_->mode = old.st_mode & 07777;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Built piece by piece: GCC 12 at -O3 sees a false overlap in the chained operator+.
    std::string base = ".";
    base += target.filename().string();
    base += '.';
    base += std::to_string(::getpid());
    base += '.';
    for (int attempt = 0; attempt < 100 && p.file_->fd < 0; ++attempt) {
        p.temp_ = (dir / (base + std::to_string(attempt) + ".tmp")).string();
        p.file_->fd = ::open(p.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (p.file_->fd < 0 && errno != EEXIST) break;
    }
    if (p.file_->fd >= 0) return p;

    // Where no file can be made beside it (a folder the user may not write to, holding a
    // Config.ini the user may), the file itself is overwritten, as it always was: the choices
    // are kept, only the protection against a half-written file is lost in that case. It is
    // opened now, and cut only when the content is there to replace it.
    p.temp_.clear();
    if (!exists) return std::nullopt;
    p.file_->fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (p.file_->fd < 0) return std::nullopt;
    return p;
}

PendingConfigIni::PendingConfigIni(PendingConfigIni&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), file_(std::move(other.file_)) {}

PendingConfigIni::~PendingConfigIni() {
    if (!file_ || file_->fd < 0) return;
    ::close(file_->fd);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool PendingConfigIni::commit(std::string_view content) {
    if (!file_ || file_->fd < 0) return false;
    const int fd = std::exchange(file_->fd, -1);
    if (temp_.empty()) {
        bool ok = ::ftruncate(fd, 0) == 0 && WriteAll(fd, content);
        if (::close(fd) != 0) ok = false;
        return ok;
    }
    bool ok = WriteAll(fd, content);
    if (ok && file_->mode) ok = ::fchmod(fd, *file_->mode) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

}  // namespace ui
