// How the window's group boxes are drawn: the frame a thin line with its caption sitting in the
// frame's top line, as the design has them, over the application's style.
#pragma once

class QStyle;

namespace ui::qt {

// One style for every group box of the program, made on first use and owned by the application.
// Given to the group boxes alone: a style sheet on the window would do the same, but it puts
// every widget of the window under the style sheet engine, which costs a tenth of the start.
QStyle* GroupBoxStyle();

}  // namespace ui::qt
