// Typed reads and writes for faces other than the window: each call is one transaction over a
// link and returns the decoded record, or why there is none. Unlike the window, every request
// carries the address it was given, and an answer counts only when it is whole, passes its
// checksum, and answers this command from this counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/FrameObserver.h"
#include "protocol/Frames.h"
#include "protocol/Link.h"
#include "protocol/Records.h"
#include "protocol/Transaction.h"

namespace proto {

// The failure's name where scripts read it ("no answer", "short answer", ...: --json, CSV),
// the same in every language; the faces take the words for people from their catalogue.
const char* FailureName(Failure f);

template <class T>
struct Outcome {
    std::optional<T> value;
    Failure failure = Failure::None;
    TransactionResult transaction;

    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

// A write confirmed by the counter.
struct Confirmation {};

struct CounterRead {
    CounterReport report;
    bool repeated = false;  // same sequence number as the last report seen by this client
};

class CounterClient {
public:
    // purgeTx: drop the transmit queue before each request, as on the FTDI links.
    CounterClient(Link& link, Framing framing, uint8_t address = 250, bool purgeTx = false);

    void setObserver(FrameObserver* observer) { observer_ = observer; }
    void setAddress(uint8_t address) { address_ = address; }
    uint8_t address() const { return address_; }
    Framing framing() const { return framing_; }

    Outcome<DeviceInfo> readInfo();
    Outcome<DeviceSettings> readSettings();
    // Sends the whole record and waits for the counter's confirmation. A counter takes the new
    // address and speed only after it has confirmed, from the old ones.
    Outcome<Confirmation> writeSettings(const DeviceSettings& settings);
    // Reads a report and acknowledges it (a repeated one too, as the counter expects).
    Outcome<CounterRead> readCounters();

    // The last report's sequence number; 0 before the first, as in the window, so a first
    // report numbered 0 counts as a repetition.
    uint8_t lastSequence() const { return lastSequence_; }
    void setLastSequence(uint8_t s) { lastSequence_ = s; }

private:
    // One transaction of a prepared request; the failure, or None when the answer is the one
    // the request asked for.
    Failure transact(TransactionResult* result);
    Frame frame();

    Link& link_;
    Framing framing_;
    uint8_t address_;
    bool purgeTx_;
    FrameObserver* observer_ = nullptr;
    uint8_t lastSequence_ = 0;
    DirectFrameBuffer direct_{};
    AddressedFrameBuffer addressed_{};
};

}  // namespace proto
