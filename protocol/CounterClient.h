// Typed reads and writes for faces other than the window: each call is one transaction over a
// link and returns the decoded record, or why there is none. Unlike the window, every request
// carries the address it was given, and an answer counts only when it is whole, passes its
// checksum, and answers this command from this counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/Commands.h"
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
    CounterClient(Link& link, Framing framing, uint8_t address = DefaultAddress, bool purgeTx = false);

    void setObserver(FrameObserver* observer) { observer_ = observer; }
    void setAddress(uint8_t address) { address_ = address; }
    uint8_t address() const { return address_; }
    Framing framing() const { return framing_; }

    // A plain read: a request with no payload, answered by the record T that the command's row
    // describes. A new read-only command needs nothing more of the client.
    template <class T, uint8_t Code>
    Outcome<T> read();

    // Another serial number than the last read means another counter on this address: its
    // reports are numbered afresh.
    Outcome<DeviceInfo> readInfo();
    Outcome<DeviceSettings> readSettings() { return read<DeviceSettings, CmdReadSettings>(); }
    // Sends the whole record and waits for the counter's confirmation. A counter takes the new
    // address and speed only after it has confirmed, from the old ones.
    Outcome<Confirmation> writeSettings(const DeviceSettings& settings);
    // Reads a report and acknowledges it (a repeated one too, as the counter expects).
    Outcome<CounterRead> readCounters();

    // The last report's sequence number; none before the first (and after another serial
    // number), so a counter's first report is new whatever its number, 0 included: taken for
    // a repetition it would be acknowledged and its passengers lost.
    std::optional<uint8_t> lastSequence() const { return lastSequence_; }
    void setLastSequence(std::optional<uint8_t> s) { lastSequence_ = s; }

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
    std::optional<uint8_t> lastSequence_;
    std::optional<uint16_t> serial_;  // the last serial number read
    DirectFrameBuffer direct_{};
    AddressedFrameBuffer addressed_{};
};

template <class T, uint8_t Code>
Outcome<T> CounterClient::read() {
    // A code with no row does not compile.
    static_assert(CommandByCode(Code)->plainRead(), "a plain read asks with no payload and is answered by a record");
    static_assert(sizeof(T) == CommandByCode(Code)->answerPayload, "the record is the row's answer payload");
    BuildRequest(frame(), Code, address_);
    Outcome<T> out;
    out.failure = transact(&out.transaction);
    if (out.failure == Failure::None) {
        T record{};
        CopyPayload(frame(), &record, sizeof record);
        out.value = record;
    }
    return out;
}

}  // namespace proto
