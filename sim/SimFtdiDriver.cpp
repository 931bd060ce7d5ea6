/*
 * Implements the FTDI driver interface on virtual converters, keeping them in a map by id and a
 * second map from open handles to those ids. plug adds a converter wired to a SimCounter.
 * OpenByDescription gives a handle for the first free, plugged converter whose description
 * matches. Write feeds bytes to the counter and queues its answers in the converter's rx deque,
 * and Read drains that deque. Every driver call is logged as "call=status", and a short read adds
 * the converter's read time-out to a simulated wait total instead of blocking. Unplug keeps the
 * converter and its handles, so later calls on them report FT_DEVICE_NOT_FOUND until Close.
 */
#include "SimFtdiDriver.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace links;

int SimFtdiDriver::plug(const std::string& description, const std::string& serial, SimCounter& counter,
                        std::optional<Line> line) {
    Converter c;
    c.description = description;
    c.serial = serial;
    c.counter = &counter;
    // With no line given, Addressed framing picks Rs485 and anything else Usb. So an addressed
    // counter only hears bytes once SetBaudRate matches its speed.
    c.line = line.value_or(counter.framing() == proto::Framing::Addressed ? Line::Rs485 : Line::Usb);
    // Ids count up from 1. Converters are never erased, so an id is never reused, not even after
    // unplug.
    const int id = nextId_++;
    converters_.emplace(id, std::move(c));
    if (onDeviceChange) onDeviceChange();
    return id;
}

void SimFtdiDriver::unplug(int id) {
    auto it = converters_.find(id);
    // An unknown id or a second unplug does nothing and fires no notification. Handles stay
    // registered, so Close on them still succeeds.
    if (it == converters_.end() || !it->second.plugged) return;
    it->second.plugged = false;
    // Answers queued before the unplug can never be read afterwards.
    it->second.rx.clear();
    if (onDeviceChange) onDeviceChange();
}

uint32_t SimFtdiDriver::baudRate(int id) const {
    auto it = converters_.find(id);
    return it == converters_.end() ? 0 : it->second.baud;
}

int SimFtdiDriver::openHandles(int id) const {
    // OpenByDescription skips a converter that is already open, so this count is 0 or 1.
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [id](const auto& h) { return h.second == id; }));
}

SimFtdiDriver::Converter* SimFtdiDriver::converterOf(FT_HANDLE h) {
    auto it = handles_.find(h);
    if (it == handles_.end()) return nullptr;
    // at() cannot throw here, because converters are never erased.
    return &converters_.at(it->second);
}

FT_STATUS SimFtdiDriver::log(std::string call, FT_STATUS status) {
    calls_.push_back(std::move(call) + "=" + std::to_string(status));
    return status;
}

bool SimFtdiDriver::lineCarries(const Converter& c) const {
    // A counter at 19200 behind an Rs485 adapter hears nothing while baud is still the default
    // 9600.
    return c.line == Line::Usb || c.baud == c.counter->speed();
}

FT_STATUS SimFtdiDriver::OpenByDescription(const char* description, FT_HANDLE* handle) {
    // strnlen stops at kDescriptionSize, so an unterminated buffer is not read past its end. A
    // null description is recorded as an empty string.
    const std::string wanted = description ? std::string(description, ::strnlen(description, kDescriptionSize)) : "";
    tried_.push_back(wanted);
    const std::string call = "OpenByDescription(" + wanted + ")";
    if (!description || !handle) return log(call, FT_DEVICE_NOT_FOUND);
    for (auto& [id, c] : converters_) {
        // The first match in id order wins. Because an open converter is skipped, two converters
        // with the same description open one after the other.
        if (!c.plugged || c.open || c.description != wanted) continue;
        c.open = true;
        // Leftover answers from an earlier session are dropped.
        c.rx.clear();
        // Handles count up from 1 and are never reused, so a closed handle stays invalid.
        const FT_HANDLE h = nextHandle_++;
        handles_.emplace(h, id);
        *handle = h;
        return log(call, FT_OK);
    }
    return log(call, FT_DEVICE_NOT_FOUND);
}

FT_STATUS SimFtdiDriver::GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                                       char description[kDescriptionSize]) {
    Converter* c = converterOf(handle);
    if (!c) return log("GetDeviceInfo", FT_INVALID_HANDLE);
    if (!c->plugged) return log("GetDeviceInfo", FT_DEVICE_NOT_FOUND);
    auto copy = [](const std::string& s, char* out, size_t size) {
        if (!out) return;
        // Copies at most size-1 bytes and always terminates the string. With size 16, a
        // 20-character serial arrives as its first 15 characters.
        const size_t n = std::min(s.size(), size - 1);
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
    };
    copy(c->serial, serialNumber, kSerialNumberSize);
    copy(c->description, description, kDescriptionSize);
    return log("GetDeviceInfo", FT_OK);
}

FT_STATUS SimFtdiDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
    const std::string call = "SetTimeouts(" + std::to_string(readMs) + "," + std::to_string(writeMs) + ")";
    Converter* c = converterOf(handle);
    if (!c) return log(call, FT_INVALID_HANDLE);
    if (!c->plugged) return log(call, FT_DEVICE_NOT_FOUND);
    // Only the read time-out is kept, because writes never wait here.
    c->readTimeoutMs = readMs;
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
    const std::string call = "SetBaudRate(" + std::to_string(baud) + ")";
    Converter* c = converterOf(handle);
    if (!c) return log(call, FT_INVALID_HANDLE);
    if (!c->plugged) return log(call, FT_DEVICE_NOT_FOUND);
    c->baud = baud;
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                uint8_t parity) {
    const std::string call = "SetDataCharacteristics(" + std::to_string(wordLength) + "," +
                             std::to_string(stopBits) + "," + std::to_string(parity) + ")";
    Converter* c = converterOf(handle);
    if (!c) return log(call, FT_INVALID_HANDLE);
    if (!c->plugged) return log(call, FT_DEVICE_NOT_FOUND);
    // Accepted and not stored: the counter hears bytes whatever frame format is set.
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) {
    const std::string call = "Purge(" + std::to_string(mask) + ")";
    Converter* c = converterOf(handle);
    if (!c) return log(call, FT_INVALID_HANDLE);
    if (!c->plugged) return log(call, FT_DEVICE_NOT_FOUND);
    // Bytes leave at once here, so the transmit queue is always empty.
    if (mask & FT_PURGE_RX) c->rx.clear();
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
    // Zeroed before any check, so every failure reports 0 bytes written.
    if (written) *written = 0;
    const std::string call = "Write(" + std::to_string(n) + ")";
    Converter* c = converterOf(handle);
    if (!c) return log(call, FT_INVALID_HANDLE);
    if (!c->plugged) return log(call, FT_DEVICE_NOT_FOUND);
    if (n && !data) return log(call, FT_IO_ERROR);
    // The full count is reported even when the line does not carry, so bytes sent at a wrong speed
    // vanish silently, as on a wire.
    if (written) *written = n;
    // At the wrong speed the counter hears only noise. Answers produced by this write leave
    // at the speed the request came in, even when the write itself changes the speed.
    if (n && lineCarries(*c)) {
        c->counter->receive(static_cast<const uint8_t*>(data), n);
        const Bytes out = c->counter->takeOutput();
        c->rx.insert(c->rx.end(), out.begin(), out.end());
    }
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) {
    if (read) *read = 0;
    const std::string call = "Read(" + std::to_string(n) + ")";
    Converter* c = converterOf(handle);
    if (!c) return log(call, FT_INVALID_HANDLE);
    if (!c->plugged) return log(call, FT_DEVICE_NOT_FOUND);
    if (n && !data) return log(call, FT_IO_ERROR);
    // Bytes the counter sent on its own since the last write (none today, but cheap to honour).
    if (lineCarries(*c)) {
        const Bytes out = c->counter->takeOutput();
        c->rx.insert(c->rx.end(), out.begin(), out.end());
    }
    // Takes the smaller of the request and what is queued.
    const uint32_t k = static_cast<uint32_t>(std::min<size_t>(n, c->rx.size()));
    auto* p = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < k; ++i) {
        p[i] = c->rx.front();
        c->rx.pop_front();
    }
    if (read) *read = k;
    // Any short read counts as timed out; Read(0) never does. For example, Read(14) with 10 bytes
    // queued returns 10 and adds readTimeoutMs, 500 by default.
    if (k < n) {
        ++readsTimedOut_;
        waitedMs_ += c->readTimeoutMs;
    }
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::Close(FT_HANDLE handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return log("Close", FT_INVALID_HANDLE);
    // Close succeeds even after unplug, so a handle can always be released.
    converters_.at(it->second).open = false;
    handles_.erase(it);
    return log("Close", FT_OK);
}

}  // namespace sim
