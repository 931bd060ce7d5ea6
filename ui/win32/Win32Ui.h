// The system headers the window's view needs, in the order they must come.
#pragma once

#include "links/windows/Win32.h"  // windows.h, lean, no min/max macros

#include <commctrl.h>

#include <string>

namespace ui::win32 {

using links::sys::Narrow;
using links::sys::Widen;

// The text of a window, UTF-8.
std::string WindowText(HWND hwnd);

// Design pixels (96 dpi) at the window's dots per inch.
struct Scale {
    int dpi = USER_DEFAULT_SCREEN_DPI;
    int operator()(int v) const { return ::MulDiv(v, dpi, USER_DEFAULT_SCREEN_DPI); }
    // A length that starts at `from`: the distance between its two ends, each scaled. Rounded on
    // their own, a start and a length can end a pixel past where the design ends it, past the
    // edge of a parent whose far side is scaled from the same design position.
    int span(int from, int length) const { return (*this)(from + length) - (*this)(from); }
};

}  // namespace ui::win32
