#include "Transaction.h"

#include <algorithm>

namespace proto {

namespace {
size_t SendLength(Frame frame) { return std::min<size_t>(frame.length(), frame.capacity()); }

void Tell(FrameObserver* observer, FrameKind kind, const uint8_t* data, size_t n, size_t expected = 0,
          bool accepted = false) {
    if (!observer) return;
    FrameEvent e;
    e.time = std::chrono::system_clock::now();
    e.kind = kind;
    e.bytes.assign(data, data + n);
    e.expected = expected;
    e.accepted = accepted;
    observer->onFrame(e);
}
}  // namespace

TransactionResult Judge(Frame frame, size_t expected, size_t received) {
    TransactionResult r;
    r.expected = expected;
    r.received = received;
    r.accepted = AnswerAccepted(frame);
    r.route = r.accepted ? RouteAnswer(frame) : Route::None;
    return r;
}

TransactionResult Transact(Link* link, Frame frame, const TransactionOptions& options) {
    if (link && options.discardInput) {
        const std::vector<uint8_t> stale = link->DiscardInput();
        if (!stale.empty()) Tell(options.observer, FrameKind::Discarded, stale.data(), stale.size());
    }
    if (link && options.purgeTx) link->PurgeTx();
    const size_t requestLength = SendLength(frame);
    if (link) {
        link->Write(frame.data(), requestLength);
        Tell(options.observer, FrameKind::Request, frame.data(), requestLength);
    }

    // The request's command decides how much is read; the answer's own fields decide the rest.
    const size_t expected = ExpectedAnswerLength(frame.framing(), frame.command());
    size_t received = link ? link->Read(frame.data(), expected) : 0;
    if (received > expected) received = expected;

    TransactionResult r = Judge(frame, expected, received);
    if (link) Tell(options.observer, FrameKind::Answer, frame.data(), received, expected, r.accepted);
    return r;
}

void SendFrame(Link* link, Frame frame, FrameObserver* observer) {
    const size_t n = SendLength(frame);
    if (!link) return;
    link->Write(frame.data(), n);
    Tell(observer, FrameKind::Acknowledgement, frame.data(), n);
}

}  // namespace proto
