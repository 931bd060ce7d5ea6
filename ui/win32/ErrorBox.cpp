/*
 * Shows the stop-icon error box, titled from the executable's path by the toolkit's rule.
 */
#include "ErrorBox.h"

#include <vector>

#include "ui/toolkit/ViewRules.h"

namespace ui::win32 {

std::string ProgramTitle() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return tk::ApplicationTitle(Narrow(path.data(), n));
        // A count equal to the buffer's size means the path was cut off, so the buffer doubles and
        // the call repeats.
        path.resize(path.size() * 2);
    }
}

void ShowErrorBox(HWND owner, const std::string& text) {
    ::MessageBoxW(owner, Widen(text).c_str(), Widen(ProgramTitle()).c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace ui::win32
