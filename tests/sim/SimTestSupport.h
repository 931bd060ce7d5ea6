// Frame construction for the simulator tests.
#pragma once

#include <algorithm>
#include <cstring>

#include "protocol/Crc.h"
#include "protocol/Frames.h"
#include "sim/SimCounter.h"
#include "tests/links/LinkTestSupport.h"
#include "tests/support/TestSupport.h"

namespace simtest {

using linktest::Bytes;
using linktest::Hex;

using testing_support::MakeFrame;
using testing_support::RecordBytes;

template <class Record>
Record RecordFrom(const Bytes& frame, proto::Framing f) {
    Record r{};
    const size_t at = proto::HeaderSize(f);
    if (frame.size() >= at + sizeof r) std::memcpy(&r, frame.data() + at, sizeof r);
    return r;
}

inline Bytes Request(proto::Framing f, uint8_t command, uint8_t address = 250) {
    return MakeFrame(f, proto::StartRequest, command, {}, address);
}
inline Bytes Ack(proto::Framing f, uint8_t address = 250) {
    return MakeFrame(f, proto::StartAck, proto::CmdReadCounters, {}, address);
}
inline Bytes Write(proto::Framing f, const proto::DeviceSettings& s, uint8_t address = 250) {
    return MakeFrame(f, proto::StartRequest, proto::CmdWriteSettings, RecordBytes(s), address);
}

// The tool's acceptance rule applied to an answer as it would land in its buffer.
inline bool Accepted(proto::Framing f, const Bytes& answer) {
    proto::DirectFrameBuffer direct{};
    proto::AddressedFrameBuffer addressed{};
    proto::Frame frame = f == proto::Framing::Direct ? proto::Frame(direct) : proto::Frame(addressed);
    std::memcpy(frame.data(), answer.data(), std::min(answer.size(), frame.capacity()));
    return proto::AnswerAccepted(frame);
}

// Sends a frame and takes the whole answer.
inline Bytes Ask(sim::SimCounter& c, const Bytes& request) {
    c.receive(request);
    return c.takeOutput();
}

// A settings record unlike the defaults in every field, the uninterpreted bits included.
inline proto::DeviceSettings OddSettings(uint8_t address) {
    return testing_support::MakeSettings(
        {.address = address, .mode = 0xE5, .opaqueFrom = 0xA0, .distance = 135, .opaque2 = 0xC3, .baud = 57600});
}

}  // namespace simtest
