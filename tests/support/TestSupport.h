// Small fakes shared by the protocol and window tests: a scripted link, a scripted FTDI
// driver, a fixed clock, frame construction and a temporary directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "links/FtdiDriver.h"
#include "protocol/Clock.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"
#include "protocol/Link.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class FixedClock : public proto::Clock {
public:
    FixedClock() = default;
    explicit FixedClock(proto::TimeOfDay t) : time(t) {}
    proto::TimeOfDay time{9, 5, 7};
    proto::TimeOfDay now() const override { return time; }
};

// A whole frame of either framing with its checksum; the length field counts it all.
inline Bytes MakeFrame(proto::Framing f, uint8_t start, uint8_t command, const Bytes& payload = {},
                       uint8_t address = 250) {
    Bytes b{start};
    if (f == proto::Framing::Addressed) b.push_back(address);
    b.push_back(command);
    const size_t len = b.size() + 2 + payload.size() + 1;
    b.push_back(static_cast<uint8_t>(len & 0xFF));
    b.push_back(static_cast<uint8_t>(len >> 8));
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(proto::Crc8(b.data(), b.size()));
    return b;
}

template <class Record>
Bytes RecordBytes(const Record& r) {
    Bytes b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// Answers each read from a queue; an empty entry, or none left, is a missing answer.
class FakeLink : public proto::Link {
public:
    std::deque<Bytes> answers;
    Bytes stale;  // waiting unasked; taken by DiscardInput
    int discards = 0;
    std::vector<Bytes> writes;
    std::vector<size_t> readSizes;
    int purges = 0;
    bool closeResult = true;
    int closes = 0;
    // Called on every write; may queue an answer computed from the request.
    std::function<void(const Bytes&)> onWrite;

    void PurgeTx() override { ++purges; }
    void Write(const uint8_t* data, size_t n) override {
        writes.emplace_back(data, data + n);
        if (onWrite) onWrite(writes.back());
    }
    size_t Read(uint8_t* data, size_t n) override {
        readSizes.push_back(n);
        if (answers.empty()) return 0;
        Bytes a = std::move(answers.front());
        answers.pop_front();
        const size_t k = a.size() < n ? a.size() : n;
        if (k > 0) std::memcpy(data, a.data(), k);
        return k;
    }
    bool Close() override {
        ++closes;
        return closeResult;
    }
    std::vector<uint8_t> DiscardInput() override {
        ++discards;
        return std::exchange(stale, {});
    }
};

// An FTDI driver with converters that are there or not, and a peer that answers requests.
class FakeFtdiDriver : public links::FtdiDriver {
public:
    struct Device {
        std::string description;
        std::string serial;
        bool attached = true;
    };
    std::vector<Device> devices;
    std::vector<std::string> openAttempts;
    std::vector<std::string> calls;  // "timeouts 500 0", "baud 57600", "format 8 0 0", "purge 2", "close"
    std::vector<Bytes> writes;
    std::deque<Bytes> pending;  // bytes waiting to be read
    // Answers a written frame; the result is queued for the next read.
    std::function<Bytes(const Bytes&)> peer;
    links::FT_HANDLE openHandle = 0;
    bool closeFails = false;
    bool deviceInfoFails = false;

    links::FT_STATUS OpenByDescription(const char* description, links::FT_HANDLE* handle) override {
        openAttempts.emplace_back(description);
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].attached && devices[i].description == description) {
                openHandle = i + 1;
                *handle = openHandle;
                return links::FT_OK;
            }
        }
        return links::FT_DEVICE_NOT_FOUND;
    }
    links::FT_STATUS GetDeviceInfo(links::FT_HANDLE h, char serial[links::kSerialNumberSize],
                                   char description[links::kDescriptionSize]) override {
        calls.emplace_back("info");
        const Device* d = device(h);
        if (!d || deviceInfoFails) return links::FT_DEVICE_NOT_OPENED;
        std::snprintf(serial, links::kSerialNumberSize, "%s", d->serial.c_str());
        std::snprintf(description, links::kDescriptionSize, "%s", d->description.c_str());
        return links::FT_OK;
    }
    links::FT_STATUS SetTimeouts(links::FT_HANDLE, uint32_t r, uint32_t w) override {
        calls.push_back("timeouts " + std::to_string(r) + " " + std::to_string(w));
        return links::FT_OK;
    }
    links::FT_STATUS SetBaudRate(links::FT_HANDLE, uint32_t baud) override {
        calls.push_back("baud " + std::to_string(baud));
        return links::FT_OK;
    }
    links::FT_STATUS SetDataCharacteristics(links::FT_HANDLE, uint8_t w, uint8_t s, uint8_t p) override {
        calls.push_back("format " + std::to_string(w) + " " + std::to_string(s) + " " + std::to_string(p));
        return links::FT_OK;
    }
    links::FT_STATUS Purge(links::FT_HANDLE, uint32_t mask) override {
        calls.push_back("purge " + std::to_string(mask));
        return links::FT_OK;
    }
    links::FT_STATUS Write(links::FT_HANDLE h, const void* data, uint32_t n, uint32_t* written) override {
        *written = 0;
        if (!device(h)) return links::FT_IO_ERROR;
        const auto* p = static_cast<const uint8_t*>(data);
        writes.emplace_back(p, p + n);
        *written = n;
        if (peer) {
            Bytes answer = peer(writes.back());
            if (!answer.empty()) pending.push_back(std::move(answer));
        }
        return links::FT_OK;
    }
    links::FT_STATUS Read(links::FT_HANDLE h, void* data, uint32_t n, uint32_t* read) override {
        *read = 0;
        if (!device(h) || pending.empty()) return links::FT_OK;
        Bytes a = std::move(pending.front());
        pending.pop_front();
        const uint32_t k = a.size() < n ? static_cast<uint32_t>(a.size()) : n;
        if (k > 0) std::memcpy(data, a.data(), k);
        *read = k;
        return links::FT_OK;
    }
    links::FT_STATUS Close(links::FT_HANDLE h) override {
        calls.emplace_back("close");
        if (closeFails || !device(h)) return links::FT_INVALID_HANDLE;
        openHandle = 0;
        return links::FT_OK;
    }

    void unplugAll() {
        for (Device& d : devices) d.attached = false;
    }

private:
    const Device* device(links::FT_HANDLE h) const {
        if (h == 0 || h != openHandle || h > devices.size()) return nullptr;
        const Device& d = devices[h - 1];
        return d.attached ? &d : nullptr;
    }
};

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp here: fresh random names until one can be made.
        std::random_device random;
        for (int i = 0; i < 100 && path_.empty(); ++i) {
            const auto p = std::filesystem::temp_directory_path() / ("pp-test-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec)) path_ = p;
        }
#else
        std::string tmpl = (std::filesystem::temp_directory_path() / "pp-test-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
#endif
    }
    ~TempDir() {
        if (path_.empty()) return;
        std::error_code ec;
        // Cases that make the folder read-only must not leave it behind.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
