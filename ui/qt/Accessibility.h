// What the window tells screen readers beyond what Qt's widgets say of themselves: each
// control's name from the window description, and the labels nobody ever sees.
#pragma once

class QWidget;

namespace ui::qt {

// Names the control's widget for screen readers as the description says, and marks one that
// is never seen so that it is never reported as showing. Call before the window is shown.
void DescribeForScreenReaders(QWidget& widget, const char* controlName);

}  // namespace ui::qt
