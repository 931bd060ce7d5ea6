// The simulated counter's frame parser: any bytes off the line, in pieces of any size, on
// both framings. Whatever comes in, what goes out must be whole frames.
#include <cstddef>
#include <cstdint>

#include "protocol/Crc.h"
#include "protocol/Frames.h"
#include "sim/SimCounter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const proto::Framing framing = (data[0] & 1) ? proto::Framing::Direct : proto::Framing::Addressed;
    sim::SimCounter counter(framing, 250);
    size_t at = 1;
    while (at < size) {
        size_t n = 1 + data[at++] % 16;  // the piece the line delivers at once
        if (n > size - at) n = size - at;
        counter.receive(data + at, n);
        at += n;
        const sim::Bytes out = counter.takeOutput();
        // Each answer is a frame whose own length and checksum hold (no fault was scripted).
        size_t pos = 0;
        while (pos < out.size()) {
            const size_t lengthAt = framing == proto::Framing::Direct ? 2 : 3;
            if (pos + lengthAt + 2 > out.size()) __builtin_trap();
            const size_t len = out[pos + lengthAt] | (out[pos + lengthAt + 1] << 8);
            if (len < proto::MinFrameLength(framing) || pos + len > out.size()) __builtin_trap();
            if (proto::Crc8(out.data() + pos, len - 1) != out[pos + len - 1]) __builtin_trap();
            pos += len;
        }
    }
    return 0;
}
