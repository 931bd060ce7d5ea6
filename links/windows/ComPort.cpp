// The serial port link on Windows: \\.\COMn opened without sharing, the communication
// time-outs doing the waiting, the ports listed from the system's serial-port map.
#include "links/ComPort.h"

#include <cstring>

#include "links/System.h"
#include "links/windows/SerialComm.h"
#include "links/windows/Win32.h"

namespace links {

namespace {

// The driver does the waiting, by the time-outs it holds: time-outs changed since the open are
// given to it before the transfer that needs them. All read fields at 0 would mean "wait
// without end" to it, where they mean "at once" to us.
bool GiveTimeouts(HANDLE h, const ComTimeouts& t, COMMTIMEOUTS* given, const std::string& path, SysError* error) {
    COMMTIMEOUTS want{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                      t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
    if (want.ReadIntervalTimeout == 0 && want.ReadTotalTimeoutMultiplier == 0 && want.ReadTotalTimeoutConstant == 0)
        want.ReadIntervalTimeout = MAXDWORD;
    if (std::memcmp(&want, given, sizeof want) == 0) return true;
    if (!::SetCommTimeouts(h, &want)) {
        const DWORD code = ::GetLastError();
        *error = sys::Win32Error("SetCommTimeouts " + path, code);
        return false;
    }
    *given = want;
    return true;
}

}  // namespace

struct ComPort::Impl {
    sys::UniqueHandle h;
    std::string path;
    COMMTIMEOUTS given{};  // what the driver holds now
};

ComPort::ComPort() = default;
ComPort::~ComPort() = default;

void ComPort::CloseHandle() { impl_.reset(); }

bool ComPort::openSystem(const std::string& devicePath, int baud) {
    // Every read ends n * multiplier + constant after it began, or when the interval passes
    // between two bytes: the same rule the portable half states, kept by the driver.
    const COMMTIMEOUTS t{timeouts_.ReadIntervalTimeout, timeouts_.ReadTotalTimeoutMultiplier,
                         timeouts_.ReadTotalTimeoutConstant, timeouts_.WriteTotalTimeoutMultiplier,
                         timeouts_.WriteTotalTimeoutConstant};
    sys::UniqueHandle h = sys::OpenCommPort(devicePath, baud > 0 ? static_cast<DWORD>(baud) : 0, t, &lastError_,
                                            &lastError_);
    if (!h) return false;
    impl_ = std::make_unique<Impl>(Impl{std::move(h), devicePath, COMMTIMEOUTS{}});  // given again at the first transfer
    return true;
}

void ComPort::writeSystem(const uint8_t* data, size_t n, std::chrono::milliseconds) {
    GiveTimeouts(impl_->h.get(), timeouts_, &impl_->given, impl_->path, &lastError_);
    DWORD done = 0;
    if (!::WriteFile(impl_->h.get(), data, static_cast<DWORD>(n), &done, nullptr)) {
        const DWORD code = ::GetLastError();
        lastError_ = sys::Win32Error("write " + impl_->path, code);
    }
}

size_t ComPort::readSystem(uint8_t* data, size_t n, std::chrono::milliseconds, std::chrono::milliseconds) {
    // The driver's old time-outs could make this read wait for ever.
    if (!GiveTimeouts(impl_->h.get(), timeouts_, &impl_->given, impl_->path, &lastError_)) return 0;
    DWORD done = 0;
    if (!::ReadFile(impl_->h.get(), data, static_cast<DWORD>(n), &done, nullptr)) {
        const DWORD code = ::GetLastError();
        lastError_ = sys::Win32Error("read " + impl_->path, code);
    }
    return done <= n ? done : n;
}

std::vector<uint8_t> ComPort::discardSystem() {
    // What the driver holds now, without waiting; a line that keeps sending noise is cut off
    // after a while and the rest purged, so a request always goes out.
    constexpr size_t kMost = 4096;
    std::vector<uint8_t> stale;
    while (stale.size() < kMost) {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(impl_->h.get(), &errors, &stat) || stat.cbInQue == 0) break;
        uint8_t buf[256];
        const DWORD want = stat.cbInQue < sizeof buf ? stat.cbInQue : static_cast<DWORD>(sizeof buf);
        DWORD got = 0;
        if (!::ReadFile(impl_->h.get(), buf, want, &got, nullptr) || got == 0) break;
        stale.insert(stale.end(), buf, buf + got);
    }
    if (stale.size() >= kMost) ::PurgeComm(impl_->h.get(), PURGE_RXCLEAR);
    return stale;
}

namespace sys {

std::vector<std::string> ListSystemPorts(const PortSources&) { return ListSerialComm().ports; }

std::string DevicePath(const std::string& name, const std::string&) { return CommDevicePath(name); }

}  // namespace sys
}  // namespace links

namespace links {

// A COM port has no latency switch of its own; a converter's lives in its driver library.
std::optional<bool> ComPort::SetLowLatency(bool) { return std::nullopt; }

bool ComPort::StillAttached() const { return impl_ && sys::CommPortAttached(impl_->h.get()); }

}  // namespace links
