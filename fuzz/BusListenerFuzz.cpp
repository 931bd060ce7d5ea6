// The bus listener (pp_ctl sniff) on any bytes off a line, in pieces of any size with quiet
// gaps between some: every byte comes out exactly once, in order, as part of a frame or of
// noise, and a frame said to be sound really is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/BusListener.h"
#include "protocol/Crc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    proto::BusListener listener;
    std::vector<uint8_t> fed, out;
    auto collect = [&] {
        for (const proto::SniffedFrame& f : listener.take()) {
            if (f.bytes.empty()) __builtin_trap();
            if (f.sound() && (f.bytes.size() != proto::BusListener::FrameLength(f.bytes[0], f.bytes[2]) ||
                              proto::Crc8(f.bytes.data(), f.bytes.size() - 1) != f.bytes.back()))
                __builtin_trap();
            out.insert(out.end(), f.bytes.begin(), f.bytes.end());
        }
    };
    const auto t = std::chrono::system_clock::time_point{};
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        size_t n = 1 + control % 32;  // the piece the line delivers at once
        if (n > size - at) n = size - at;
        listener.feed(data + at, n, t);
        fed.insert(fed.end(), data + at, data + at + n);
        at += n;
        if (control & 0x80) listener.idle();
        collect();
    }
    listener.finish();
    collect();
    if (out != fed) __builtin_trap();
    return 0;
}
