// A passenger counter in software: takes request bytes as they come off the line and produces
// the answer bytes a counter would send. No threads, no clock, no I/O: the pty server and the
// simulated FTDI converter carry the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "protocol/Frames.h"
#include "protocol/Records.h"
#include "sim/PassageModel.h"

namespace sim {

using Bytes = std::vector<uint8_t>;

enum class Direction { Received, Sent };

class SimCounter {
public:
    static constexpr unsigned kForever = std::numeric_limits<unsigned>::max();

    explicit SimCounter(proto::Framing framing = proto::Framing::Addressed, uint8_t address = proto::DefaultAddress);

    // --- The line -------------------------------------------------------------------------
    // Bytes from the tool. Whole frames are answered at once; a partial frame waits for the
    // rest; anything that cannot start a frame is skipped.
    void receive(const uint8_t* data, size_t n);
    void receive(const Bytes& b) { receive(b.data(), b.size()); }
    // Answer bytes produced so far and not yet taken.
    Bytes takeOutput();
    size_t pendingOutput() const { return output_.size(); }

    // Every frame that goes in (well formed, any address) and every answer that goes out,
    // as it is on the line (after faults). Called from inside receive(): it must not feed the
    // counter itself.
    std::function<void(Direction, const uint8_t*, size_t)> onFrame;

    // --- Configuration --------------------------------------------------------------------
    proto::Framing framing() const { return framing_; }
    void setFraming(proto::Framing f);
    // The RS485 address is the settings' first byte.
    uint8_t address() const { return settings_.Address; }
    void setAddress(uint8_t a) { settings_.Address = a; }
    // The speed the counter talks at now: the settings' BaudRate. A write changes it only
    // after its confirmation has gone out.
    uint32_t speed() const { return static_cast<uint32_t>(settings_.BaudRate); }

    const proto::DeviceInfo& identity() const { return identity_; }
    void setIdentity(const proto::DeviceInfo& info) { identity_ = info; }
    void setSerialNumber(uint16_t sn) { identity_.SerialNumber = sn; }
    // Windows-1251 bytes, cut to 9; shorter texts are padded with zero bytes.
    void setFirmware(const std::string& cp1251);
    void setSupplyVoltage(float v) { identity_.SupplyVoltage = v; }
    void setExtra(uint16_t v) { identity_.Extra = v; }

    const proto::DeviceSettings& settings() const { return settings_; }
    void setSettings(const proto::DeviceSettings& s) { settings_ = s; }

    // --- What happens at the door ---------------------------------------------------------
    // Passengers gathered for the next report. In combined counting everybody passing is
    // counted as entering.
    // false when a waiting count reached its largest value and stays there instead of wrapping.
    bool addPassengers(unsigned in, unsigned out);
    void setDoorOpen(bool open);
    bool doorOpen() const { return (status_ & proto::StatusDoorOpen) != 0; }
    // Every status bit but the door (power loss, beam faults, the two spare bits).
    void setFaultBits(uint8_t bits);
    uint8_t status() const { return status_; }
    void setCombined(bool on);

    // People passing the door, counted (or not) as a real counter might: the error rates
    // decide, repeatably from the seed. Without rates every pass is counted once, right.
    void setCountingErrors(const CountingErrors& errors, uint64_t seed) { model_ = PassageModel(errors, seed); }
    const PassageModel& passageModel() const { return model_; }
    PassOutcome pass(Way way);
    // What became of the passes each way so far: the simulator's own count to check a tool by.
    const WayTally& passes(Way way) const { return way == Way::In ? passedIn_ : passedOut_; }

    // --- Scripted faults ------------------------------------------------------------------
    // Deaf for the next n requests (kForever: until cleared); they have no effect at all.
    void silence(unsigned requests) { silentFor_ = requests; }
    void clearSilence() { silentFor_ = 0; }
    unsigned silentFor() const { return silentFor_; }
    // The next answer goes out cut to n bytes.
    void shortNextAnswer(size_t n) { shortTo_ = n; shortPending_ = true; }
    // The next answer goes out with a wrong checksum.
    void corruptNextAnswer() { corruptPending_ = true; }
    // The next answer goes out followed by n more bytes (the start of the answer again, as an
    // echo on a long line would give), which the tool must not take for its next answer.
    void lengthenNextAnswer(size_t n) { extraBytes_ = n; }
    // The next acknowledgement is lost on its way: the report is sent again, same sequence.
    void loseNextAck() { loseNextAck_ = true; }
    // The last report's number is n: the next new report is n + 1, 0 after 255, as a counter
    // that has reported for a while numbers them.
    void setSequence(uint8_t n) { report_.Sequence = n; }
    // Bytes on the line towards the tool that answer nothing (noise, an answer come too late).
    void sendUnasked(const Bytes& b) { output_.insert(output_.end(), b.begin(), b.end()); }

    // --- Observations ---------------------------------------------------------------------
    // The last report sent (sequence 0, nothing counted, before the first).
    const proto::CounterReport& lastReport() const { return report_; }
    bool awaitingAck() const { return awaitingAck_; }
    unsigned reportsSent() const { return reportsSent_; }
    unsigned acksReceived() const { return acksReceived_; }
    // Reports that went out and were never acknowledged.
    unsigned unacknowledgedReports() const { return reportsSent_ - reportsAcked_; }
    unsigned framesReceived() const { return framesReceived_; }
    unsigned writesApplied() const { return writesApplied_; }
    // Reports with news made so far (a report sent again is not a new one), and the passengers
    // carried by the reports that were acknowledged: what a tool that lost nothing has counted.
    unsigned reportsMade() const { return reportsMade_; }
    uint64_t acknowledgedIn() const { return ackedIn_; }
    uint64_t acknowledgedOut() const { return ackedOut_; }
    // Passengers counted but not yet carried by a report.
    unsigned pendingIn() const { return pendingIn_; }
    unsigned pendingOut() const { return pendingOut_; }

private:
    void parse();
    void handleFrame(const uint8_t* f, size_t len);
    // The answer the command's row describes, its payload taken from the record given (zeros
    // without one).
    void answer(const proto::Command& c, const void* payload);
    void nextReport();
    size_t header() const { return proto::HeaderSize(framing_); }

    proto::Framing framing_;
    proto::DeviceInfo identity_{};
    proto::DeviceSettings settings_{};
    uint8_t status_ = 0;

    proto::CounterReport report_{};
    bool awaitingAck_ = false;
    unsigned pendingIn_ = 0, pendingOut_ = 0;

    unsigned silentFor_ = 0;
    bool shortPending_ = false;
    size_t shortTo_ = 0;
    bool corruptPending_ = false;
    size_t extraBytes_ = 0;

    PassageModel model_;
    WayTally passedIn_, passedOut_;

    bool loseNextAck_ = false;
    unsigned reportsMade_ = 0;
    uint64_t ackedIn_ = 0, ackedOut_ = 0;
    unsigned reportsSent_ = 0, reportsAcked_ = 0, acksReceived_ = 0, framesReceived_ = 0,
             writesApplied_ = 0;

    Bytes input_;
    Bytes output_;
};

// UTF-8 to Windows-1251 for texts typed by a person (firmware strings); characters outside
// the code page become '?'.
std::string Utf8ToCp1251(const std::string& utf8);

}  // namespace sim
