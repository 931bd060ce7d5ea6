/*
 * Serves the FtdiDriver calls by driving each converter as an ordinary serial device.
 * OpenByDescription lists the converters, opens the first matching one that can be had, and files
 * it in devices_ under a fresh handle. Each later call looks that handle up with find, forwards to
 * the entry's sys::SerialDevice, and turns a system failure into an FT_STATUS, with fail recording
 * the reason in lastError_. Close erases the entry and the port with it, and a call on an unknown
 * handle gets FT_INVALID_HANDLE through noHandle.
 */
#include "SerialFtdiDriver.h"

#include <cstring>
#include <utility>

#include "links/CopyBounded.h"
#include "links/System.h"

namespace links {

namespace {

// Reads held before any SetTimeouts: reads must end even on a link that was never set up.
constexpr uint32_t kDefaultReadTimeoutMs = 500;
// What a write time-out of 0 means here: the GUI thread must never hang on a stalled device.
constexpr uint32_t kDefaultWriteTimeoutMs = 1000;

// Only write totals are mapped: SetTimeouts(h, 200, 0) gives a 1000 ms write limit, 300 stays 300,
// and a read total of 0 is passed on as it is.
uint32_t WriteLimit(uint32_t writeMs) { return writeMs ? writeMs : kDefaultWriteTimeoutMs; }

}  // namespace

SerialFtdiDriver::SerialFtdiDriver(PortSources sources) : sources_(std::move(sources)) {}

SerialFtdiDriver::~SerialFtdiDriver() = default;

// The pointer stays valid until Close erases that entry, since std::map does not move its elements
// on insert.
SerialFtdiDriver::Device* SerialFtdiDriver::find(FT_HANDLE h) {
    auto it = devices_.find(h);
    return it == devices_.end() ? nullptr : &it->second;
}

// Stores the reason and passes the status through, so each failing path is a single return
// fail(...).
FT_STATUS SerialFtdiDriver::fail(FT_STATUS status, SysError why) {
    lastError_ = std::move(why);
    return status;
}

FT_STATUS SerialFtdiDriver::noHandle(const char* call, FT_HANDLE h) {
    // The message names the call and the handle number, e.g. "Read 7: no such handle".
    return fail(FT_INVALID_HANDLE, Failure(std::string(call) + " " + std::to_string(h), SysFailure::Other, "no such handle"));
}

// A listing error is dropped here (nullptr), so an empty list does not say why.
std::vector<FtdiDriver::DeviceEntry> SerialFtdiDriver::ListDevices() { return sys::ListConverters(sources_, nullptr); }

FT_STATUS SerialFtdiDriver::OpenByDescription(const char* description, FT_HANDLE* handle) {
    if (!description || !handle) return fail(FT_DEVICE_NOT_FOUND, Failure("open converter", SysFailure::NotFound, "no description"));
    // strnlen stops at kDescriptionSize, so a description with no terminator inside the buffer is
    // cut there and not read past.
    const std::string wanted(description, ::strnlen(description, kDescriptionSize));

    // No converter of that description, unless one was there but could not be had.
    SysError why = Failure("open converter \"" + wanted + "\"", SysFailure::NotFound, "no converter with this description");
    // A listing error replaces the NotFound text, and each failed open below replaces why again,
    // so the reason returned is the last one met.
    SysError listError;
    const std::vector<DeviceEntry> entries = sys::ListConverters(sources_, &listError);
    if (listError.failed()) why = listError;
    for (const DeviceEntry& e : entries) {
        if (e.description != wanted) continue;
        // The entry is copied in beside a port not yet opened; the Device is kept only once its
        // open succeeds.
        Device d{e, {}};
        const std::string path = sys::DevicePath(e.location, sources_.devRoot);
        // Busy or gone: a later match may still be free.
        if (!d.port.open(path, e.location, kDefaultReadTimeoutMs, WriteLimit(0), &why)) continue;
        // Post-increment: the first handle given out is 1, and no handle is given twice.
        const FT_HANDLE h = next_++;
        devices_.emplace(h, std::move(d));
        *handle = h;
        return FT_OK;
    }
    // Reached when nothing matched or every match failed to open.
    return fail(FT_DEVICE_NOT_FOUND, std::move(why));
}

FT_STATUS SerialFtdiDriver::GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                                          char description[kDescriptionSize]) {
    Device* d = find(handle);
    if (!d) return noHandle("GetDeviceInfo", handle);
    // Attached means: the system still lists the converter, and the port we hold still
    // reaches it (one unplugged and back under the same name is another device).
    if (SysError gone = sys::CheckConverterListed(d->entry.location, sources_); gone.failed())
        return fail(FT_DEVICE_NOT_FOUND, std::move(gone));
    if (SysError gone = d->port.checkAttached(); gone.failed()) return fail(FT_DEVICE_NOT_FOUND, std::move(gone));
    // Copies the entry's serial number and description into the caller's fixed-size buffers.
    CopyBounded(d->entry.serialNumber, serialNumber, kSerialNumberSize);
    CopyBounded(d->entry.description, description, kDescriptionSize);
    return FT_OK;
}

FT_STATUS SerialFtdiDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
    Device* d = find(handle);
    if (!d) return noHandle("SetTimeouts", handle);
    SysError e = d->port.setTimeouts(readMs, WriteLimit(writeMs));
    return e.failed() ? fail(FT_IO_ERROR, std::move(e)) : FT_OK;
}

FT_STATUS SerialFtdiDriver::SetLowLatency(FT_HANDLE handle, bool on, bool* was) {
    Device* d = find(handle);
    if (!d) return noHandle("SetLowLatency", handle);
    const std::optional<bool> before = d->port.setLowLatency(on);
    // Returned without fail, so lastError_ keeps the previous failure and *was is left untouched.
    if (!before) return FT_NOT_SUPPORTED;
    if (was) *was = *before;
    return FT_OK;
}

FT_STATUS SerialFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
    Device* d = find(handle);
    if (!d) return noHandle("SetBaudRate", handle);
    SysError e = d->port.setSpeed(baud);
    return e.failed() ? fail(FT_IO_ERROR, std::move(e)) : FT_OK;
}

FT_STATUS SerialFtdiDriver::SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                   uint8_t parity) {
    Device* d = find(handle);
    if (!d) return noHandle("SetDataCharacteristics", handle);
    // 7 or 8 bits, one or two stop bits, parity none, odd, even, mark or space.
    if ((wordLength != 7 && wordLength != 8) || (stopBits != FT_STOP_BITS_1 && stopBits != 2) || parity > 4)
        return fail(FT_IO_ERROR, Failure("SetDataCharacteristics", SysFailure::Other, "unsupported data format"));
    SysError e = d->port.setFormat(wordLength, stopBits == 2, parity);
    return e.failed() ? fail(FT_IO_ERROR, std::move(e)) : FT_OK;
}

FT_STATUS SerialFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) {
    Device* d = find(handle);
    if (!d) return noHandle("Purge", handle);
    const bool rx = (mask & FT_PURGE_RX) != 0;
    const bool tx = (mask & FT_PURGE_TX) != 0;
    // A mask with neither bit set makes no system call and succeeds.
    if (!rx && !tx) return FT_OK;
    SysError e = d->port.purge(rx, tx);
    return e.failed() ? fail(FT_IO_ERROR, std::move(e)) : FT_OK;
}

FT_STATUS SerialFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
    // Zeroed first, so every failing path, including an unknown handle, reports no bytes written.
    if (written) *written = 0;
    Device* d = find(handle);
    if (!d) return noHandle("Write", handle);
    // An empty write succeeds before data is looked at, so a null pointer with n 0 is accepted.
    if (n == 0) return FT_OK;
    if (!data) return fail(FT_IO_ERROR, Failure("Write", SysFailure::Other, "no data"));
    sys::SerialDevice::Transfer t = d->port.write(data, n);
    // Set even when the write failed, so a partial write still reports the bytes that went.
    if (written) *written = t.count;
    return t.error.failed() ? fail(FT_IO_ERROR, std::move(t.error)) : FT_OK;
}

FT_STATUS SerialFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) {
    if (read) *read = 0;
    Device* d = find(handle);
    if (!d) return noHandle("Read", handle);
    if (n == 0) return FT_OK;
    if (!data) return fail(FT_IO_ERROR, Failure("Read", SysFailure::Other, "no buffer"));
    sys::SerialDevice::Transfer t = d->port.read(data, n);
    // The converter went away: *read holds what came before.
    if (read) *read = t.count <= n ? t.count : n;
    return t.error.failed() ? fail(FT_IO_ERROR, std::move(t.error)) : FT_OK;
}

FT_STATUS SerialFtdiDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
    if (rxBytes) *rxBytes = 0;
    Device* d = find(handle);
    if (!d) return noHandle("GetQueueStatus", handle);
    // Read into a local, so *rxBytes stays 0 when the query fails.
    uint32_t waiting = 0;
    SysError e = d->port.queued(&waiting);
    if (e.failed()) return fail(FT_IO_ERROR, std::move(e));
    if (rxBytes) *rxBytes = waiting;
    return FT_OK;
}

FT_STATUS SerialFtdiDriver::Close(FT_HANDLE handle) {
    auto it = devices_.find(handle);
    // A second Close of the same handle finds nothing, since handles are never reused.
    if (it == devices_.end()) return noHandle("Close", handle);
    devices_.erase(it);  // the port gives the device up
    return FT_OK;
}

}  // namespace links
