// The serial port link on POSIX systems: a tty opened exclusively and raw, transfers through
// poll(). The line speed and the low-latency switch are each system's own calls.
#include "links/ComPort.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "links/System.h"
#include "links/posix/LowLatency.h"
#include "links/posix/PollIo.h"
#include "links/posix/LineSpeed.h"
#include "links/posix/Tty.h"

namespace links {

struct ComPort::Impl {
    sys::Tty tty;
    std::string path;
};

ComPort::ComPort() = default;
ComPort::~ComPort() = default;

void ComPort::CloseHandle() { impl_.reset(); }

bool ComPort::openSystem(const std::string& devicePath, int baud) {
    // From the lock on nothing is fatal: a port whose settings cannot be applied still counts
    // as open, and a missing answer then shows up as a short read.
    sys::Tty tty = sys::Tty::Open(devicePath, &lastError_, &lastError_);
    if (!tty.isOpen()) return false;
    const int fd = tty.fd();
    if (baud > 0 && !sys::SetLineSpeed(fd, static_cast<uint32_t>(baud))) {
        const int code = errno;
        lastError_ = sys::ErrnoError("set speed " + std::to_string(baud) + " " + devicePath, code);
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);  // fails on a pty, which has no modem lines
    ::tcflush(fd, TCIOFLUSH);       // nothing received at the old speed
    impl_ = std::make_unique<Impl>(Impl{std::move(tty), devicePath});
    return true;
}

void ComPort::writeSystem(const uint8_t* data, size_t n, std::chrono::milliseconds total) {
    const sys::IoResult r = sys::WriteUntil(impl_->tty.fd(), data, n, sys::IoClock::now() + total);
    if (r.failed) lastError_ = sys::TransferError("write " + impl_->path, r);
}

size_t ComPort::readSystem(uint8_t* data, size_t n, std::chrono::milliseconds total, std::chrono::milliseconds interval) {
    // A device that went away gives the count it had; nothing waits for it.
    const sys::IoResult r = sys::ReadUntil(impl_->tty.fd(), data, n, sys::IoClock::now() + total, interval);
    if (r.failed) lastError_ = sys::TransferError("read " + impl_->path, r);
    return r.count;
}

bool ComPort::StillAttached() const { return impl_ && !sys::CheckAttached(impl_->tty.fd(), impl_->path).failed(); }

std::optional<bool> ComPort::SetLowLatency(bool on) {
    if (!impl_) return std::nullopt;
    return sys::SetLowLatency(impl_->tty.fd(), on);
}

std::vector<uint8_t> ComPort::discardSystem() {
    // What is there now, without waiting; a line that keeps sending noise is cut off after a
    // while and the rest flushed, so a request always goes out.
    constexpr size_t kMost = 4096;
    std::vector<uint8_t> stale;
    uint8_t buf[256];
    while (stale.size() < kMost) {
        const ssize_t n = ::read(impl_->tty.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        stale.insert(stale.end(), buf, buf + n);
    }
    if (stale.size() >= kMost) ::tcflush(impl_->tty.fd(), TCIFLUSH);
    return stale;
}

namespace sys {

std::string DevicePath(const std::string& name, const std::string& devRoot) {
    constexpr size_t kMaxPath = 4095;  // PATH_MAX less the terminator
    // A name that starts at the current directory ("./peer0", "../pty") is a path already,
    // as a shell would take it; only a bare name is one of /dev's.
    const bool pathGiven = name.rfind('/', 0) == 0 || name.rfind("./", 0) == 0 || name.rfind("../", 0) == 0;
    std::string path = pathGiven ? name : devRoot + "/" + name;
    if (path.size() > kMaxPath) return {};
    return path;
}

}  // namespace sys
}  // namespace links
