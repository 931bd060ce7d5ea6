/*
 * Transact drives one request and answer on a Link and reports each step to an optional observer.
 * Judge settles the acceptance and route of the buffer as read, and JudgeAnswer then applies the
 * stricter rule a face uses to take an answer. Request and answer share one Frame buffer, so the
 * expected length is fixed from the request's command before Read overwrites it. SendFrame is the
 * one-way counterpart used for acknowledgements.
 */
#include "Transaction.h"

#include <algorithm>

#include "protocol/Commands.h"

namespace proto {

namespace {
// The frame's own length, cut to capacity, so a bad length field cannot send past the buffer.
size_t SendLength(Frame frame) { return std::min<size_t>(frame.length(), frame.capacity()); }
}  // namespace

TransactionResult Judge(Frame frame, size_t expected, size_t received) {
    TransactionResult r;
    r.expected = expected;
    r.received = received;
    r.accepted = AnswerAccepted(frame);
    // The route is looked up only for an accepted buffer; otherwise it stays Route::None.
    r.route = r.accepted ? RouteAnswer(frame) : Route::None;
    return r;
}

// The first failure wins: nothing read, then not accepted, then wrong command or start byte, then
// wrong address, then wrong length. With 10 of 22 bytes read and stale bytes completing a sound
// frame for the asked command, the result is ShortAnswer with Rejection::Length.
Failure JudgeAnswer(Frame frame, uint8_t askedCommand, const TransactionResult& r, std::optional<uint8_t> fromAddress,
                    Rejection* why) {
    Rejection ignored = Rejection::None;
    // Binding to a local when why is null lets every later step assign reason without checking.
    Rejection& reason = why ? *why : ignored;
    reason = Rejection::None;
    if (r.received == 0) return Failure::NoAnswer;
    if (!r.accepted) {
        const size_t len = frame.length();
        // A length field outside the buffer counts as Length; any other failed acceptance counts
        // as Checksum.
        reason = len < MinFrameLength(frame.framing()) || len > frame.capacity() ? Rejection::Length : Rejection::Checksum;
        return r.received < r.expected ? Failure::ShortAnswer : Failure::Rejected;
    }
    const Command* asked = CommandByCode(askedCommand);
    if (!asked || r.route != asked->route || frame.command() != askedCommand) {
        // With the command matching, a route mismatch can only come from RouteAnswer rejecting the
        // start byte.
        reason = frame.command() != askedCommand ? Rejection::Command : Rejection::StartByte;
        return Failure::OtherAnswer;
    }
    // Checked only on the addressed framing; direct frames carry no address byte.
    if (fromAddress && frame.framing() == Framing::Addressed && frame.address() != *fromAddress) {
        reason = Rejection::Address;
        return Failure::OtherAnswer;
    }
    // The frame's own length and the count read must both equal expected; a whole read with a
    // different own length is OtherAnswer.
    if (frame.length() != r.expected || r.received != r.expected) {
        reason = Rejection::Length;
        return r.received < r.expected ? Failure::ShortAnswer : Failure::OtherAnswer;
    }
    return Failure::None;
}

TransactionResult Transact(Link* link, Frame frame, const TransactionOptions& options) {
    // Discarding comes before the purge and write, so stale input appears in the trace ahead of
    // the request.
    if (link && options.discardInput) {
        const std::vector<uint8_t> stale = link->DiscardInput();
        if (!stale.empty()) TellObserver(options.observer, FrameKind::Discarded, stale.data(), stale.size());
    }
    if (link && options.purgeTx) link->PurgeTx();
    const size_t requestLength = SendLength(frame);
    if (link) {
        link->Write(frame.data(), requestLength);
        TellObserver(options.observer, FrameKind::Request, frame.data(), requestLength);
    }

    // The request's command decides how much is read; the answer's own fields decide the rest.
    const size_t expected = ExpectedAnswerLength(frame.framing(), frame.command());
    size_t received = link ? link->Read(frame.data(), expected) : 0;
    if (received > expected) received = expected;

    TransactionResult r = Judge(frame, expected, received);
    // Reported even when 0 bytes came, giving the trace its missing-answer line; with no link,
    // nothing is reported at all.
    if (link) TellObserver(options.observer, FrameKind::Answer, frame.data(), received, expected, r.accepted);
    return r;
}

void SendFrame(Link* link, Frame frame, FrameObserver* observer) {
    const size_t n = SendLength(frame);
    // With no link there is neither a write nor an Acknowledgement event.
    if (!link) return;
    link->Write(frame.data(), n);
    TellObserver(observer, FrameKind::Acknowledgement, frame.data(), n);
}

}  // namespace proto
