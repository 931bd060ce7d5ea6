// A framed widget's frame drawn once more above everything inside it.
#pragma once

class QFrame;

namespace ui::qt {

// At fractional scale factors a widget's edges fall between device pixels, and what a child
// paints is rounded out to whole ones: a memo's text area then covers one or more edges of the
// memo's one-pixel frame. This lays the same frame over the children, so all four edges show at
// any factor. Input passes through it; it follows the widget's size.
void KeepFrameOnTop(QFrame& framed);

}  // namespace ui::qt
