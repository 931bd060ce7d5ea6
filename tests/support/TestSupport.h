// Small fakes shared by the protocol and window tests: a scripted link, a fixed clock, frame
// construction and a temporary directory. The FTDI converters are in SimFtdiDriver.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Clock.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"
#include "protocol/Link.h"
#include "protocol/Records.h"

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
    // Sized once and filled by index: grown by push_back and insert, GCC 12 at -O2 and above
    // loses track of the reallocation and warns of an overflow that cannot happen.
    const size_t head = proto::HeaderSize(f);
    const size_t len = head + payload.size() + 1;
    Bytes b(len);
    size_t i = 0;
    b[i++] = start;
    if (f == proto::Framing::Addressed) b[i++] = address;
    b[i++] = command;
    b[i++] = static_cast<uint8_t>(len & 0xFF);
    b[i++] = static_cast<uint8_t>(len >> 8);
    std::copy(payload.begin(), payload.end(), b.begin() + static_cast<std::ptrdiff_t>(head));
    b[len - 1] = proto::Crc8(b.data(), len - 1);
    return b;
}

// A settings record with every byte chosen, the ones the tool does not interpret included, so
// a test sees each of them kept or changed: the first opaque bytes count up from opaqueFrom.
struct SettingsBytes {
    uint8_t address;
    uint8_t mode;
    uint8_t opaqueFrom;
    uint8_t distance;
    uint8_t opaque2;
    int32_t baud;
};

inline proto::DeviceSettings MakeSettings(const SettingsBytes& b) {
    proto::DeviceSettings s{};
    s.Address = b.address;
    s.Mode = b.mode;
    for (int i = 0; i < 8; ++i) s.Opaque1[i] = static_cast<uint8_t>(b.opaqueFrom + i);
    s.Distance = b.distance;
    s.Opaque2 = b.opaque2;
    s.BaudRate = b.baud;
    return s;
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

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        // Fresh random names until one can be made: making the folder is the test of its
        // being new, on every system alike.
        std::random_device random;
        for (int i = 0; i < 100 && path_.empty(); ++i) {
            const auto p = std::filesystem::temp_directory_path() / ("pp-test-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec)) path_ = p;
        }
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
