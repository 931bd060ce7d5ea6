/*
 * Wraps the converter's driver library behind the FtdiDriver interface: the library is loaded at
 * run time, each entry point is looked up by name, and every failing call's status is recorded as
 * a SysError. LoadD2xxDriver builds a D2xxDriver and hands it out only when the load and all
 * lookups succeeded. Handles opened through it are tracked, so the destructor can close any still
 * open before the library is freed. Each forwarding method converts the handle type, checks the
 * status and zeroes its counts on failure.
 */
#include "links/windows/D2xxDriver.h"

#include <iterator>
#include <set>
#include <string>

#include "links/windows/Ftd2xx.h"

namespace links {

namespace d2xx {

// Names a status for messages by indexing the table with the status value; any value past the
// table's end gets the generic text.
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

class D2xxDriver : public FtdiDriver {
public:
    // Loads the library and looks up every call; on failure *error says why and ok() is false.
    D2xxDriver(const std::wstring& path, DWORD searchFlags, SysError* error) {
        lib_ = ::LoadLibraryExW(path.c_str(), nullptr, searchFlags);
        if (!lib_) {
            *error = LastSysError(("load " + sys::Narrow(path)).c_str());
            return;
        }
        // The && chain stops at the first missing entry, so *error names that one and the later
        // pointers stay null.
        const bool all = bind(openEx_, "FT_OpenEx", error) && bind(getDeviceInfo_, "FT_GetDeviceInfo", error) &&
                         bind(setTimeouts_, "FT_SetTimeouts", error) && bind(setBaudRate_, "FT_SetBaudRate", error) &&
                         bind(setDataCharacteristics_, "FT_SetDataCharacteristics", error) &&
                         bind(purge_, "FT_Purge", error) && bind(write_, "FT_Write", error) &&
                         bind(read_, "FT_Read", error) && bind(getQueueStatus_, "FT_GetQueueStatus", error) &&
                         bind(close_, "FT_Close", error);
        // Freeing the library makes ok() false, so LoadD2xxDriver discards the object.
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
        // Null arguments are reported as not found, through fail, so lastError() names the call.
        if (!description || !handle) return fail("open converter", FT_DEVICE_NOT_FOUND);
        d2xx::FT_HANDLE h = nullptr;
        // The library takes the text as it is; it does not change it.
        const d2xx::FT_STATUS s = openEx_(const_cast<char*>(description), d2xx::FT_OPEN_BY_DESCRIPTION, &h);
        // A success status with no handle is treated as not found too.
        if (s != FT_OK || !h)
            return fail("open converter \"" + std::string(description) + "\"", s != FT_OK ? s : FT_DEVICE_NOT_FOUND);
        *handle = reinterpret_cast<FT_HANDLE>(h);
        // Recorded so the destructor can close it if the caller never does.
        open_.insert(*handle);
        return FT_OK;
    }
    FT_STATUS GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                            char description[kDescriptionSize]) override {
        d2xx::FT_DEVICE type = 0;
        DWORD id = 0;
        // type and id are filled by the call but not passed on.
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
        // On failure the count reads 0 even if the library reported bytes, matching Read below.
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
        // A failed close leaves the handle tracked, so the destructor tries again.
        if (s == FT_OK) open_.erase(handle);
        return s;
    }
    const SysError& lastError() const override { return lastError_; }

private:
    static d2xx::FT_HANDLE ToD2xx(FT_HANDLE h) { return reinterpret_cast<d2xx::FT_HANDLE>(h); }

    template <class Fn>
    bool bind(Fn& fn, const char* name, SysError* error) {
        // GetProcAddress returns a generic pointer; the cast through void* gives it the exact type
        // of the member it fills.
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(lib_, name)));
        if (!fn) *error = LastSysError((std::string("find ") + name + " in the driver library").c_str());
        return fn != nullptr;
    }
    // Success passes through without touching lastError_, which therefore keeps the most recent
    // failure.
    FT_STATUS check(const std::string& call, FT_STATUS s) { return s == FT_OK ? s : fail(call, s); }
    FT_STATUS fail(const std::string& call, FT_STATUS s) {
        SysFailure f = SysFailure::Other;
        if (s == FT_DEVICE_NOT_FOUND) f = SysFailure::NotFound;
        if (s == FT_DEVICE_NOT_OPENED) f = SysFailure::Busy;  // the library's word for "held by another program"
        // The status number is kept as the code and its name as the text.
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
    // Handles opened and not yet closed successfully.
    std::set<FT_HANDLE> open_;
    SysError lastError_;
};

}  // namespace

// The constructor writes any load or lookup failure into *error; the caller then gets null, and
// the error says why.
std::unique_ptr<FtdiDriver> LoadD2xxDriver(const std::wstring& path, DWORD searchFlags, SysError* error) {
    auto lib = std::make_unique<D2xxDriver>(path, searchFlags, error);
    if (!lib->ok()) return nullptr;
    return lib;
}

}  // namespace links
