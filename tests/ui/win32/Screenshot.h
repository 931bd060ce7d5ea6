// What the screen shows in a window's client area, as a picture for a person to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/win32/Win32Ui.h"

namespace win32_test {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, rows top down
    size_t colours = 0;        // how many different colours: more than a few once something is drawn
};

// The client area of a window of any process on this display; empty when it cannot be read.
Screenshot CaptureClient(HWND window);

// CaptureClient written as a PNG file; false when nothing was captured or written.
bool WriteClientPng(const std::string& path, HWND window);

}  // namespace win32_test
