// Tahoma at the design's three sizes (8, 18 and 24 point) and at the sizes a shrinking label
// takes, for the window's dots per inch; each font made once and kept while the view lives.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/Controls.h"
#include "ui/win32/Win32Ui.h"

namespace ui::win32 {

// The character height in pixels of a design size at dpi: 11, 24 and 32 at 96 dpi.
int PixelSize(tk::FontSize size, int dpi);

// The face the window asks for, and how large against the design; tests ask for a wider font
// than the system's to see that every text still keeps to its control.
struct FontChoice {
    std::wstring face = L"Tahoma";
    int percent = 100;
};

class Fonts {
public:
    explicit Fonts(int dpi, FontChoice choice = {}) : dpi_(dpi), choice_(std::move(choice)) {}
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    int dpi() const { return dpi_; }
    // Sizes for another monitor from now on. A font is kept by its height in pixels, which
    // does not depend on the monitor, so moving back and forth makes no new ones.
    void setDpi(int dpi) { dpi_ = dpi; }
    HFONT get(tk::FontSize size) { return pixels(PixelSize(size, dpi_)); }
    // The window's face with that character height.
    HFONT pixels(int height);
    // The largest size up to the design's in which every one of texts is at most room wide:
    // the face the system gives may draw wider than the design's (a fresh wine prefix draws in
    // a substitute until its own font is at hand), and a text then shows smaller, never cut off.
    HFONT fitting(tk::FontSize size, int room, const std::vector<std::wstring>& texts);

private:
    int dpi_;
    FontChoice choice_;
    std::map<int, HFONT> made_;
};

// What a text measures in a font: width and the line's height, ascent separately.
struct TextSize {
    int width = 0;
    int height = 0;
    int ascent = 0;
};
TextSize MeasureText(HFONT font, const std::wstring& text);

}  // namespace ui::win32
