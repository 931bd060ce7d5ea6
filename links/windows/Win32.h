// What the Windows links share: an owned HANDLE, GetLastError kept as a SysError, and the
// UTF-8 / UTF-16 conversions (our strings are UTF-8, the system's wide).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <utility>

#include "links/SysError.h"

namespace links::sys {

// GetLastError() as the portable SysError, with the system's text for it.
SysError Win32Error(std::string call, DWORD code);

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
std::string Narrow(const wchar_t* wide, size_t n);

// A kernel handle closed exactly once; INVALID_HANDLE_VALUE and null both mean none.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h = nullptr) {
        if (*this) ::CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

// A communication port held by one link: opened exclusively and synchronous, 8N1 at the given
// speed without flow control, DTR and RTS off, with the given time-outs and queue sizes, both
// queues purged. An empty handle and *error when the port cannot be had or its driver refuses
// that state; a port whose time-outs, purge or queues cannot be set still opens, *warning then
// says why.
UniqueHandle OpenCommPort(const std::string& path, DWORD baud, const COMMTIMEOUTS& timeouts,
                          SysError* error, SysError* warning);

// "\\.\COM3" for "COM3": the device path every COM name opens through, COM10 and up included.
std::string CommDevicePath(const std::string& name);

// Whether a communication port's handle still reaches its device: an unplugged adapter's port
// refuses every request on it. false leaves GetLastError for the caller.
bool CommPortAttached(HANDLE h);

}  // namespace links::sys
