/*
 * Builds and reads frames in place over a fixed buffer, through Frame's offset accessors. Each
 * builder writes the start byte, an optional address, the command and a little-endian length, then
 * seals the checksum at the position that length gives. The answer is read into the same buffer.
 * AnswerAccepted bounds its length field and checks the checksum, RouteAnswer picks a handling
 * from its command and start byte, and CopyPayload moves its payload into a record.
 */
#include "Frames.h"

#include <algorithm>
#include <cstring>

#include "protocol/Crc.h"

namespace proto {

namespace {
// Every command's request and answer fit the tool's frame buffers whole.
constexpr bool CommandsFitBuffers() {
    // The larger payload decides, since request and answer share one buffer; a 16-byte settings
    // payload needs 6 + 16 = 22 of the addressed buffer's 37 bytes.
    for (const Command& c : Commands) {
        const size_t payload = std::max(c.requestPayload, c.answerPayload);
        if (MinFrameLength(Framing::Direct) + payload > std::tuple_size_v<DirectFrameBuffer> ||
            MinFrameLength(Framing::Addressed) + payload > std::tuple_size_v<AddressedFrameBuffer>)
            return false;
    }
    return true;
}
// An oversized command table entry stops the build instead of writing past a buffer at run time.
static_assert(CommandsFitBuffers());
}  // namespace

// The length follows the command byte, low byte first: bytes 0x16 0x00 read as 22.
uint16_t Frame::length() const {
    const size_t at = commandOffset() + 1;
    return static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8));
}

void Frame::setLength(uint16_t v) {
    const size_t at = commandOffset() + 1;
    data_[at] = static_cast<uint8_t>(v & 0xFF);
    data_[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The checksum covers every byte before the last one the frame's own length names; a length of 0
// or beyond the buffer leaves the buffer untouched.
void Frame::seal() {
    const size_t len = length();
    if (len < 1 || len > size_) return;
    data_[len - 1] = Crc8(data_, len - 1);
}

// The length must be set before seal, which reads it to find the checksum byte; a payload-free
// request is 5 bytes direct or 6 addressed.
void BuildRequest(Frame f, uint8_t command, std::optional<uint8_t> address) {
    f.setStart(StartRequest);
    if (address) f.setAddress(*address);
    f.setCommand(command);
    f.setLength(static_cast<uint16_t>(MinFrameLength(f.framing())));
    f.seal();
}

// The packed settings struct is copied byte for byte as the payload, making a 21-byte direct or
// 22-byte addressed frame.
void BuildWriteRequest(Frame f, const DeviceSettings& settings, std::optional<uint8_t> address) {
    f.setStart(StartRequest);
    if (address) f.setAddress(*address);
    f.setCommand(CmdWriteSettings);
    f.setLength(static_cast<uint16_t>(MinFrameLength(f.framing()) + sizeof settings));
    std::memcpy(f.payload(), &settings, sizeof settings);
    f.seal();
}

// Rewrites the start, command and length of the received report in place and seals at the shorter
// length, so the report's payload bytes lie past the new checksum.
void BuildAck(Frame f) {
    f.setStart(StartAck);
    f.setCommand(CmdReadCounters);
    f.setLength(static_cast<uint16_t>(MinFrameLength(f.framing())));
    f.seal();
}

bool AnswerAccepted(Frame f) {
    const size_t len = f.length();
    // A length field outside the buffer, or too short for a header and a checksum, cannot be
    // a frame; taking it at its word would read past the buffer.
    if (len < MinFrameLength(f.framing()) || len > f.capacity()) return false;
    // The checksum byte is found through the frame's own length, not the count read, so after a
    // short read, bytes left by an earlier frame take part.
    return Crc8(f.data(), len - 1) == f.data()[len - 1];
}

Route RouteAnswer(Frame f) {
    const Command* c = CommandByCode(f.command());
    // An unknown command code, or a start byte other than that command's answer start, gives
    // Route::None.
    return c && f.start() == c->answerStart ? c->route : Route::None;
}

size_t CopyPayload(Frame f, void* record, size_t recordSize) {
    const size_t len = f.length();
    const size_t min = MinFrameLength(f.framing());
    // The bounds are checked again here, independently of AnswerAccepted; a 30-byte direct frame
    // has 25 payload bytes, of which a 17-byte record takes 17.
    if (len < min || len > f.capacity()) return 0;
    size_t n = len - min;
    if (n > recordSize) n = recordSize;
    std::memcpy(record, f.payload(), n);
    return n;
}

}  // namespace proto
