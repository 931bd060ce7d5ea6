/*
 * Runs typed transactions for one counter. Each request is built in the member buffer that matches
 * the framing, sent by Transact and judged by JudgeAnswer, and records are copied from that same
 * buffer afterwards. HeldAnswer delays the answer's trace event until the verdict is known.
 * readInfo and readCounters share the serial and sequence state that tells a repeated report from
 * a new one.
 */
#include "CounterClient.h"

namespace proto {

// The returned names are fixed strings that scripts depend on, so they must not be changed.
const char* FailureName(Failure f) {
    switch (f) {
    case Failure::None: return "ok";
    case Failure::NoAnswer: return "no answer";
    case Failure::ShortAnswer: return "short answer";
    case Failure::Rejected: return "rejected answer (bad checksum or length)";
    case Failure::OtherAnswer: return "answer to another command or from another address";
    }
    return "?";
}

CounterClient::CounterClient(Link& link, Framing framing, uint8_t address, bool purgeTx)
    : link_(link), framing_(framing), address_(address), purgeTx_(purgeTx) {}

// Only one of the two buffers is used, chosen by framing; because records are read back from it
// after transact, callers must call frame() again rather than keep older bytes.
Frame CounterClient::frame() { return framing_ == Framing::Direct ? Frame(direct_) : Frame(addressed_); }

namespace {

// Holds the answer's trace event back until the client has judged the answer, so the trace
// tells the client's verdict, not only the frame's own checksum and length.
class HeldAnswer : public FrameObserver {
public:
    explicit HeldAnswer(FrameObserver* next) : next_(next) {}
    // Only Answer events are held back, while every other kind passes through at once; a second
    // Answer replaces the first.
    void onFrame(const FrameEvent& event) override {
        if (event.kind == FrameKind::Answer)
            answer_ = event;
        else if (next_)
            next_->onFrame(event);
    }
    // Nothing is forwarded when there is no next observer or no answer was held.
    void release(bool accepted, Rejection why) {
        if (!next_ || !answer_) return;
        answer_->accepted = accepted;
        answer_->rejection = accepted ? Rejection::None : why;
        next_->onFrame(*answer_);
    }

private:
    FrameObserver* next_;
    std::optional<FrameEvent> answer_;
};

}  // namespace

Failure CounterClient::transact(TransactionResult* result) {
    Frame f = frame();
    // The asked command is read before Transact so that JudgeAnswer can compare the answer against
    // it.
    const uint8_t askedCommand = f.command();
    // Whatever a former answer left in the buffer must not complete a short one.
    const size_t sent = f.length();
    for (size_t i = sent; i < f.capacity(); ++i) f.data()[i] = 0;

    HeldAnswer trace(observer_);
    *result = Transact(&link_, f, {purgeTx_, true, observer_ ? &trace : nullptr});
    Rejection why = Rejection::None;
    const Failure failure = JudgeAnswer(f, askedCommand, *result, address_, &why);
    trace.release(failure == Failure::None, why);
    return failure;
}

Outcome<Confirmation> CounterClient::writeSettings(const DeviceSettings& settings) {
    BuildWriteRequest(frame(), settings, address_);
    TransactionResult r;
    const Failure failure = transact(&r);
    Outcome<Confirmation> out;
    out.failure = failure;
    out.transaction = r;
    if (failure == Failure::None) out.value = Confirmation{};
    return out;
}

Outcome<DeviceInfo> CounterClient::readInfo() {
    Outcome<DeviceInfo> out = read<DeviceInfo, CmdReadInfo>();
    if (out) {
        const uint16_t serial = out->SerialNumber;
        // A different serial number clears the sequence, so that counter's first report is taken
        // as new.
        if (serial_ && *serial_ != serial) lastSequence_.reset();
        serial_ = serial;
    }
    return out;
}

Outcome<CounterRead> CounterClient::readCounters() {
    BuildRequest(frame(), CmdReadCounters, address_);
    TransactionResult r;
    const Failure failure = transact(&r);
    Outcome<CounterRead> out;
    out.failure = failure;
    out.transaction = r;
    if (failure != Failure::None) return out;

    CounterRead read{};
    CopyPayload(frame(), &read.report, sizeof read.report);
    // A report counts as repeated only when an earlier sequence exists and is equal.
    read.repeated = lastSequence_ && read.report.Sequence == *lastSequence_;
    lastSequence_ = read.report.Sequence;
    out.value = read;
    // Every accepted report is acknowledged, a repeated one too: the counter sends it again
    // until it is.
    BuildAck(frame());
    // The acknowledgement is sent without waiting for an answer, so its failure does not change
    // the outcome.
    SendFrame(&link_, frame(), observer_);
    return out;
}

}  // namespace proto
