// The FTDI link: one handle at a time over whichever driver backend was chosen at start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "links/FtdiDriver.h"
#include "protocol/Link.h"

namespace links {

class FtdiLink : public proto::Link {
public:
    explicit FtdiLink(FtdiDriver& driver) : driver_(driver) {}

    // FT_OpenEx by description; on success the new handle replaces FtdiHandle. A handle still
    // open from a converter that vanished is released first, so replugging leaks nothing.
    bool Open(const char* description);
    // The liveness test; on success *serialNumber holds the converter's serial number.
    bool DeviceInfo(std::string* serialNumber = nullptr);
    // The window sets 500 ms once; a bus scan sets what the line needs, before each wait.
    void SetTimeouts(uint32_t readMs, uint32_t writeMs);
    // The state before, or nothing when the backend has no such switch or refused.
    std::optional<bool> SetLowLatency(bool on);
    void SetBaudRate(uint32_t baud);
    void SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity);

    void PurgeTx() override;
    void Write(const uint8_t* data, size_t n) override;
    size_t Read(uint8_t* data, size_t n) override;
    bool Close() override;
    // Reads away what the converter holds unasked.
    std::vector<uint8_t> DiscardInput() override;

    FT_HANDLE FtdiHandle() const { return handle_; }
    bool IsOpen() const { return open_; }
    // The driver's reason for the last failure, for the trace.
    const SysError& lastError() const { return driver_.lastError(); }

private:
    FtdiDriver& driver_;
    FT_HANDLE handle_ = 0;
    bool open_ = false;  // handle_ was opened and not yet closed
};

}  // namespace links
