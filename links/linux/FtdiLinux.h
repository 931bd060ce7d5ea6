// FTDI backend for converters served by the kernel's USB-serial driver (ttyUSB devices): the
// description is the USB product string behind the tty, the device node is used raw.
#pragma once

#include <memory>
#include <string>

#include "links/FtdiDriver.h"

namespace links {

class LinuxFtdiDriver : public FtdiDriver {
public:
    // The roots are parameters so tests can build a fake tree whose device node is a pty.
    explicit LinuxFtdiDriver(std::string sysRoot = "/sys", std::string devRoot = "/dev");
    ~LinuxFtdiDriver() override;
    LinuxFtdiDriver(const LinuxFtdiDriver&) = delete;
    LinuxFtdiDriver& operator=(const LinuxFtdiDriver&) = delete;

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
    std::vector<DeviceEntry> ListDevices() override;
    FT_STATUS Close(FT_HANDLE handle) override;
    FT_STATUS SetLowLatency(FT_HANDLE handle, bool on, bool* was) override;

    // Kept for every call that fails, whichever handle it was on.
    const SysError& lastError() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace links
