#include "Crc.h"

#include <array>

namespace proto {

namespace {
// Polynomial 0x31 in reflected form; built at compile time rather than pasted in.
constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0x8C : v >> 1;
        t[i] = static_cast<uint8_t>(v);
    }
    return t;
}
constexpr auto kTable = MakeTable();
static_assert(kTable[1] == 0x5E && kTable[255] == 0x35);
}  // namespace

uint8_t Crc8(const uint8_t* data, size_t count) {
    if (count > 255) count = 255;
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i) crc = kTable[crc ^ data[i]];
    return crc;
}

}  // namespace proto
