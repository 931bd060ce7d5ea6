// Frame layouts of both framings, the request and acknowledgement builders, and the rule by
// which an answer read back into the same buffer is accepted and routed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/Commands.h"
#include "protocol/Records.h"

namespace proto {

enum class Framing { Direct, Addressed };  // USB; both RS485 interfaces

using DirectFrameBuffer = std::array<uint8_t, 36>;     // 4 header bytes + 32
using AddressedFrameBuffer = std::array<uint8_t, 37>;  // 5 header bytes + 32

constexpr size_t HeaderSize(Framing f) { return f == Framing::Direct ? 4 : 5; }
// Header plus checksum: the shortest valid frame.
constexpr size_t MinFrameLength(Framing f) { return HeaderSize(f) + 1; }

// The whole request of a command, and the answer length the tool waits for after it; 0 for a
// code the command table does not know.
// (Looked up by value: GCC will not compare a pointer into the table with null at compile time.)
constexpr size_t RequestLength(Framing f, uint8_t command) {
    for (const Command& c : Commands)
        if (c.code == command) return MinFrameLength(f) + c.requestPayload;
    return 0;
}
constexpr size_t ExpectedAnswerLength(Framing f, uint8_t command) {
    for (const Command& c : Commands)
        if (c.code == command) return MinFrameLength(f) + c.answerPayload;
    return 0;
}

// One framing's buffer with field access by offset.
class Frame {
public:
    Frame(DirectFrameBuffer& b) : data_(b.data()), size_(b.size()), framing_(Framing::Direct) {}
    Frame(AddressedFrameBuffer& b) : data_(b.data()), size_(b.size()), framing_(Framing::Addressed) {}

    Framing framing() const { return framing_; }
    uint8_t* data() const { return data_; }
    size_t capacity() const { return size_; }

    uint8_t start() const { return data_[0]; }
    uint8_t address() const { return framing_ == Framing::Addressed ? data_[1] : 0; }
    uint8_t command() const { return data_[commandOffset()]; }
    uint16_t length() const;
    uint8_t* payload() const { return data_ + HeaderSize(framing_); }

    void setStart(uint8_t v) { data_[0] = v; }
    void setAddress(uint8_t v) { if (framing_ == Framing::Addressed) data_[1] = v; }
    void setCommand(uint8_t v) { data_[commandOffset()] = v; }
    void setLength(uint16_t v);
    // Crc8 over the first Length - 1 bytes into the last byte of the frame.
    void seal();

private:
    size_t commandOffset() const { return framing_ == Framing::Direct ? 1 : 2; }
    uint8_t* data_;
    size_t size_;
    Framing framing_;
};

// A request with no payload. On the addressed framing the address byte is set only when given;
// otherwise it keeps what the last frame in the buffer left there.
void BuildRequest(Frame f, uint8_t command, std::optional<uint8_t> address = std::nullopt);
void BuildWriteRequest(Frame f, const DeviceSettings& settings, std::optional<uint8_t> address = std::nullopt);
// The acknowledgement of a counter report, built over the report; the address byte is kept.
void BuildAck(Frame f);

// The answer's own Length is within the buffer and the checksum over it matches.
bool AnswerAccepted(Frame f);

// The handling selected by the buffer's own (Command, Start) pair: the command's route when
// the start byte is the one its answer begins with.
Route RouteAnswer(Frame f);

// Copies the answer's payload over a record, never past either end. Returns the count copied.
size_t CopyPayload(Frame f, void* record, size_t recordSize);

}  // namespace proto
