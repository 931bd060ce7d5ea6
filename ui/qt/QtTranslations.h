// Qt's own texts in the window's language: the menu of every edit and editable combo box
// (Undo, Cut, Copy, Paste, Select All) and anything else Qt draws itself, from the translations
// the system's Qt ships (qt6-translations-l10n), as Qt programs load them.
#pragma once

#include <QTranslator>

#include <memory>
#include <string_view>

namespace ui::qt {

// Loads qtbase_<language> from Qt's translations folder and installs it on the application;
// null when the system has none for the language (then Qt's texts stay English, as they are
// for English). Destroying the translator takes it off the application again.
std::unique_ptr<QTranslator> InstallQtTranslations(std::string_view language);

}  // namespace ui::qt
