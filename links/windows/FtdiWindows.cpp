#include "links/windows/FtdiWindows.h"

#include "links/SerialFtdiDriver.h"
#include "links/windows/D2xxDriver.h"

namespace links {

WindowsFtdiDriver::WindowsFtdiDriver() {
    // The driver puts the library in the system folder; a copy beside the program also serves.
    backend_ = LoadD2xxDriver(L"ftd2xx.dll", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, &libraryError_);
    if (backend_)
        libraryError_ = {};
    else
        backend_ = std::make_unique<SerialFtdiDriver>();
}

WindowsFtdiDriver::WindowsFtdiDriver(const std::wstring& libraryPath) {
    if (!libraryPath.empty()) {
        backend_ = LoadD2xxDriver(libraryPath, LOAD_WITH_ALTERED_SEARCH_PATH, &libraryError_);
        if (backend_) {
            libraryError_ = {};
            return;
        }
    } else {
        libraryError_ = Failure("load ftd2xx.dll", SysFailure::NotFound, "not used");
    }
    backend_ = std::make_unique<SerialFtdiDriver>();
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
