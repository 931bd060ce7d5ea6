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
};

}  // namespace ui::win32
