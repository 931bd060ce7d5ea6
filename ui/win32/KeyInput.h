// Typing into an edit: each WM_CHAR the system makes from a key goes to the model edit, whose
// toolkit rules offer it to the key handler first and say what the text becomes.
#pragma once

#include <functional>

#include "ui/toolkit/Controls.h"
#include "ui/win32/Win32Ui.h"

namespace ui::win32 {

// The outermost entry into the model: false when an error ended the call (the view shows it).
using Entry = std::function<bool(const std::function<void()>&)>;

// The stroke behind a WM_CHAR: the system has already turned Ctrl+V into #22, Backspace into
// #8 and so on, which is what the key handler sees.
tk::KeyStroke StrokeForChar(WPARAM ch);

// Routes the edit's WM_CHAR messages through model.pressKey for as long as the edit lives;
// what the model leaves to the edit (pastes, Ctrl+A) the edit does itself.
void ForwardTyping(HWND edit, tk::LabeledEdit& model, Entry entry);

}  // namespace ui::win32
