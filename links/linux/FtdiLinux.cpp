// FTDI converters served by the kernel's USB-serial driver: found by the USB product string in
// sysfs, then driven through their tty node in raw mode.
#include "FtdiLinux.h"

#include "links/ComPort.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "links/posix/LowLatency.h"
#include "links/posix/PollIo.h"
#include "links/linux/Sysfs.h"
#include "links/posix/LineSpeed.h"
#include "links/posix/Tty.h"

namespace links {

namespace {

// Reads held before any SetTimeouts: reads must end even on a link that was never set up.
constexpr uint32_t kDefaultReadTimeoutMs = 500;
// What a write time-out of 0 means here: the GUI thread must never hang on a stalled device.
constexpr uint32_t kDefaultWriteTimeoutMs = 1000;

void CopyBounded(const std::string& s, char* out, size_t size) {
    if (!out || size == 0) return;
    const size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

}  // namespace

struct LinuxFtdiDriver::Impl {
    struct Device {
        sys::Tty tty;
        std::string ttyName;
        sys::fs::path usbDir;
        uint32_t readTimeoutMs = kDefaultReadTimeoutMs;
        uint32_t writeTimeoutMs = 0;
    };

    std::string sysRoot;
    std::string devRoot;
    // Handles count up and are never reused, so a stale handle cannot reach a newer device.
    std::map<FT_HANDLE, Device> devices;
    FT_HANDLE nextHandle = 1;
    SysError lastError;

    sys::fs::path classDir() const { return sys::TtyClassDir(sysRoot); }
    std::string node(const std::string& ttyName) const { return (sys::fs::path(devRoot) / ttyName).string(); }

    Device* find(FT_HANDLE h) {
        auto it = devices.find(h);
        return it == devices.end() ? nullptr : &it->second;
    }
    // Every failure goes through here, so lastError always matches the last failing call.
    FT_STATUS fail(FT_STATUS status, SysError why) {
        lastError = std::move(why);
        return status;
    }
    FT_STATUS noHandle(const char* call, FT_HANDLE h) {
        return fail(FT_INVALID_HANDLE, Failure(std::string(call) + " " + std::to_string(h), SysFailure::Other, "no such handle"));
    }
    // code: the errno of the failed call, taken before anything else could change it.
    FT_STATUS ioFailed(int code, const std::string& call, const Device& d) {
        return fail(FT_IO_ERROR, sys::ErrnoError(call + " " + node(d.ttyName), code));
    }
};

LinuxFtdiDriver::LinuxFtdiDriver(std::string sysRoot, std::string devRoot) : impl_(std::make_unique<Impl>()) {
    impl_->sysRoot = std::move(sysRoot);
    impl_->devRoot = std::move(devRoot);
}

LinuxFtdiDriver::~LinuxFtdiDriver() = default;

const SysError& LinuxFtdiDriver::lastError() const { return impl_->lastError; }

FT_STATUS LinuxFtdiDriver::OpenByDescription(const char* description, FT_HANDLE* handle) {
    if (!description || !handle) return impl_->fail(FT_DEVICE_NOT_FOUND, Failure("open converter", SysFailure::NotFound, "no description"));
    const std::string wanted(description, ::strnlen(description, kDescriptionSize));

    // No converter of that description, unless one was there but could not be had.
    SysError why = Failure("open converter \"" + wanted + "\"", SysFailure::NotFound, "no converter with this description");
    for (const DeviceEntry& e : ListDevices()) {
        if (e.description != wanted) continue;
        sys::fs::path usbDir;
        if (!sys::UsbDeviceDir(impl_->classDir() / e.location, &usbDir)) continue;
        Impl::Device d;
        d.tty = sys::Tty::Open(impl_->node(e.location), &why);
        if (!d.tty.isOpen()) continue;  // busy or gone: a later match may still be free
        d.ttyName = e.location;
        d.usbDir = usbDir;
        const FT_HANDLE h = impl_->nextHandle++;
        impl_->devices.emplace(h, std::move(d));
        *handle = h;
        return FT_OK;
    }
    return impl_->fail(FT_DEVICE_NOT_FOUND, std::move(why));
}

std::vector<FtdiDriver::DeviceEntry> LinuxFtdiDriver::ListDevices() {
    std::vector<DeviceEntry> out;
    std::error_code ec;
    for (sys::fs::directory_iterator it(impl_->classDir(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyUSB", 0) != 0) continue;
        sys::fs::path usbDir;
        DeviceEntry e{name, {}, {}};
        if (!sys::UsbDeviceDir(it->path(), &usbDir) || !sys::ReadAttribute(usbDir / "product", &e.description)) continue;
        sys::ReadAttribute(usbDir / "serial", &e.serialNumber);
        out.push_back(std::move(e));
    }
    // The same converter comes first every time.
    std::sort(out.begin(), out.end(), [](const DeviceEntry& a, const DeviceEntry& b) { return a.location < b.location; });
    return out;
}

FT_STATUS LinuxFtdiDriver::GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                                         char description[kDescriptionSize]) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("GetDeviceInfo", handle);
    const std::string node = impl_->node(d->ttyName);
    // Attached means: the kernel still lists the tty with a device behind it, and its node is
    // still there. An unplugged converter loses both.
    if (!sys::TtyHasDevice(impl_->classDir() / d->ttyName))
        return impl_->fail(FT_DEVICE_NOT_FOUND, Failure("converter " + d->ttyName, SysFailure::NotFound, "removed"));
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) {
        const int code = errno;
        return impl_->fail(FT_DEVICE_NOT_FOUND, sys::ErrnoError("stat " + node, code));
    }
    // A converter unplugged and back under the same name passes both checks, but our
    // descriptor still belongs to the one that went: the kernel has hung it up.
    pollfd p{d->tty.fd(), 0, 0};
    if (::poll(&p, 1, 0) < 0) {
        const int code = errno;
        return impl_->fail(FT_DEVICE_NOT_FOUND, sys::ErrnoError("poll " + node, code));
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return impl_->fail(FT_DEVICE_NOT_FOUND, Failure("poll " + node, SysFailure::NotFound, "device hung up"));

    std::string serial, product;
    sys::ReadAttribute(d->usbDir / "serial", &serial);
    sys::ReadAttribute(d->usbDir / "product", &product);
    CopyBounded(serial, serialNumber, kSerialNumberSize);
    CopyBounded(product, description, kDescriptionSize);
    return FT_OK;
}

FT_STATUS LinuxFtdiDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("SetTimeouts", handle);
    d->readTimeoutMs = readMs;
    d->writeTimeoutMs = writeMs;
    return FT_OK;
}

FT_STATUS LinuxFtdiDriver::SetLowLatency(FT_HANDLE handle, bool on, bool* was) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("SetLowLatency", handle);
    const std::optional<bool> before = sys::SetLowLatency(d->tty.fd(), on);
    if (!before) return FT_NOT_SUPPORTED;
    if (was) *was = *before;
    return FT_OK;
}

FT_STATUS LinuxFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("SetBaudRate", handle);
    if (sys::SetLineSpeed(d->tty.fd(), baud)) return FT_OK;
    const int code = errno;
    return impl_->ioFailed(code, "set speed " + std::to_string(baud), *d);
}

FT_STATUS LinuxFtdiDriver::SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                  uint8_t parity) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("SetDataCharacteristics", handle);
    const auto unsupported = [&] {
        return impl_->fail(FT_IO_ERROR, Failure("SetDataCharacteristics", SysFailure::Other, "unsupported data format"));
    };
    tcflag_t size = 0;
    switch (wordLength) {
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return unsupported();
    }
    if (stopBits != FT_STOP_BITS_1 && stopBits != 2) return unsupported();
    termios tio{};
    if (::tcgetattr(d->tty.fd(), &tio) != 0) {
        const int code = errno;
        return impl_->ioFailed(code, "tcgetattr", *d);
    }
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    tio.c_cflag |= size;
    if (stopBits == 2) tio.c_cflag |= CSTOPB;
    switch (parity) {  // none, odd, even, mark, space
    case 0: break;
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: return unsupported();
    }
    if (::tcsetattr(d->tty.fd(), TCSANOW, &tio) == 0) return FT_OK;
    const int code = errno;
    return impl_->ioFailed(code, "tcsetattr", *d);
}

FT_STATUS LinuxFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) {
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("Purge", handle);
    const bool rx = (mask & FT_PURGE_RX) != 0;
    const bool tx = (mask & FT_PURGE_TX) != 0;
    if (!rx && !tx) return FT_OK;
    const int queue = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(d->tty.fd(), queue) == 0) return FT_OK;
    const int code = errno;
    return impl_->ioFailed(code, "tcflush", *d);
}

FT_STATUS LinuxFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
    if (written) *written = 0;
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("Write", handle);
    if (n == 0) return FT_OK;
    if (!data) return impl_->fail(FT_IO_ERROR, Failure("Write", SysFailure::Other, "no data"));
    const uint32_t limit = d->writeTimeoutMs ? d->writeTimeoutMs : kDefaultWriteTimeoutMs;
    // A write time-out is no error, only a short count.
    const sys::IoResult r =
        sys::WriteUntil(d->tty.fd(), static_cast<const uint8_t*>(data), n, sys::IoClock::now() + std::chrono::milliseconds(limit));
    if (written) *written = static_cast<uint32_t>(r.count);
    return r.failed ? impl_->fail(FT_IO_ERROR, sys::TransferError("write " + impl_->node(d->ttyName), r)) : FT_OK;
}

FT_STATUS LinuxFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) {
    if (read) *read = 0;
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("Read", handle);
    if (n == 0) return FT_OK;
    if (!data) return impl_->fail(FT_IO_ERROR, Failure("Read", SysFailure::Other, "no buffer"));
    const sys::IoResult r =
        sys::ReadUntil(d->tty.fd(), static_cast<uint8_t*>(data), n, sys::IoClock::now() + std::chrono::milliseconds(d->readTimeoutMs));
    if (read) *read = static_cast<uint32_t>(r.count);
    // The converter went away: *read holds what came before.
    return r.failed ? impl_->fail(FT_IO_ERROR, sys::TransferError("read " + impl_->node(d->ttyName), r)) : FT_OK;
}

FT_STATUS LinuxFtdiDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
    if (rxBytes) *rxBytes = 0;
    Impl::Device* d = impl_->find(handle);
    if (!d) return impl_->noHandle("GetQueueStatus", handle);
    int waiting = 0;
    if (::ioctl(d->tty.fd(), FIONREAD, &waiting) != 0)
        return impl_->fail(FT_IO_ERROR, LastSysError(("FIONREAD " + impl_->node(d->ttyName)).c_str()));
    if (rxBytes) *rxBytes = static_cast<uint32_t>(waiting < 0 ? 0 : waiting);
    return FT_OK;
}

FT_STATUS LinuxFtdiDriver::Close(FT_HANDLE handle) {
    auto it = impl_->devices.find(handle);
    if (it == impl_->devices.end()) return impl_->noHandle("Close", handle);
    impl_->devices.erase(it);  // the Tty gives the device up
    return FT_OK;
}

}  // namespace links

namespace links {

std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources& sources) {
    return std::make_unique<LinuxFtdiDriver>(sources.sysRoot, sources.devRoot);
}

std::unique_ptr<FtdiDriver> MakeFtdiDriver() { return MakeFtdiDriver(PortSources{}); }

}  // namespace links
