// The converter's serial device on POSIX systems: its tty, raw and exclusive, transfers through
// poll() against the time-outs; messages name the device node.
#include "links/SerialDevice.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <chrono>

#include "links/posix/LineSpeed.h"
#include "links/posix/LowLatency.h"
#include "links/posix/PollIo.h"
#include "links/posix/Tty.h"

namespace links::sys {

struct SerialDevice::Impl {
    Tty tty;
    std::string path;
    uint32_t readMs = 0;
    uint32_t writeMs = 0;

    // code: the errno of the failed call, taken before anything else could change it.
    SysError failed(const std::string& call, int code) const { return ErrnoError(call + " " + path, code); }
};

SerialDevice::SerialDevice() = default;
SerialDevice::~SerialDevice() = default;
SerialDevice::SerialDevice(SerialDevice&&) noexcept = default;
SerialDevice& SerialDevice::operator=(SerialDevice&&) noexcept = default;

bool SerialDevice::open(const std::string& path, const std::string&, uint32_t readMs, uint32_t writeMs, SysError* error) {
    Tty tty = Tty::Open(path, error);
    if (!tty.isOpen()) return false;
    impl_ = std::make_unique<Impl>(Impl{std::move(tty), path, readMs, writeMs});
    return true;
}

SysError SerialDevice::checkAttached() {
    // A removed device loses its node.
    struct stat st {};
    if (::stat(impl_->path.c_str(), &st) != 0) {
        const int code = errno;
        return ErrnoError("stat " + impl_->path, code);
    }
    // A device unplugged and back under the same name keeps its node, but our descriptor still
    // belongs to the one that went: the kernel has hung it up.
    return CheckAttached(impl_->tty.fd(), impl_->path);
}

SysError SerialDevice::setTimeouts(uint32_t readMs, uint32_t writeMs) {
    // poll() keeps them, one transfer at a time.
    impl_->readMs = readMs;
    impl_->writeMs = writeMs;
    return {};
}

SysError SerialDevice::setSpeed(uint32_t baud) {
    if (SetLineSpeed(impl_->tty.fd(), baud)) return {};
    const int code = errno;
    return impl_->failed("set speed " + std::to_string(baud), code);
}

SysError SerialDevice::setFormat(uint8_t wordLength, bool twoStopBits, uint8_t parity) {
    termios tio{};
    if (::tcgetattr(impl_->tty.fd(), &tio) != 0) {
        const int code = errno;
        return impl_->failed("tcgetattr", code);
    }
    tcflag_t clear = CSIZE | CSTOPB | PARENB | PARODD;
#ifdef CMSPAR
    clear |= CMSPAR;
#endif
    tio.c_cflag &= ~clear;
    tio.c_cflag |= wordLength == 7 ? CS7 : CS8;
    if (twoStopBits) tio.c_cflag |= CSTOPB;
    switch (parity) {  // none, odd, even, mark, space
    case 0: break;
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
#ifdef CMSPAR
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
#endif
    default: return Failure("SetDataCharacteristics", SysFailure::Other, "unsupported data format");
    }
    if (::tcsetattr(impl_->tty.fd(), TCSANOW, &tio) == 0) return {};
    const int code = errno;
    return impl_->failed("tcsetattr", code);
}

SysError SerialDevice::purge(bool receive, bool transmit) {
    const int queue = receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(impl_->tty.fd(), queue) == 0) return {};
    const int code = errno;
    return impl_->failed("tcflush", code);
}

SysError SerialDevice::queued(uint32_t* count) {
    int waiting = 0;
    if (::ioctl(impl_->tty.fd(), FIONREAD, &waiting) != 0) {
        const int code = errno;
        return impl_->failed("FIONREAD", code);
    }
    *count = static_cast<uint32_t>(waiting < 0 ? 0 : waiting);
    return {};
}

std::optional<bool> SerialDevice::setLowLatency(bool on) { return SetLowLatency(impl_->tty.fd(), on); }

SerialDevice::Transfer SerialDevice::write(const void* data, uint32_t n) {
    const IoResult r = WriteUntil(impl_->tty.fd(), static_cast<const uint8_t*>(data), n,
                                  IoClock::now() + std::chrono::milliseconds(impl_->writeMs));
    Transfer t{static_cast<uint32_t>(r.count), {}};
    if (r.failed) t.error = TransferError("write " + impl_->path, r);
    return t;
}

SerialDevice::Transfer SerialDevice::read(void* data, uint32_t n) {
    const IoResult r =
        ReadUntil(impl_->tty.fd(), static_cast<uint8_t*>(data), n, IoClock::now() + std::chrono::milliseconds(impl_->readMs));
    Transfer t{static_cast<uint32_t>(r.count), {}};
    if (r.failed) t.error = TransferError("read " + impl_->path, r);
    return t;
}

}  // namespace links::sys
