#include "Win32.h"

namespace links {

SysError LastSysError(const char* call) {
    const DWORD code = ::GetLastError();
    return sys::Win32Error(call, code);
}

namespace sys {

SysError Win32Error(std::string call, DWORD code) {
    SysFailure f = SysFailure::Other;
    switch (code) {
    case ERROR_SUCCESS: f = SysFailure::None; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NOT_READY: f = SysFailure::NotFound; break;
    // A COM port is opened without sharing: another program holding it makes the open fail
    // with "access denied", which on a port means busy, not a missing right.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: f = SysFailure::Busy; break;
    case ERROR_PRIVILEGE_NOT_HELD: f = SysFailure::NoPermission; break;
    default: break;
    }
    std::string message;
    if (code != ERROR_SUCCESS) {
        wchar_t* text = nullptr;
        const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                             FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                         reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (n > 0 && text) message = Narrow(text, n);
        if (text) ::LocalFree(text);
        // The system's texts end in ".\r\n"; a reason is quoted inside a line.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                     message.back() == '.'))
            message.pop_back();
        if (message.empty()) message = "system error " + std::to_string(code);
    }
    return SysError{std::move(call), static_cast<int>(code), std::move(message), f};
}

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string Narrow(const wchar_t* wide, size_t len) {
    if (!wide || len == 0) return {};
    const int wn = static_cast<int>(len);
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, wn, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide, wn, s.data(), n, nullptr, nullptr);
    return s;
}

std::string Narrow(const std::wstring& wide) { return Narrow(wide.data(), wide.size()); }

std::string CommDevicePath(const std::string& name) {
    if (name.rfind("\\\\", 0) == 0) return name;  // already a device path
    return "\\\\.\\" + name;
}

bool CommPortAttached(HANDLE h) {
    DWORD errors = 0;
    COMSTAT stat{};
    return ::ClearCommError(h, &errors, &stat) != 0;
}

UniqueHandle OpenCommPort(const std::string& path, DWORD baud, const COMMTIMEOUTS& timeouts, SysError* error,
                          SysError* warning) {
    // No sharing: a port is used by one program at a time. Synchronous: every transfer is
    // bounded by the port's time-outs.
    UniqueHandle h(::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
    if (!h) {
        const DWORD code = ::GetLastError();
        if (error) *error = Win32Error("open " + path, code);
        return h;
    }
    auto warn = [&](const std::string& call) {
        const DWORD code = ::GetLastError();
        if (warning && !warning->failed()) *warning = Win32Error(call + " " + path, code);
    };

    // The port's own state is the start: a driver may keep fields of its own in it. Every field
    // the link relies on is then set; XON and XOFF keep their usual distinct characters, which
    // drivers insist on (equal ones are refused) though flow control is off and they never act.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h.get(), &dcb)) {
        dcb = DCB{};
        dcb.DCBlength = sizeof dcb;
    }
    if (baud > 0) dcb.BaudRate = baud;  // none given: the port keeps its speed
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.wReserved = 0;
    dcb.XonLim = 0;
    dcb.XoffLim = 0;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;   // DC1
    dcb.XoffChar = 0x13;  // DC3
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    dcb.wReserved1 = 0;
    // A state the driver refuses leaves the port at its old speed, where every exchange would
    // end in "no answer": the port is not taken, and the error says why.
    if (!::SetCommState(h.get(), &dcb)) {
        const DWORD code = ::GetLastError();
        if (error) *error = Win32Error("set " + std::to_string(baud) + " bit/s, 8N1 on " + path, code);
        h.reset();
        return h;
    }
    COMMTIMEOUTS t = timeouts;
    if (!::SetCommTimeouts(h.get(), &t)) warn("SetCommTimeouts");
    if (!::PurgeComm(h.get(), PURGE_TXCLEAR | PURGE_RXCLEAR)) warn("PurgeComm");
    if (!::SetupComm(h.get(), 512, 512)) warn("SetupComm");
    return h;
}

}  // namespace sys
}  // namespace links
