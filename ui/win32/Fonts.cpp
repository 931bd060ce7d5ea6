/*
 * Makes fonts by pixel height, scaled by the chosen percent and cached for the view's life, and
 * measures single-line text; fitting hands the toolkit's size search a measure of the widest text.
 */
#include "Fonts.h"

#include <algorithm>

#include "ui/toolkit/ViewRules.h"

namespace ui::win32 {

int PixelSize(tk::FontSize size, int dpi) {
    int points = 8;
    if (size == tk::FontSize::Medium) points = 18;
    if (size == tk::FontSize::Large) points = 24;
    // Points to pixels: 8 points at 96 dpi gives MulDiv(8, 96, 72) = 11, rounded.
    return ::MulDiv(points, dpi, 72);
}

Fonts::~Fonts() {
    for (auto& [height, font] : made_) ::DeleteObject(font);
}

HFONT Fonts::pixels(int height) {
    auto it = made_.find(height);
    if (it != made_.end()) return it->second;
    // A negative height asks for the character height; at percent 150, height 11 becomes
    // -MulDiv(11, 150, 100) = -17.
    HFONT f = ::CreateFontW(-::MulDiv(height, choice_.percent, 100), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, choice_.face.c_str());
    made_[height] = f;
    return f;
}

HFONT Fonts::fitting(tk::FontSize size, int room, const std::vector<std::wstring>& texts) {
    constexpr int kSmallestPixels = 8;  // still readable
    const int designed = PixelSize(size, dpi_);
    // The floor is 8 pixels at 96 dpi scaled to this dpi, never above the designed size.
    const int px = tk::FitPixelSize(designed, std::min(designed, ::MulDiv(kSmallestPixels, dpi_, USER_DEFAULT_SCREEN_DPI)), room,
                                    [&](int height) {
                                        int widest = 0;
                                        for (const std::wstring& t : texts)
                                            widest = std::max(widest, MeasureText(pixels(height), t).width);
                                        return widest;
                                    });
    return pixels(px);
}

TextSize MeasureText(HFONT font, const std::wstring& text) {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    RECT r{0, 0, 0, 0};
    // As a static control draws it: one line, & shown as it is.
    if (!text.empty()) ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    // Width comes from the drawn rectangle (zero for empty text), height and ascent from the
    // font's metrics.
    return {r.right - r.left, tm.tmHeight, tm.tmAscent};
}

}  // namespace ui::win32
