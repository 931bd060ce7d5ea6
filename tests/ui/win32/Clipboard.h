// The clipboard's text for the Windows view's tests, read and set as a user's paste and copy
// see it. A header of its own: the view contract's bench cannot be included beside the view's
// own tests (the system headers' `near` macro meets the bench's names).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/win32/Win32Ui.h"

namespace win32_test {

// The clipboard's text, UTF-8.
inline std::string ClipboardText() {
    if (!::OpenClipboard(nullptr)) return "(the clipboard cannot be opened)";
    std::string text;
    if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT))
        if (const auto* t = static_cast<const wchar_t*>(::GlobalLock(h))) {
            text = ui::win32::Narrow(t);
            ::GlobalUnlock(h);
        }
    ::CloseClipboard();
    return text;
}

inline void SetClipboardText(HWND owner, const std::string& utf8) {
    const std::wstring text = ui::win32::Widen(utf8);
    if (!::OpenClipboard(owner)) {
        ADD_FAILURE() << "the clipboard cannot be opened";
        return;
    }
    ::EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(::GlobalLock(mem), text.c_str(), bytes);
    ::GlobalUnlock(mem);
    ::SetClipboardData(CF_UNICODETEXT, mem);
    ::CloseClipboard();
}

}  // namespace win32_test
