// One serial device held open by the converter driver that works over a plain serial port
// (links/SerialFtdiDriver.h): the system's serial port with the calls the vendor's interface
// makes, each failing with the system's reason. Each system's folder defines it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "links/SysError.h"

namespace links::sys {

class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice();
    SerialDevice(SerialDevice&&) noexcept;
    SerialDevice& operator=(SerialDevice&&) noexcept;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the device at path exclusively and raw, both queues purged, with the given
    // time-outs. name is the converter's location (ttyUSB0, COM7); messages call the device
    // as its system's users know it. false, and *error says why, when it cannot be had.
    bool open(const std::string& path, const std::string& name, uint32_t readMs, uint32_t writeMs, SysError* error);
    bool isOpen() const { return impl_ != nullptr; }

    // Each returns what failed; nothing (failed() is false) when it did not.
    // The handle still reaches an attached device.
    SysError checkAttached();
    // Totals per read and per write, from the start of the call.
    SysError setTimeouts(uint32_t readMs, uint32_t writeMs);
    SysError setSpeed(uint32_t baud);
    // wordLength 7 or 8; parity none, odd, even, mark, space as 0 to 4 (checked by the caller).
    SysError setFormat(uint8_t wordLength, bool twoStopBits, uint8_t parity);
    SysError purge(bool receive, bool transmit);
    // How many received bytes wait to be read.
    SysError queued(uint32_t* count);
    // The driver's low-latency switch: the state before, nothing where there is none.
    std::optional<bool> setLowLatency(bool on);

    struct Transfer {
        uint32_t count = 0;  // bytes moved; a time-out is no failure, only a short count
        SysError error;
    };
    Transfer write(const void* data, uint32_t n);
    Transfer read(void* data, uint32_t n);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace links::sys
