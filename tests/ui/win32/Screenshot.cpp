/*
 * Copies a window's client area from the screen into a top-down 32-bit DIB section, turns its
 * blue-green-red bytes into RGB rows and counts the distinct colours. WriteClientPng passes that
 * result to WritePng.
 */
#include "Screenshot.h"

#include <set>

#include "tests/ui/win32/Png.h"

namespace win32_test {

Screenshot CaptureClient(HWND window) {
    Screenshot shot;
    RECT r{};
    // An empty or unreadable client area returns the shot with width 0, which WriteClientPng
    // treats as failure.
    if (!::GetClientRect(window, &r) || r.right <= 0 || r.bottom <= 0) return shot;
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const int width = r.right, height = r.bottom;
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top row.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    // The copy is taken from the screen at the client's origin, so anything covering the window is
    // captured too.
    if (bits && ::BitBlt(mem, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
        const auto* px = static_cast<const uint8_t*>(bits);
        std::set<uint32_t> colours;
        shot.rgb.reserve(static_cast<size_t>(width) * height * 3);
        for (int i = 0; i < width * height; ++i) {
            shot.rgb.insert(shot.rgb.end(), {px[i * 4 + 2], px[i * 4 + 1], px[i * 4]});
            // Packs blue, green and red into one key so the set counts each colour once.
            colours.insert(px[i * 4] | px[i * 4 + 1] << 8 | px[i * 4 + 2] << 16);
        }
        shot.width = width;
        shot.height = height;
        shot.colours = colours.size();
    }
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return shot;
}

bool WriteClientPng(const std::string& path, HWND window) {
    const Screenshot shot = CaptureClient(window);
    return shot.width > 0 && WritePng(path, shot.width, shot.height, shot.rgb);
}

}  // namespace win32_test
