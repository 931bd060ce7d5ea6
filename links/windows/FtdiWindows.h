// Windows' converter driver, the choice between two: with the converter maker's driver library
// (ftd2xx.dll) installed, converters are driven through it (links/windows/D2xxDriver.h);
// without it, through the virtual COM port the converter's driver makes, found by the
// description the converter reports on the bus (links/SerialFtdiDriver.h).
#pragma once

#include <memory>
#include <string>

#include "links/FtdiDriver.h"

namespace links {

class WindowsFtdiDriver : public FtdiDriver {
public:
    // The library from the program's folder or the system's (never the working folder, where
    // anyone's file could stand in for it); the COM ports when it is not there.
    WindowsFtdiDriver();
    // Tests: a stand-in library by its full path; an empty path means none, COM ports only.
    explicit WindowsFtdiDriver(const std::wstring& libraryPath);
    ~WindowsFtdiDriver() override;
    WindowsFtdiDriver(const WindowsFtdiDriver&) = delete;
    WindowsFtdiDriver& operator=(const WindowsFtdiDriver&) = delete;

    // true when the vendor's library was loaded and has every call the tool makes.
    bool usesDriverLibrary() const;
    // Why the library is not used (not installed, a call missing); empty when it is.
    const SysError& libraryError() const;

    FT_STATUS OpenByDescription(const char* description, FT_HANDLE* handle) override;
    FT_STATUS GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                            char description[kDescriptionSize]) override;
    FT_STATUS SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) override;
    FT_STATUS SetBaudRate(FT_HANDLE handle, uint32_t baud) override;
    FT_STATUS SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                     uint8_t parity) override;
    FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) override;
    FT_STATUS Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) override;
    FT_STATUS Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) override;
    FT_STATUS GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) override;
    FT_STATUS Close(FT_HANDLE handle) override;
    const SysError& lastError() const override;

private:
    std::unique_ptr<FtdiDriver> backend_;
    SysError libraryError_;
};

}  // namespace links
