// A 24-bit PNG from a screen capture, without an image library: the data in stored (not
// compressed) deflate blocks, which any reader takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win32_test {

// rgb: width*height pixels, three bytes each, rows top down. false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace win32_test
