// CRC-8 of the Dallas/Maxim 1-Wire bus that closes every frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace proto {

// Checksum of the first count bytes; count is at most 255 (larger counts are cut to 255).
uint8_t Crc8(const uint8_t* data, size_t count);

}  // namespace proto
