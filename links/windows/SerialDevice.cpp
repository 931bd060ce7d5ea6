// The converter's serial device on Windows: its virtual COM port opened without sharing, the
// communication time-outs doing the waiting; messages name the port (COM7).
#include "links/SerialDevice.h"

#include "links/windows/Win32.h"

namespace links::sys {

struct SerialDevice::Impl {
    UniqueHandle h;
    std::string name;

    SysError failed(const std::string& call) const {
        const DWORD code = ::GetLastError();
        return Win32Error(call + " " + name, code);
    }
    // The library's time-outs are totals per call, which is what the constants give.
    static COMMTIMEOUTS Timeouts(uint32_t readMs, uint32_t writeMs) { return COMMTIMEOUTS{0, 0, readMs, 0, writeMs}; }

    template <class Change>
    SysError changeState(const std::string& call, Change change) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(h.get(), &dcb)) return failed("GetCommState");
        change(dcb);
        if (!::SetCommState(h.get(), &dcb)) return failed(call);
        return {};
    }
};

SerialDevice::SerialDevice() = default;
SerialDevice::~SerialDevice() = default;
SerialDevice::SerialDevice(SerialDevice&&) noexcept = default;
SerialDevice& SerialDevice::operator=(SerialDevice&&) noexcept = default;

bool SerialDevice::open(const std::string& path, const std::string& name, uint32_t readMs, uint32_t writeMs,
                        SysError* error) {
    SysError warning;
    UniqueHandle h = OpenCommPort(path, 9600, Impl::Timeouts(readMs, writeMs), error, &warning);
    if (!h) return false;
    impl_ = std::make_unique<Impl>(Impl{std::move(h), name});
    return true;
}

SysError SerialDevice::checkAttached() {
    if (CommPortAttached(impl_->h.get())) return {};
    const DWORD code = ::GetLastError();
    SysError e = Win32Error("converter " + impl_->name, code);
    e.failure = SysFailure::NotFound;
    return e;
}

SysError SerialDevice::setTimeouts(uint32_t readMs, uint32_t writeMs) {
    COMMTIMEOUTS t = Impl::Timeouts(readMs, writeMs);
    if (!::SetCommTimeouts(impl_->h.get(), &t)) return impl_->failed("SetCommTimeouts");
    return {};
}

SysError SerialDevice::setSpeed(uint32_t baud) {
    return impl_->changeState("set speed " + std::to_string(baud), [&](DCB& dcb) { dcb.BaudRate = baud; });
}

SysError SerialDevice::setFormat(uint8_t wordLength, bool twoStopBits, uint8_t parity) {
    return impl_->changeState("SetDataCharacteristics", [&](DCB& dcb) {
        dcb.ByteSize = wordLength;
        dcb.StopBits = twoStopBits ? TWOSTOPBITS : ONESTOPBIT;
        dcb.Parity = parity;  // none, odd, even, mark, space: the same numbers on both sides
        dcb.fParity = parity != 0;
    });
}

SysError SerialDevice::purge(bool receive, bool transmit) {
    DWORD flags = 0;
    if (receive) flags |= PURGE_RXCLEAR;
    if (transmit) flags |= PURGE_TXCLEAR;
    if (::PurgeComm(impl_->h.get(), flags)) return {};
    return impl_->failed("PurgeComm");
}

SysError SerialDevice::queued(uint32_t* count) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!::ClearCommError(impl_->h.get(), &errors, &stat)) return impl_->failed("ClearCommError");
    *count = stat.cbInQue;
    return {};
}

// A COM port has no latency switch of its own; a converter's lives in its driver library.
std::optional<bool> SerialDevice::setLowLatency(bool) { return std::nullopt; }

SerialDevice::Transfer SerialDevice::write(const void* data, uint32_t n) {
    DWORD done = 0;
    if (!::WriteFile(impl_->h.get(), data, n, &done, nullptr)) return {0, impl_->failed("write")};
    return {done, {}};
}

SerialDevice::Transfer SerialDevice::read(void* data, uint32_t n) {
    DWORD done = 0;
    if (!::ReadFile(impl_->h.get(), data, n, &done, nullptr)) return {0, impl_->failed("read")};
    return {done, {}};
}

}  // namespace links::sys
