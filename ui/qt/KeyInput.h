// Typing into an edit: Qt's key events become the toolkit's key strokes, and the toolkit's
// edit decides what the key handler sees and what the text becomes.
#pragma once

#include <functional>

#include "ui/toolkit/Controls.h"

class QKeyEvent;
class QLineEdit;

namespace ui::qt {

// The key that went down, described without Qt.
tk::KeyStroke ToKeyStroke(const QKeyEvent& event);

// The outermost entry into the model: false when an error ended the call (the view shows it).
using Entry = std::function<bool(const std::function<void()>&)>;

// Routes every key press and input-method commit on the line edit through the model edit:
// keys by tk::LabeledEdit::pressKey, commits by filterText. Lives as long as the line edit.
void ForwardTyping(QLineEdit& widget, tk::LabeledEdit& model, Entry entry);

}  // namespace ui::qt
