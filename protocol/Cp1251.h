// Text bytes from the counter are in Windows-1251, the code page of the systems the tool
// was made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace proto {

// Decodes up to n bytes, stopping at the first zero byte, into UTF-8.
std::string Cp1251ToUtf8(const uint8_t* bytes, size_t n);

}  // namespace proto
