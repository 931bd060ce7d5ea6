// The converter driver that works over a plain serial port: a USB-serial converter whose system
// driver makes it a serial port (a ttyUSB device on Linux, a virtual COM port on Windows) is
// found by the description it reports on its bus and driven through that port. Linux's
// converter driver, and Windows' when the maker's driver library is not installed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "links/ComPort.h"
#include "links/FtdiDriver.h"
#include "links/SerialDevice.h"

namespace links {

class SerialFtdiDriver : public FtdiDriver {
public:
    // The roots of the sources (sysfs, /dev) are where the system looks for converters; tests
    // build a fake tree whose device nodes are ptys.
    explicit SerialFtdiDriver(PortSources sources = {});
    ~SerialFtdiDriver() override;
    SerialFtdiDriver(const SerialFtdiDriver&) = delete;
    SerialFtdiDriver& operator=(const SerialFtdiDriver&) = delete;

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
    const SysError& lastError() const override { return lastError_; }

private:
    struct Device {
        DeviceEntry entry;
        sys::SerialDevice port;
    };

    Device* find(FT_HANDLE h);
    // Every failure goes through here, so lastError always matches the last failing call.
    FT_STATUS fail(FT_STATUS status, SysError why);
    FT_STATUS noHandle(const char* call, FT_HANDLE h);

    PortSources sources_;
    // Handles count up and are never reused, so a stale handle cannot reach a newer device.
    std::map<FT_HANDLE, Device> devices_;
    FT_HANDLE next_ = 1;
    SysError lastError_;
};

}  // namespace links
