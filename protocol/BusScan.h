// Finding every counter on an RS485 bus: the identity request at each speed and address, the
// likely addresses first, waiting for a missing answer only as long as the line needs.
//
// A missing answer is known once its first byte is overdue: the request's bytes, a byte of the
// answer and a margin for the counter's turnaround and the converter (--wait-ms adds to it).
// Once a byte has come, the rest of the answer gets its own line time and the margin again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/FrameObserver.h"
#include "protocol/Link.h"
#include "protocol/Records.h"

namespace proto {

// What a scan needs of the line besides the bytes.
class ScanLine {
public:
    virtual ~ScanLine() = default;
    virtual Link& link() = 0;
    // false, with the reason, when the line cannot run at this speed.
    virtual bool setSpeed(uint32_t baud, std::string* error) = 0;
    // The total time-out of the next reads.
    virtual void setReadTimeout(std::chrono::milliseconds total) = 0;
};

// The line time of n bytes of ten bits.
std::chrono::microseconds LineTime(size_t bytes, uint32_t baud);

struct ScanPlan {
    std::vector<uint32_t> speeds{std::begin(KnownSpeeds), std::end(KnownSpeeds)};
    std::vector<uint8_t> addresses;  // empty: all of 0..255
    std::chrono::milliseconds margin{3};
};

// The addresses of the plan in probing order: the default address (250), then 1 to 4, then the
// rest ascending.
std::vector<uint8_t> LikelyFirst(const std::vector<uint8_t>& addresses);
// The likely addresses (250, 1 to 4) among the plan's addresses, in probing order.
std::vector<uint8_t> LikelyAmong(const std::vector<uint8_t>& addresses);

struct Probe {
    uint32_t speed;
    uint8_t address;
};
// Every probe in order: the likely addresses (250, 1–4) at every speed, then the rest at every
// speed, so a counter where counters usually are is found in the first moments.
std::vector<Probe> ProbeOrder(const ScanPlan& plan);

// How long a probe waits for the first byte of an answer, counted from the request's write.
std::chrono::milliseconds FirstByteWait(uint32_t speed, std::chrono::milliseconds margin);
// How long the rest of an identity answer gets once its first byte came.
std::chrono::milliseconds RestWait(uint32_t speed, std::chrono::milliseconds margin);

struct FoundCounter {
    uint8_t address = 0;
    uint32_t speed = 0;
    DeviceInfo info{};
    std::chrono::steady_clock::duration at{};  // since the scan began
    bool late = false;                         // its answer came after the wait
};

// Something answered that is no identity from the address asked: two counters at one address,
// noise on the line, a converter echoing.
struct GarbledAnswer {
    uint8_t address = 0;
    uint32_t speed = 0;
    std::vector<uint8_t> bytes;
};

struct ScanProgress {
    Probe probe{};
    size_t done = 0, total = 0;
    size_t found = 0;
    std::chrono::steady_clock::duration elapsed{}, left{};
};

struct ScanResult {
    std::vector<FoundCounter> found;
    std::vector<GarbledAnswer> garbled;
    size_t probes = 0;           // requests sent
    bool interrupted = false;    // stopped before the last probe
    std::string lineError;       // a speed the line refused; the scan stops there
    std::chrono::steady_clock::duration took{};
};

struct ScanCallbacks {
    std::function<void(const FoundCounter&)> found;
    std::function<void(const GarbledAnswer&)> garbled;
    std::function<void(const ScanProgress&)> progress;  // before each probe
};

// Runs the plan; stops between probes once *stop is set.
ScanResult ScanBus(ScanLine& line, const ScanPlan& plan, const ScanCallbacks& callbacks = {},
                   const std::atomic<bool>* stop = nullptr, FrameObserver* observer = nullptr);

}  // namespace proto
