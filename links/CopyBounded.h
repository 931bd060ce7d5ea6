// A text into a fixed buffer of the vendor's interface (serial number, description): cut to
// fit, always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace links {

// Copies at most size - 1 characters of s and a terminating zero. No buffer, or one of no
// size, is left alone: there is not even room for the zero.
inline void CopyBounded(const std::string& s, char* out, size_t size) {
    if (!out || size == 0) return;
    const size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

}  // namespace links
