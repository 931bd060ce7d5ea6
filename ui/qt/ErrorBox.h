// The box the event loop shows for an error that ended a handler.
#pragma once

#include <QString>

class QWidget;

namespace ui::qt {

// The title of the error box, by the toolkit's rule (tk::ApplicationTitle).
QString ApplicationTitle(const QString& executablePath);

// The stop-icon box with one OK button and the application's title; the text stays plain.
void ShowErrorBox(QWidget* parent, const QString& text);

}  // namespace ui::qt
