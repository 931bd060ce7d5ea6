// FTDI backend on Windows. With the converter maker's driver library (ftd2xx.dll) installed,
// converters are driven through it; without it, through the virtual COM port the converter's
// driver makes, found by the description the converter reports on the bus.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// A converter's virtual COM port as the system's device manager knows it.
struct ConverterPort {
    std::string port;         // COM7
    std::string description;  // what the converter reports on the bus: "FT232R USB UART"
    std::string serial;       // the USB serial number; empty when it has none
};

// Every present COM port whose device reports a description on its bus (USB-serial
// converters), in the order the device manager gives them.
std::vector<ConverterPort> ListConverterPorts(SysError* error = nullptr);

}  // namespace links
