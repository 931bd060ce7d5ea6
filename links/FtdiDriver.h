// The calls the tool makes on an FTDI USB-serial converter, shaped like the vendor's driver
// interface. Backends: each system's own (MakeFtdiDriver), and a simulated one for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "links/SysError.h"

namespace links {

using FT_STATUS = uint32_t;
using FT_HANDLE = uintptr_t;  // 0: no device

inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_NOT_SUPPORTED = 17;

inline constexpr uint32_t FT_PURGE_RX = 1;
inline constexpr uint32_t FT_PURGE_TX = 2;
inline constexpr uint8_t FT_BITS_8 = 8;
inline constexpr uint8_t FT_STOP_BITS_1 = 0;
inline constexpr uint8_t FT_PARITY_NONE = 0;

inline constexpr unsigned kSerialNumberSize = 16;
inline constexpr unsigned kDescriptionSize = 64;

class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;

    // Opens the converter whose description equals the given text.
    virtual FT_STATUS OpenByDescription(const char* description, FT_HANDLE* handle) = 0;
    // The liveness test: FT_OK while the device is attached and open; fills the serial number
    // (zero-terminated, at most 15 characters) and the description.
    virtual FT_STATUS GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                                    char description[kDescriptionSize]) = 0;
    virtual FT_STATUS SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) = 0;
    virtual FT_STATUS SetBaudRate(FT_HANDLE handle, uint32_t baud) = 0;
    virtual FT_STATUS SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                             uint8_t parity) = 0;
    virtual FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) = 0;
    virtual FT_STATUS Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) = 0;
    // Returns when n bytes are there or the read time-out has passed; *read is 0 on failure.
    virtual FT_STATUS Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) = 0;
    // How many received bytes wait to be read, without waiting for more.
    virtual FT_STATUS GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) = 0;
    virtual FT_STATUS Close(FT_HANDLE handle) = 0;

    // The driver's low-latency switch for short answers (see links/LowLatency.h): *was gets
    // the state before. FT_NOT_SUPPORTED where the backend has none.
    virtual FT_STATUS SetLowLatency(FT_HANDLE handle, bool on, bool* was);

    // Every converter attached now, as the driver would open it (like the vendor's device
    // list): where it is, its description and serial number. Empty where a backend cannot list.
    struct DeviceEntry {
        std::string location;     // "ttyUSB0" on Linux
        std::string description;  // what OpenByDescription matches
        std::string serialNumber;
    };
    virtual std::vector<DeviceEntry> ListDevices() { return {}; }

    // Why the last call that failed did so, where the backend knows more than its status:
    // "open /dev/ttyUSB0: Device or resource busy". Empty when it knows nothing.
    virtual const SysError& lastError() const;
};

struct PortSources;

// The converter driver of the system the program is built for, made once by a face at start;
// each system's folder defines it. Linux: converters behind the kernel's USB-serial driver,
// looked for under the sources' sysfs and /dev roots. Windows: the maker's driver library when
// it is installed, else the converters' COM ports; the roots are not used there.
std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources& sources);
// The same, looking in the system's own places.
std::unique_ptr<FtdiDriver> MakeFtdiDriver();

// What about the system's converter driver a user must know when no converter is found: the
// maker's library missing, or there but unusable (why kept).
struct DriverNote {
    enum class What { None, LibraryMissing, LibraryUnusable } what = What::None;
    SysError why;
};
// MakeFtdiDriver, saying in *note what the user must know about the driver chosen.
std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources& sources, DriverNote* note);

}  // namespace links
