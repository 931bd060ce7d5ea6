#include "ConfigIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace ui {

namespace {

constexpr size_t kLineMax = kConfigLineBuffer - 1;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first four lines as a 32-byte line buffer yields them: up to 31 bytes, or through the
// first line feed; as text a line ends at its first zero byte.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (lines.size() < kConfigLines && pos < bytes.size()) {
        size_t n = 0;
        while (n < kLineMax && pos + n < bytes.size()) {
            if (bytes[pos + n++] == '\n') break;
        }
        std::string_view line = bytes.substr(pos, n);
        line = line.substr(0, line.find('\0'));
        lines.push_back(line);
        pos += n;
    }
    return lines;
}

// "<key>=" then a signed decimal, blanks before it allowed; the low 8 bits of its value.
std::optional<uint8_t> ReadNumber(std::string_view line, std::string_view key) {
    if (!line.starts_with(key)) return std::nullopt;
    size_t i = key.size();
    while (i < line.size() && IsSpace(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    unsigned low = 0;
    size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
        low = (low * 10 + static_cast<unsigned>(line[i] - '0')) & 0xFFu;
    if (digits == 0) return std::nullopt;
    if (negative) low = (0x100u - low) & 0xFFu;
    return static_cast<uint8_t>(low);
}

std::optional<std::string> ReadPort(std::string_view line) {
    constexpr std::string_view key = "Port=";
    if (!line.starts_with(key)) return std::nullopt;
    size_t end = key.size();
    while (end < line.size() && !IsSpace(line[end])) ++end;
    const size_t length = end - key.size();
    if (length == 0 || length > kConfigPortMax) return std::nullopt;
    return std::string(line.substr(key.size(), length));
}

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

ConfigIniValues ParseConfigIni(std::string_view bytes) {
    const std::vector<std::string_view> lines = SplitLines(bytes);
    auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string_view{}; };
    ConfigIniValues v;
    v.interfaceIndex = ReadNumber(line(0), "Interface=");
    v.baudRateIndex = ReadNumber(line(1), "BaudRateConnect=");
    v.address = ReadNumber(line(2), "AdrConn=");
    v.port = ReadPort(line(3));
    return v;
}

std::string FormatConfigIni(int interfaceIndex, int baudRateIndex, int address, std::string_view port) {
    std::string s;
    s += "Interface=" + std::to_string(interfaceIndex) + "\r\n";
    s += "BaudRateConnect=" + std::to_string(baudRateIndex) + "\r\n";
    s += "AdrConn=" + std::to_string(address) + "\r\n";
    s += "Port=";
    s += port;
    s += "\r\n";
    return s;
}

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
    // Nothing past the fourth line buffer is ever looked at.
    std::string bytes(kConfigLines * kLineMax, '\0');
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
    p.target_ = target.string();
    if (exists) p.mode_ = old.st_mode & 07777;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string base = "." + target.filename().string() + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100 && p.fd_ < 0; ++attempt) {
        p.temp_ = (dir / (base + std::to_string(attempt) + ".tmp")).string();
        p.fd_ = ::open(p.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (p.fd_ < 0 && errno != EEXIST) break;
    }
    if (p.fd_ >= 0) return p;

    // Where no file can be made beside it (a folder the user may not write to, holding a
    // Config.ini the user may), the file itself is overwritten, as it always was: the choices
    // are kept, only the protection against a half-written file is lost in that case. It is
    // opened now, and cut only when the content is there to replace it.
    p.temp_.clear();
    if (!exists) return std::nullopt;
    p.fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (p.fd_ < 0) return std::nullopt;
    return p;
}

PendingConfigIni::PendingConfigIni(PendingConfigIni&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_) {}

PendingConfigIni::~PendingConfigIni() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool PendingConfigIni::commit(std::string_view content) {
    if (fd_ < 0) return false;
    const int fd = std::exchange(fd_, -1);
    if (temp_.empty()) {
        bool ok = ::ftruncate(fd, 0) == 0 && WriteAll(fd, content);
        if (::close(fd) != 0) ok = false;
        return ok;
    }
    bool ok = WriteAll(fd, content);
    if (ok && mode_) ok = ::fchmod(fd, *mode_) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

bool WriteConfigIni(const std::string& path, std::string_view content) {
    std::optional<PendingConfigIni> file = PendingConfigIni::Create(path);
    return file && file->commit(content);
}

}  // namespace ui
