/*
 * Runs virtual FTDI converters kept in a map by id, with each open handle mapped to a converter id
 * and the plugging it was opened on. Every driver call follows the same order: a scripted failure
 * is checked first, then the handle is resolved through converterOf, then the call acts and is
 * recorded by log as "name(args)=status". A converter wired to a counter feeds written bytes to
 * the counter and gathers its output into rx, which Read and GetQueueStatus drain. A scripted
 * converter answers reads from pending instead. Bumping plugging on replug is what kills handles
 * from before an unplug.
 */
#include "SimFtdiDriver.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

using namespace links;

namespace {
// The call's name as tests refer to it: the text before its arguments or status.
std::string NameOf(const std::string& call) { return call.substr(0, call.find_first_of("(=")); }
}  // namespace

// Ids start at 1 and are never reused, since converters are never removed; the listener is called
// after insertion, so it already sees the new converter.
int SimFtdiDriver::add(Converter c) {
    const int id = nextId_++;
    converters_.emplace(id, std::move(c));
    if (onDeviceChange) onDeviceChange();
    return id;
}

int SimFtdiDriver::plug(const std::string& description, const std::string& serial, sim::SimCounter& counter,
                        std::optional<Line> line) {
    Converter c;
    c.description = description;
    c.serial = serial;
    c.counter = &counter;
    // For example, a counter on the addressed framing with no line given gets Rs485, so its bytes
    // only pass once SetBaudRate matches the counter's speed, the default being 9600.
    c.line = line.value_or(counter.framing() == proto::Framing::Addressed ? Line::Rs485 : Line::Usb);
    return add(std::move(c));
}

int SimFtdiDriver::plug(const std::string& description, const std::string& serial) {
    Converter c;
    c.description = description;
    c.serial = serial;
    return add(std::move(c));
}

void SimFtdiDriver::setPlugged(int id, bool plugged) {
    auto it = converters_.find(id);
    // Unknown ids and unchanged states do nothing and fire no notification, so unplugAll only
    // notifies for converters that were plugged.
    if (it == converters_.end() || it->second.plugged == plugged) return;
    Converter& c = it->second;
    c.plugged = plugged;
    // Clearing rx on both changes keeps answers from an earlier plugging from being read later.
    c.rx.clear();
    if (plugged) {
        // A handle opened at plugging 1 now compares against 2, so converterOf answers
        // FT_DEVICE_NOT_FOUND and Close leaves the new open flag alone.
        ++c.plugging;
        c.open = false;  // whatever held it before belongs to the plugging that went
    }
    if (onDeviceChange) onDeviceChange();
}

void SimFtdiDriver::unplug(int id) { setPlugged(id, false); }
void SimFtdiDriver::replug(int id) { setPlugged(id, true); }
void SimFtdiDriver::unplugAll() {
    for (auto& [id, c] : converters_) setPlugged(id, false);
}
void SimFtdiDriver::replugAll() {
    for (auto& [id, c] : converters_) setPlugged(id, true);
}

void SimFtdiDriver::failCall(const std::string& name, FT_STATUS status) {
    if (status == FT_OK)
        failing_.erase(name);
    else
        failing_[name] = status;
}

std::optional<FT_STATUS> SimFtdiDriver::scriptedFailure(const std::string& name) const {
    auto it = failing_.find(name);
    if (it == failing_.end()) return std::nullopt;
    return it->second;
}

int SimFtdiDriver::callCount(const std::string& name) const {
    // Matching goes through NameOf, so "Read(14)=0" counts for "Read", while a prefix such as "Re"
    // matches nothing.
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) { return NameOf(c) == name; }));
}

void SimFtdiDriver::clearCalls() {
    calls_.clear();
    tried_.clear();
}

std::vector<std::string> SimFtdiDriver::openDescriptions() const {
    std::vector<std::string> out;
    for (const auto& [id, c] : converters_)
        if (c.open) out.push_back(c.description);
    return out;
}

uint32_t SimFtdiDriver::baudRate(int id) const {
    auto it = converters_.find(id);
    return it == converters_.end() ? 0 : it->second.baud;
}

int SimFtdiDriver::openHandles(int id) const {
    auto it = converters_.find(id);
    if (it == converters_.end()) return 0;
    const unsigned plugging = it->second.plugging;
    // Only handles of the current plugging count; dead handles left from before a replug stay in
    // handles_ until closed but are not counted.
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [&](const auto& h) {
        return h.second.converter == id && h.second.plugging == plugging;
    }));
}

// An unknown handle gives FT_INVALID_HANDLE, and a known one whose converter is unplugged or was
// replugged gives FT_DEVICE_NOT_FOUND; at() cannot throw because converters are never erased.
SimFtdiDriver::Converter* SimFtdiDriver::converterOf(FT_HANDLE h, FT_STATUS* status) {
    auto it = handles_.find(h);
    if (it == handles_.end()) {
        *status = FT_INVALID_HANDLE;
        return nullptr;
    }
    Converter& c = converters_.at(it->second.converter);
    if (!c.plugged || c.plugging != it->second.plugging) {
        *status = FT_DEVICE_NOT_FOUND;
        return nullptr;
    }
    *status = FT_OK;
    return &c;
}

FT_STATUS SimFtdiDriver::log(std::string call, FT_STATUS status) {
    // Returning the status lets each caller log and return in one statement.
    calls_.push_back(std::move(call) + "=" + std::to_string(status));
    return status;
}

bool SimFtdiDriver::lineCarries(const Converter& c) const {
    // For example, with the counter at 19200 and an RS485 adapter left at 9600, nothing passes.
    return c.line == Line::Usb || c.baud == c.counter->speed();
}

// What the counter has sent since the last look, at the speed the line runs at.
void SimFtdiDriver::collect(Converter& c) {
    // At a mismatched speed the output is not taken, so it stays in the counter and arrives once
    // the speeds match.
    if (!c.counter || !lineCarries(c)) return;
    const sim::Bytes out = c.counter->takeOutput();
    c.rx.insert(c.rx.end(), out.begin(), out.end());
}

FT_STATUS SimFtdiDriver::OpenByDescription(const char* description, FT_HANDLE* handle) {
    // strnlen stops at kDescriptionSize, so an unterminated buffer is not read past; a null
    // description is recorded as empty.
    const std::string wanted = description ? std::string(description, ::strnlen(description, kDescriptionSize)) : "";
    tried_.push_back(wanted);
    const std::string call = "OpenByDescription(" + wanted + ")";
    // The failure comes before any argument check, yet the description is already in tried_.
    if (auto f = scriptedFailure("OpenByDescription")) return log(call, *f);
    if (!description || !handle) return log(call, FT_DEVICE_NOT_FOUND);
    for (auto& [id, c] : converters_) {
        // Iteration is by ascending id, so among converters with the same description the first
        // plugged one that is free wins.
        if (!c.plugged || c.open || c.description != wanted) continue;
        c.open = true;
        // Bytes gathered before this open are dropped, so the new holder sees only later answers.
        c.rx.clear();
        const FT_HANDLE h = nextHandle_++;
        handles_.emplace(h, Handle{id, c.plugging});
        *handle = h;
        return log(call, FT_OK);
    }
    return log(call, FT_DEVICE_NOT_FOUND);
}

FT_STATUS SimFtdiDriver::GetDeviceInfo(FT_HANDLE handle, char serialNumber[kSerialNumberSize],
                                       char description[kDescriptionSize]) {
    if (auto f = scriptedFailure("GetDeviceInfo")) return log("GetDeviceInfo", *f);
    FT_STATUS status;
    Converter* c = converterOf(handle, &status);
    if (!c) return log("GetDeviceInfo", status);
    auto copy = [](const std::string& s, char* out, size_t size) {
        if (!out) return;
        // A string of size or more characters keeps size - 1 of them, and the buffer always ends
        // in a terminator.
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
    if (auto f = scriptedFailure("SetTimeouts")) return log(call, *f);
    FT_STATUS status;
    Converter* c = converterOf(handle, &status);
    if (!c) return log(call, status);
    // Only the read time-out is kept, for Read's simulated waiting; the write time-out is only
    // logged.
    c->readTimeoutMs = readMs;
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
    const std::string call = "SetBaudRate(" + std::to_string(baud) + ")";
    if (auto f = scriptedFailure("SetBaudRate")) return log(call, *f);
    FT_STATUS status;
    Converter* c = converterOf(handle, &status);
    if (!c) return log(call, status);
    c->baud = baud;
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                uint8_t parity) {
    const std::string call = "SetDataCharacteristics(" + std::to_string(wordLength) + "," +
                             std::to_string(stopBits) + "," + std::to_string(parity) + ")";
    if (auto f = scriptedFailure("SetDataCharacteristics")) return log(call, *f);
    FT_STATUS status;
    // The settings are not stored; only the handle is checked.
    if (!converterOf(handle, &status)) return log(call, status);
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) {
    const std::string call = "Purge(" + std::to_string(mask) + ")";
    if (auto f = scriptedFailure("Purge")) return log(call, *f);
    FT_STATUS status;
    Converter* c = converterOf(handle, &status);
    if (!c) return log(call, status);
    // Bytes leave at once here, so the transmit queue is always empty.
    if (mask & FT_PURGE_RX) c->rx.clear();
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
    // Zeroing first means every failing path reports nothing written.
    if (written) *written = 0;
    const std::string call = "Write(" + std::to_string(n) + ")";
    if (auto f = scriptedFailure("Write")) return log(call, *f);
    FT_STATUS status;
    Converter* c = converterOf(handle, &status);
    if (!c) return log(call, status);
    if (n && !data) return log(call, FT_IO_ERROR);
    const auto* p = static_cast<const uint8_t*>(data);
    // Recorded for both kinds of converter, even when the line drops the bytes.
    writes.emplace_back(p, p + n);
    if (written) *written = n;
    // At the wrong speed the counter hears only noise. Answers produced by this write leave
    // at the speed the request came in, even when the write itself changes the speed.
    if (n && c->counter && lineCarries(*c)) {
        c->counter->receive(p, n);
        // Taking the output straight after receive is what ties the answer to the current speed,
        // before the caller can change it.
        const sim::Bytes out = c->counter->takeOutput();
        c->rx.insert(c->rx.end(), out.begin(), out.end());
    }
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
    if (rxBytes) *rxBytes = 0;
    if (auto f = scriptedFailure("GetQueueStatus")) return log("GetQueueStatus", *f);
    FT_STATUS status;
    Converter* c = converterOf(handle, &status);
    if (!c) return log("GetQueueStatus", status);
    // A scripted converter reports 0 here.
    if (c->counter) {
        collect(*c);
        if (rxBytes) *rxBytes = static_cast<uint32_t>(c->rx.size());
    }
    return log("GetQueueStatus", FT_OK);
}

FT_STATUS SimFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* read) {
    if (read) *read = 0;
    const std::string call = "Read(" + std::to_string(n) + ")";
    if (auto f = scriptedFailure("Read")) return log(call, *f);
    FT_STATUS status;
    Converter* c = converterOf(handle, &status);
    if (!c) return log(call, status);
    if (n && !data) return log(call, FT_IO_ERROR);
    auto* p = static_cast<uint8_t*>(data);
    uint32_t k = 0;
    if (c->counter) {
        collect(*c);  // bytes the counter sent on its own since the last write
        k = static_cast<uint32_t>(std::min<size_t>(n, c->rx.size()));
        for (uint32_t i = 0; i < k; ++i) {
            p[i] = c->rx.front();
            c->rx.pop_front();
        }
    } else if (n && !pending.empty()) {
        const Bytes a = std::move(pending.front());
        pending.pop_front();
        k = static_cast<uint32_t>(std::min<size_t>(n, a.size()));
        if (k) std::memcpy(p, a.data(), k);
    }
    if (read) *read = k;
    // Any short read counts, so after SetTimeouts(200, ...) two short reads add 400 ms; Read(0)
    // never counts.
    if (k < n) {
        ++readsTimedOut_;
        waitedMs_ += c->readTimeoutMs;
    }
    return log(call, FT_OK);
}

FT_STATUS SimFtdiDriver::Close(FT_HANDLE handle) {
    if (auto f = scriptedFailure("Close")) return log("Close", *f);
    // The handle is looked up directly rather than through converterOf, so a handle on an
    // unplugged or replugged converter still closes with FT_OK.
    auto it = handles_.find(handle);
    if (it == handles_.end()) return log("Close", FT_INVALID_HANDLE);
    Converter& c = converters_.at(it->second.converter);
    // A handle from before an unplug no longer holds the converter that came back.
    if (it->second.plugging == c.plugging) c.open = false;
    // Erased in every case, so closing the same handle again gives FT_INVALID_HANDLE.
    handles_.erase(it);
    return log("Close", FT_OK);
}

}  // namespace testing_support
