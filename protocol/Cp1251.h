// Text bytes from the counter are in Windows-1251, the code page of the systems the tool
// was made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace proto {

// Decodes up to n bytes, stopping at the first zero byte, into UTF-8.
std::string Cp1251ToUtf8(const uint8_t* bytes, size_t n);

// The same, with every control byte (0x01 to 0x1F, 0x7F) shown in caret notation (a line feed
// as "^J", DEL as "^?"), so that text from a counter can never break a line, move the cursor or
// start an escape sequence where it is shown, and shows in any font. A byte the code page has no
// character for (0x98) shows as '?', as in Cp1251ToUtf8.
std::string Cp1251ToVisibleUtf8(const uint8_t* bytes, size_t n);

}  // namespace proto
