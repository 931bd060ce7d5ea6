// The window's look: Tahoma at the sizes the design was drawn with, and one style everywhere.
#pragma once

#include <QFont>
#include <QMargins>
#include <QString>

#include "ui/toolkit/Controls.h"

namespace ui::qt {

// The family of the window's texts: Tahoma when it is installed or wine's copy is there, else
// the closest sans with Cyrillic.
QString WindowFontFamily();
// Tahoma 8, 18 or 24 point at 96 dpi, as pixel sizes so the layout does not follow the
// screen's dpi.
QFont WindowFont(tk::FontSize size);

// Padding that gives a label in that font the height and baseline of the design.
QMargins DesignTextPadding(const QFont& font);

// Style and application font; call once after the QApplication is made.
void PrepareApplication();

}  // namespace ui::qt
