// FTDI converters served by the kernel's USB-serial driver: found by the USB product string in
// sysfs, then driven through their tty node in raw mode.
#include "FtdiLinux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "links/PollIo.h"
#include "links/TermiosSpeed.h"

namespace links {

namespace fs = std::filesystem;

namespace {

// Reads held before any SetTimeouts: reads must end even on a link that was never set up.
constexpr uint32_t kDefaultReadTimeoutMs = 500;
// What a write time-out of 0 means here: the GUI thread must never hang on a stalled device.
constexpr uint32_t kDefaultWriteTimeoutMs = 1000;
// sysfs attributes are short; anything longer is not a product or serial string.
constexpr std::streamsize kMaxAttribute = 256;

// One sysfs attribute without its trailing newline; nullopt-like empty + false when unreadable.
bool ReadAttribute(const fs::path& file, std::string* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string s(static_cast<size_t>(kMaxAttribute), '\0');
    in.read(s.data(), kMaxAttribute);
    s.resize(static_cast<size_t>(in.gcount()));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    *out = std::move(s);
    return true;
}

// The USB device directory behind a ttyUSB entry: its `device` link points at the usb-serial
// port (…/1-1:1.0/ttyUSB0), whose parent is the interface and grandparent the device.
bool UsbDeviceDir(const fs::path& ttyEntry, fs::path* usbDir) {
    std::error_code ec;
    const fs::path port = fs::canonical(ttyEntry / "device", ec);
    if (ec) return false;
    const fs::path device = port.parent_path().parent_path();
    if (device.empty() || !fs::is_directory(device, ec)) return false;
    *usbDir = device;
    return true;
}

void CopyBounded(const std::string& s, char* out, size_t size) {
    if (!out || size == 0) return;
    const size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

int OpenRaw(const fs::path& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // One user at a time, like the vendor driver; the lock also holds against root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    // Raw whether or not a speed is set later: no echo, no line editing, no CR/LF mapping.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

}  // namespace

struct LinuxFtdiDriver::Impl {
    struct Device {
        int fd = -1;
        std::string ttyName;
        fs::path usbDir;
        uint32_t readTimeoutMs = kDefaultReadTimeoutMs;
        uint32_t writeTimeoutMs = 0;
    };

    std::string sysRoot;
    std::string devRoot;
    // Handles count up and are never reused, so a stale handle cannot reach a newer device.
    std::map<FT_HANDLE, Device> devices;
    FT_HANDLE nextHandle = 1;

    fs::path classDir() const { return fs::path(sysRoot) / "class" / "tty"; }
    fs::path node(const Device& d) const { return fs::path(devRoot) / d.ttyName; }

    Device* find(FT_HANDLE h) {
        auto it = devices.find(h);
        return it == devices.end() ? nullptr : &it->second;
    }
};

LinuxFtdiDriver::LinuxFtdiDriver(std::string sysRoot, std::string devRoot) : impl_(new Impl) {
    impl_->sysRoot = std::move(sysRoot);
    impl_->devRoot = std::move(devRoot);
}

LinuxFtdiDriver::~LinuxFtdiDriver() {
    for (auto& [h, d] : impl_->devices) {
        ::ioctl(d.fd, TIOCNXCL);
        ::close(d.fd);
    }
    delete impl_;
}

FT_STATUS LinuxFtdiDriver::OpenByDescription(const char* description, FT_HANDLE* handle) {
    if (!description || !handle) return FT_DEVICE_NOT_FOUND;
    const std::string wanted(description, ::strnlen(description, kDescriptionSize));

    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(impl_->classDir(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());  // the same converter wins every time

    for (const std::string& name : names) {
        fs::path usbDir;
        std::string product;
        if (!UsbDeviceDir(impl_->classDir() / name, &usbDir)) continue;
        if (!ReadAttribute(usbDir / "product", &product) || product != wanted) continue;
        Impl::Device d;
        d.ttyName = name;
        d.usbDir = usbDir;
        d.fd = OpenRaw(impl_->node(d));
        if (d.fd < 0) continue;  // busy or gone: a later match may still be free
        const FT_HANDLE h = impl_->nextHandle++;
        impl_->devices.emplace(h, std::move(d));
        *handle = h;
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS LinuxFtdiDriver::GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                                         char description[kDescriptionSize]) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return FT_INVALID_HANDLE;
    // Attached means: the kernel still lists the tty with a device behind it, and its node is
    // still there. An unplugged converter loses both.
    std::error_code ec;
    if (!fs::exists(impl_->classDir() / d->ttyName / "device", ec)) return FT_DEVICE_NOT_FOUND;
    struct stat st {};
    if (::stat(impl_->node(*d).c_str(), &st) != 0) return FT_DEVICE_NOT_FOUND;
    // A converter unplugged and back under the same name passes both checks, but our
    // descriptor still belongs to the one that went: the kernel has hung it up.
    pollfd p{d->fd, 0, 0};
    if (::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return FT_DEVICE_NOT_FOUND;

    std::string serial, product;
    ReadAttribute(d->usbDir / "serial", &serial);
    ReadAttribute(d->usbDir / "product", &product);
    CopyBounded(serial, serialNumber, kSerialNumberSize);
    CopyBounded(product, description, kDescriptionSize);
    return FT_OK;
}

FT_STATUS LinuxFtdiDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return FT_INVALID_HANDLE;
    d->readTimeoutMs = readMs;
    d->writeTimeoutMs = writeMs;
    return FT_OK;
}

FT_STATUS LinuxFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return FT_INVALID_HANDLE;
    return SetLineSpeed(d->fd, baud) ? FT_OK : FT_IO_ERROR;
}

FT_STATUS LinuxFtdiDriver::SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                  uint8_t parity) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return FT_INVALID_HANDLE;
    tcflag_t size = 0;
    switch (wordLength) {
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return FT_IO_ERROR;
    }
    if (stopBits != FT_STOP_BITS_1 && stopBits != 2) return FT_IO_ERROR;
    termios tio{};
    if (::tcgetattr(d->fd, &tio) != 0) return FT_IO_ERROR;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    tio.c_cflag |= size;
    if (stopBits == 2) tio.c_cflag |= CSTOPB;
    switch (parity) {  // none, odd, even, mark, space
    case 0: break;
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: return FT_IO_ERROR;
    }
    return ::tcsetattr(d->fd, TCSANOW, &tio) == 0 ? FT_OK : FT_IO_ERROR;
}

FT_STATUS LinuxFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return FT_INVALID_HANDLE;
    const bool rx = (mask & FT_PURGE_RX) != 0;
    const bool tx = (mask & FT_PURGE_TX) != 0;
    if (!rx && !tx) return FT_OK;
    const int queue = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
    return ::tcflush(d->fd, queue) == 0 ? FT_OK : FT_IO_ERROR;
}

FT_STATUS LinuxFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
    if (written) *written = 0;
    Impl::Device* d = impl_->find(handle);
    if (!d) return FT_INVALID_HANDLE;
    if (n == 0) return FT_OK;
    if (!data) return FT_IO_ERROR;
    const uint32_t limit = d->writeTimeoutMs ? d->writeTimeoutMs : kDefaultWriteTimeoutMs;
    // A write time-out is no error, only a short count.
    const IoResult r = WriteUntil(d->fd, static_cast<const uint8_t*>(data), n, IoClock::now() + std::chrono::milliseconds(limit));
    if (written) *written = static_cast<uint32_t>(r.count);
    return r.failed ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LinuxFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) {
    if (read) *read = 0;
    Impl::Device* d = impl_->find(handle);
    if (!d) return FT_INVALID_HANDLE;
    if (n == 0) return FT_OK;
    if (!data) return FT_IO_ERROR;
    const IoResult r = ReadUntil(d->fd, static_cast<uint8_t*>(data), n, IoClock::now() + std::chrono::milliseconds(d->readTimeoutMs));
    if (read) *read = static_cast<uint32_t>(r.count);
    // The converter went away: *read holds what came before.
    return r.failed ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LinuxFtdiDriver::Close(FT_HANDLE handle) {
    auto it = impl_->devices.find(handle);
    if (it == impl_->devices.end()) return FT_INVALID_HANDLE;
    ::ioctl(it->second.fd, TIOCNXCL);
    ::close(it->second.fd);
    impl_->devices.erase(it);
    return FT_OK;
}

}  // namespace links
