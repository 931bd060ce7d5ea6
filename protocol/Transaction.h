// One request and its answer over a link, with no window and no policy: write the request that
// is built in a frame buffer, read the answer of the expected length back into the same buffer
// (bytes that do not arrive leave the buffer as it was), and judge what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/FrameObserver.h"
#include "protocol/Frames.h"
#include "protocol/Link.h"

namespace proto {

enum class Reception { Whole, Short, None };

struct TransactionResult {
    size_t expected = 0;  // bytes awaited for the request's command
    size_t received = 0;  // bytes that came, at most expected
    bool accepted = false;  // the buffer passes the acceptance rule after the read
    Route route = Route::None;  // the handling its own (Command, Start) selects, when accepted

    Reception reception() const {
        return received == 0 ? Reception::None : received < expected ? Reception::Short : Reception::Whole;
    }
};

struct TransactionOptions {
    bool purgeTx = false;       // drop the transmit queue before the request (the FTDI links)
    bool discardInput = false;  // throw away bytes that arrived unasked before the request
    FrameObserver* observer = nullptr;
};

// Sends the first Length bytes of the frame (its own length field, cut to the buffer) and
// reads the answer over it. With no link, nothing is sent and nothing arrives.
TransactionResult Transact(Link* link, Frame frame, const TransactionOptions& options = {});

// Judges the buffer as it stands: acceptance, then routing.
TransactionResult Judge(Frame frame, size_t expected, size_t received);

enum class Failure {
    None,
    NoAnswer,     // nothing came within the link's time-out
    ShortAnswer,  // part of an answer came
    Rejected,     // the bytes came but the checksum or the length field is wrong
    OtherAnswer,  // a sound answer, but to another command or from another address
};

// The one rule by which every face takes an answer: bytes came, they make a frame that passes
// its checksum, the frame answers the command asked (with the start byte of that answer), and
// it is the whole answer awaited: every byte of it read now, its own Length that long. A frame
// shorter than awaited would otherwise be read together with what the last answer left behind
// it in the buffer. With fromAddress, an addressed answer must also come from that counter.
// why, when given, is told which part of the rule a frame that came failed.
Failure JudgeAnswer(Frame frame, uint8_t askedCommand, const TransactionResult& r,
                    std::optional<uint8_t> fromAddress = std::nullopt, Rejection* why = nullptr);

// Sends the first Length bytes of the frame and waits for nothing (the acknowledgement).
void SendFrame(Link* link, Frame frame, FrameObserver* observer = nullptr);

}  // namespace proto
