// The box the event loop shows for an error that ended a handler: the stop icon, one OK
// button, the program's title by the toolkit's rule.
#pragma once

#include <string>

#include "ui/win32/Win32Ui.h"

namespace ui::win32 {

// The title for this executable (tk::ApplicationTitle of its path).
std::string ProgramTitle();

// Modal to owner (which may be null); the text is shown as it is.
void ShowErrorBox(HWND owner, const std::string& text);

}  // namespace ui::win32
