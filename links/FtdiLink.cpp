/*
 * Forwards each FtdiLink call to the FtdiDriver backend with the one handle it holds, and gives
 * the base driver's defaults: no low-latency switch and an empty last error. open_ records whether
 * handle_ came from a successful open that has not been closed. Open releases any earlier handle
 * before asking for a new one.
 */
#include "FtdiLink.h"

#include <cstring>

namespace links {

const SysError& FtdiDriver::lastError() const {
    // A function-local static lets a reference be returned by backends that keep no error.
    static const SysError none;
    return none;
}

FT_STATUS FtdiDriver::SetLowLatency(FT_HANDLE, bool, bool*) { return FT_NOT_SUPPORTED; }

std::optional<bool> FtdiLink::SetLowLatency(bool on) {
    bool was = false;
    // Nothing is returned both when the link is closed and when the backend has no switch or
    // refuses.
    if (!open_ || driver_.SetLowLatency(handle_, on, &was) != FT_OK) return std::nullopt;
    return was;
}

bool FtdiLink::Open(const char* description) {
    if (open_) {
        driver_.Close(handle_);
        open_ = false;
    }
    FT_HANDLE h = 0;
    if (driver_.OpenByDescription(description, &h) != FT_OK) return false;
    handle_ = h;
    open_ = true;
    return true;
}

bool FtdiLink::DeviceInfo(std::string* serialNumber) {
    char serial[kSerialNumberSize] = {};
    char description[kDescriptionSize] = {};
    if (driver_.GetDeviceInfo(handle_, serial, description) != FT_OK) return false;
    // Ensures the text ends within the buffer even if the driver fills all 16 bytes, so at most 15
    // characters are copied.
    serial[kSerialNumberSize - 1] = '\0';
    if (serialNumber) *serialNumber = serial;
    return true;
}

void FtdiLink::SetTimeouts(uint32_t readMs, uint32_t writeMs) { driver_.SetTimeouts(handle_, readMs, writeMs); }
void FtdiLink::SetBaudRate(uint32_t baud) { driver_.SetBaudRate(handle_, baud); }
void FtdiLink::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    driver_.SetDataCharacteristics(handle_, wordLength, stopBits, parity);
}

void FtdiLink::PurgeTx() { driver_.Purge(handle_, FT_PURGE_TX); }

void FtdiLink::Write(const uint8_t* data, size_t n) {
    uint32_t written = 0;
    driver_.Write(handle_, data, static_cast<uint32_t>(n), &written);
}

size_t FtdiLink::Read(uint8_t* data, size_t n) {
    uint32_t got = 0;
    if (driver_.Read(handle_, data, static_cast<uint32_t>(n), &got) != FT_OK) return 0;
    // The count is capped at n in case the driver reports more than was asked.
    return got > n ? n : got;
}

std::vector<uint8_t> FtdiLink::DiscardInput() {
    uint32_t waiting = 0;
    if (!open_ || driver_.GetQueueStatus(handle_, &waiting) != FT_OK || waiting == 0) return {};
    std::vector<uint8_t> stale(waiting);
    uint32_t got = 0;
    driver_.Read(handle_, stale.data(), waiting, &got);
    // Example: 10 bytes waiting but 6 read returns 6 bytes.
    stale.resize(got < waiting ? got : waiting);
    return stale;
}

bool FtdiLink::Close() {
    // If the driver refuses, open_ stays true.
    if (driver_.Close(handle_) != FT_OK) return false;
    open_ = false;
    return true;
}

}  // namespace links
