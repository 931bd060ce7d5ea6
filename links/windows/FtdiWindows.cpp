#include "links/windows/FtdiWindows.h"

#include "links/windows/Win32.h"  // windows.h before the headers that build on it

#include <initguid.h>  // the property keys and class GUIDs below are defined here, once

#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <cstring>
#include <map>
#include <set>

#include "links/windows/Ftd2xx.h"

namespace links {

namespace d2xx {

const char* StatusName(FT_STATUS status) {
    static const char* const names[] = {"FT_OK",
                                        "FT_INVALID_HANDLE",
                                        "FT_DEVICE_NOT_FOUND",
                                        "FT_DEVICE_NOT_OPENED",
                                        "FT_IO_ERROR",
                                        "FT_INSUFFICIENT_RESOURCES",
                                        "FT_INVALID_PARAMETER",
                                        "FT_INVALID_BAUD_RATE"};
    return status < std::size(names) ? names[status] : "FT_STATUS";
}

}  // namespace d2xx

namespace {

void CopyBounded(const std::string& s, char* out, size_t size) {
    const size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

// ---- Through the vendor's library -----------------------------------------------------------

class D2xxDriver : public FtdiDriver {
public:
    // Loads the library and looks up every call; on failure *error says why and ok() is false.
    D2xxDriver(const std::wstring& path, DWORD searchFlags, SysError* error) {
        lib_ = ::LoadLibraryExW(path.c_str(), nullptr, searchFlags);
        if (!lib_) {
            *error = LastSysError(("load " + sys::Narrow(path)).c_str());
            return;
        }
        const bool all = bind(openEx_, "FT_OpenEx", error) && bind(getDeviceInfo_, "FT_GetDeviceInfo", error) &&
                         bind(setTimeouts_, "FT_SetTimeouts", error) && bind(setBaudRate_, "FT_SetBaudRate", error) &&
                         bind(setDataCharacteristics_, "FT_SetDataCharacteristics", error) &&
                         bind(purge_, "FT_Purge", error) && bind(write_, "FT_Write", error) &&
                         bind(read_, "FT_Read", error) && bind(getQueueStatus_, "FT_GetQueueStatus", error) &&
                         bind(close_, "FT_Close", error);
        if (!all) {
            ::FreeLibrary(lib_);
            lib_ = nullptr;
        }
    }
    ~D2xxDriver() override {
        // Converters still open belong to the library: close them before it goes.
        for (FT_HANDLE h : open_) close_(ToD2xx(h));
        if (lib_) ::FreeLibrary(lib_);
    }
    D2xxDriver(const D2xxDriver&) = delete;
    D2xxDriver& operator=(const D2xxDriver&) = delete;

    bool ok() const { return lib_ != nullptr; }

    FT_STATUS OpenByDescription(const char* description, FT_HANDLE* handle) override {
        if (!description || !handle) return fail("open converter", FT_DEVICE_NOT_FOUND);
        d2xx::FT_HANDLE h = nullptr;
        // The library takes the text as it is; it does not change it.
        const d2xx::FT_STATUS s = openEx_(const_cast<char*>(description), d2xx::FT_OPEN_BY_DESCRIPTION, &h);
        if (s != FT_OK || !h)
            return fail("open converter \"" + std::string(description) + "\"", s != FT_OK ? s : FT_DEVICE_NOT_FOUND);
        *handle = reinterpret_cast<FT_HANDLE>(h);
        open_.insert(*handle);
        return FT_OK;
    }
    FT_STATUS GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                            char description[kDescriptionSize]) override {
        d2xx::FT_DEVICE type = 0;
        DWORD id = 0;
        return check("GetDeviceInfo", getDeviceInfo_(ToD2xx(handle), &type, &id, serialNumber, description, nullptr));
    }
    FT_STATUS SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) override {
        return check("SetTimeouts", setTimeouts_(ToD2xx(handle), readMs, writeMs));
    }
    FT_STATUS SetBaudRate(FT_HANDLE handle, uint32_t baud) override {
        return check("set speed " + std::to_string(baud), setBaudRate_(ToD2xx(handle), baud));
    }
    FT_STATUS SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity) override {
        return check("SetDataCharacteristics", setDataCharacteristics_(ToD2xx(handle), wordLength, stopBits, parity));
    }
    FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) override { return check("Purge", purge_(ToD2xx(handle), mask)); }
    FT_STATUS Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) override {
        DWORD done = 0;
        const FT_STATUS s = check("Write", write_(ToD2xx(handle), const_cast<void*>(data), n, &done));
        if (written) *written = s == FT_OK ? done : 0;
        return s;
    }
    FT_STATUS Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) override {
        DWORD done = 0;
        const FT_STATUS s = check("Read", read_(ToD2xx(handle), data, n, &done));
        // Callers use only the count: a failed read must not pass for bytes received.
        if (read) *read = s == FT_OK ? (done <= n ? done : n) : 0;
        return s;
    }
    FT_STATUS GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) override {
        DWORD waiting = 0;
        const FT_STATUS s = check("GetQueueStatus", getQueueStatus_(ToD2xx(handle), &waiting));
        if (rxBytes) *rxBytes = s == FT_OK ? waiting : 0;
        return s;
    }
    FT_STATUS Close(FT_HANDLE handle) override {
        const FT_STATUS s = check("Close", close_(ToD2xx(handle)));
        if (s == FT_OK) open_.erase(handle);
        return s;
    }
    const SysError& lastError() const override { return lastError_; }

private:
    static d2xx::FT_HANDLE ToD2xx(FT_HANDLE h) { return reinterpret_cast<d2xx::FT_HANDLE>(h); }

    template <class Fn>
    bool bind(Fn& fn, const char* name, SysError* error) {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(lib_, name)));
        if (!fn) *error = LastSysError((std::string("find ") + name + " in the driver library").c_str());
        return fn != nullptr;
    }
    FT_STATUS check(const std::string& call, FT_STATUS s) { return s == FT_OK ? s : fail(call, s); }
    FT_STATUS fail(const std::string& call, FT_STATUS s) {
        SysFailure f = SysFailure::Other;
        if (s == FT_DEVICE_NOT_FOUND) f = SysFailure::NotFound;
        if (s == FT_DEVICE_NOT_OPENED) f = SysFailure::Busy;  // the library's word for "held by another program"
        lastError_ = SysError{call, static_cast<int>(s), d2xx::StatusName(s), f};
        return s;
    }

    HMODULE lib_ = nullptr;
    d2xx::FT_OpenEx_t openEx_ = nullptr;
    d2xx::FT_GetDeviceInfo_t getDeviceInfo_ = nullptr;
    d2xx::FT_SetTimeouts_t setTimeouts_ = nullptr;
    d2xx::FT_SetBaudRate_t setBaudRate_ = nullptr;
    d2xx::FT_SetDataCharacteristics_t setDataCharacteristics_ = nullptr;
    d2xx::FT_Purge_t purge_ = nullptr;
    d2xx::FT_Write_t write_ = nullptr;
    d2xx::FT_Read_t read_ = nullptr;
    d2xx::FT_GetQueueStatus_t getQueueStatus_ = nullptr;
    d2xx::FT_Close_t close_ = nullptr;
    std::set<FT_HANDLE> open_;
    SysError lastError_;
};

// ---- Through the converter's COM port -------------------------------------------------------

std::string PortNameOf(HDEVINFO devs, SP_DEVINFO_DATA* info) {
    HKEY key = ::SetupDiOpenDevRegKey(devs, info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    std::string port;
    if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        port = sys::Narrow(name, ::wcsnlen(name, size / sizeof(wchar_t)));
    ::RegCloseKey(key);
    return port;
}

// The USB serial number: the last part of the USB device's instance path, unless Windows made
// that part up (it then holds '&').
std::string SerialOf(SP_DEVINFO_DATA* info) {
    DEVINST parent = 0;
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    DEVINST node = info->DevInst;
    // The COM port sits on the USB device itself (CDC) or one level below it (the maker's bus).
    for (int level = 0; level < 2; ++level) {
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return {};
        if (::CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
        if (std::wcsncmp(id, L"USB\\", 4) == 0) break;
        node = parent;
    }
    if (std::wcsncmp(id, L"USB\\", 4) != 0) return {};
    const wchar_t* last = std::wcsrchr(id, L'\\');
    if (!last || std::wcschr(last, L'&')) return {};
    return sys::Narrow(last + 1, std::wcslen(last + 1));
}

}  // namespace

std::vector<ConverterPort> ListConverterPorts(SysError* error) {
    std::vector<ConverterPort> out;
    HDEVINFO devs = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devs == INVALID_HANDLE_VALUE) {
        if (error) *error = LastSysError("SetupDiGetClassDevs Ports");
        return out;
    }
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devs, i, &info); ++i) {
        wchar_t desc[256] = {};
        DEVPROPTYPE type = 0;
        DWORD size = 0;
        if (!::SetupDiGetDevicePropertyW(devs, &info, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                         reinterpret_cast<BYTE*>(desc), sizeof desc - sizeof(wchar_t), &size, 0) ||
            type != DEVPROP_TYPE_STRING)
            continue;
        ConverterPort c;
        c.description = sys::Narrow(desc, ::wcsnlen(desc, size / sizeof(wchar_t)));
        c.port = PortNameOf(devs, &info);
        if (c.port.empty()) continue;
        c.serial = SerialOf(&info);
        out.push_back(std::move(c));
    }
    ::SetupDiDestroyDeviceInfoList(devs);
    return out;
}

namespace {

class ComPortConverterDriver : public FtdiDriver {
public:
    FT_STATUS OpenByDescription(const char* description, FT_HANDLE* handle) override {
        if (!description || !handle)
            return fail(FT_DEVICE_NOT_FOUND, Failure("open converter", SysFailure::NotFound, "no description"));
        const std::string wanted(description, ::strnlen(description, kDescriptionSize));
        SysError why = Failure("open converter \"" + wanted + "\"", SysFailure::NotFound,
                               "no converter with this description");
        SysError listError;
        const std::vector<ConverterPort> ports = ListConverterPorts(&listError);
        if (listError.failed()) why = listError;
        for (const ConverterPort& c : ports) {
            if (c.description != wanted) continue;
            // Until SetTimeouts: reads still end, after the time the tool sets anyway.
            const COMMTIMEOUTS t{0, 0, 500, 0, 500};
            SysError warning;
            Device d;
            d.port = c;
            d.h = sys::OpenCommPort(sys::CommDevicePath(c.port), 9600, t, &why, &warning);
            if (!d.h) continue;  // busy or gone: a later match may still be free
            d.readMs = 500;
            d.writeMs = 500;
            const FT_HANDLE h = next_++;
            devices_.emplace(h, std::move(d));
            *handle = h;
            return FT_OK;
        }
        return fail(FT_DEVICE_NOT_FOUND, std::move(why));
    }
    FT_STATUS GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                            char description[kDescriptionSize]) override {
        Device* d = find(handle);
        if (!d) return noHandle("GetDeviceInfo", handle);
        // An unplugged converter's port refuses every request on the handle we hold.
        DWORD errors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(d->h.get(), &errors, &stat)) {
            const DWORD code = ::GetLastError();
            SysError e = sys::Win32Error("converter " + d->port.port, code);
            e.failure = SysFailure::NotFound;
            return fail(FT_DEVICE_NOT_FOUND, std::move(e));
        }
        CopyBounded(d->port.serial, serialNumber, kSerialNumberSize);
        CopyBounded(d->port.description, description, kDescriptionSize);
        return FT_OK;
    }
    FT_STATUS SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) override {
        Device* d = find(handle);
        if (!d) return noHandle("SetTimeouts", handle);
        // The library's time-outs are totals per call, which is what the constants give.
        COMMTIMEOUTS t{0, 0, readMs, 0, writeMs};
        if (!::SetCommTimeouts(d->h.get(), &t)) return ioFailed("SetCommTimeouts", *d);
        d->readMs = readMs;
        d->writeMs = writeMs;
        return FT_OK;
    }
    FT_STATUS SetBaudRate(FT_HANDLE handle, uint32_t baud) override {
        Device* d = find(handle);
        if (!d) return noHandle("SetBaudRate", handle);
        return changeState(*d, "set speed " + std::to_string(baud), [&](DCB& dcb) {
            dcb.BaudRate = baud;
            return true;
        });
    }
    FT_STATUS SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity) override {
        Device* d = find(handle);
        if (!d) return noHandle("SetDataCharacteristics", handle);
        if ((wordLength != 7 && wordLength != 8) || (stopBits != FT_STOP_BITS_1 && stopBits != 2) || parity > 4)
            return fail(FT_IO_ERROR, Failure("SetDataCharacteristics", SysFailure::Other, "unsupported data format"));
        return changeState(*d, "SetDataCharacteristics", [&](DCB& dcb) {
            dcb.ByteSize = wordLength;
            dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
            dcb.Parity = parity;  // none, odd, even, mark, space: the same numbers on both sides
            dcb.fParity = parity != 0;
            return true;
        });
    }
    FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) override {
        Device* d = find(handle);
        if (!d) return noHandle("Purge", handle);
        DWORD flags = 0;
        if (mask & FT_PURGE_RX) flags |= PURGE_RXCLEAR;
        if (mask & FT_PURGE_TX) flags |= PURGE_TXCLEAR;
        if (flags == 0 || ::PurgeComm(d->h.get(), flags)) return FT_OK;
        return ioFailed("PurgeComm", *d);
    }
    FT_STATUS Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) override {
        if (written) *written = 0;
        Device* d = find(handle);
        if (!d) return noHandle("Write", handle);
        DWORD done = 0;
        if (!::WriteFile(d->h.get(), data, n, &done, nullptr)) return ioFailed("write", *d);
        if (written) *written = done;
        return FT_OK;
    }
    FT_STATUS Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) override {
        if (read) *read = 0;
        Device* d = find(handle);
        if (!d) return noHandle("Read", handle);
        DWORD done = 0;
        if (!::ReadFile(d->h.get(), data, n, &done, nullptr)) return ioFailed("read", *d);
        if (read) *read = done;
        return FT_OK;
    }
    FT_STATUS GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) override {
        if (rxBytes) *rxBytes = 0;
        Device* d = find(handle);
        if (!d) return noHandle("GetQueueStatus", handle);
        DWORD errors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(d->h.get(), &errors, &stat)) return ioFailed("ClearCommError", *d);
        if (rxBytes) *rxBytes = stat.cbInQue;
        return FT_OK;
    }
    FT_STATUS Close(FT_HANDLE handle) override {
        if (!find(handle)) return noHandle("Close", handle);
        devices_.erase(handle);
        return FT_OK;
    }
    const SysError& lastError() const override { return lastError_; }

private:
    struct Device {
        ConverterPort port;
        sys::UniqueHandle h;
        uint32_t readMs = 0;
        uint32_t writeMs = 0;
    };

    Device* find(FT_HANDLE h) {
        auto it = devices_.find(h);
        return it == devices_.end() ? nullptr : &it->second;
    }
    FT_STATUS fail(FT_STATUS s, SysError why) {
        lastError_ = std::move(why);
        return s;
    }
    FT_STATUS noHandle(const char* call, FT_HANDLE h) {
        return fail(FT_INVALID_HANDLE,
                    Failure(std::string(call) + " " + std::to_string(h), SysFailure::Other, "no such handle"));
    }
    FT_STATUS ioFailed(const std::string& call, const Device& d) {
        const DWORD code = ::GetLastError();
        return fail(FT_IO_ERROR, sys::Win32Error(call + " " + d.port.port, code));
    }
    template <class Change>
    FT_STATUS changeState(Device& d, const std::string& call, Change change) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(d.h.get(), &dcb)) return ioFailed("GetCommState", d);
        change(dcb);
        if (!::SetCommState(d.h.get(), &dcb)) return ioFailed(call, d);
        return FT_OK;
    }

    std::map<FT_HANDLE, Device> devices_;
    FT_HANDLE next_ = 1;
    SysError lastError_;
};

}  // namespace

WindowsFtdiDriver::WindowsFtdiDriver() {
    // The driver puts the library in the system folder; a copy beside the program also serves.
    auto lib = std::make_unique<D2xxDriver>(L"ftd2xx.dll", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, &libraryError_);
    if (lib->ok()) {
        backend_ = std::move(lib);
        libraryError_ = {};
    } else {
        backend_ = std::make_unique<ComPortConverterDriver>();
    }
}

WindowsFtdiDriver::WindowsFtdiDriver(const std::wstring& libraryPath) {
    if (!libraryPath.empty()) {
        auto lib = std::make_unique<D2xxDriver>(libraryPath, LOAD_WITH_ALTERED_SEARCH_PATH, &libraryError_);
        if (lib->ok()) {
            backend_ = std::move(lib);
            libraryError_ = {};
            return;
        }
    } else {
        libraryError_ = Failure("load ftd2xx.dll", SysFailure::NotFound, "not used");
    }
    backend_ = std::make_unique<ComPortConverterDriver>();
}

WindowsFtdiDriver::~WindowsFtdiDriver() = default;

bool WindowsFtdiDriver::usesDriverLibrary() const { return !libraryError_.failed(); }
const SysError& WindowsFtdiDriver::libraryError() const { return libraryError_; }

FT_STATUS WindowsFtdiDriver::OpenByDescription(const char* description, FT_HANDLE* handle) {
    return backend_->OpenByDescription(description, handle);
}
FT_STATUS WindowsFtdiDriver::GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                                           char description[kDescriptionSize]) {
    return backend_->GetDeviceInfo(handle, serialNumber, description);
}
FT_STATUS WindowsFtdiDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
    return backend_->SetTimeouts(handle, readMs, writeMs);
}
FT_STATUS WindowsFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) { return backend_->SetBaudRate(handle, baud); }
FT_STATUS WindowsFtdiDriver::SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                    uint8_t parity) {
    return backend_->SetDataCharacteristics(handle, wordLength, stopBits, parity);
}
FT_STATUS WindowsFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) { return backend_->Purge(handle, mask); }
FT_STATUS WindowsFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
    return backend_->Write(handle, data, n, written);
}
FT_STATUS WindowsFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) {
    return backend_->Read(handle, data, n, read);
}
FT_STATUS WindowsFtdiDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
    return backend_->GetQueueStatus(handle, rxBytes);
}
FT_STATUS WindowsFtdiDriver::Close(FT_HANDLE handle) { return backend_->Close(handle); }
const SysError& WindowsFtdiDriver::lastError() const { return backend_->lastError(); }

std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources&) { return MakeFtdiDriver(); }
std::unique_ptr<FtdiDriver> MakeFtdiDriver() { return std::make_unique<WindowsFtdiDriver>(); }

}  // namespace links
