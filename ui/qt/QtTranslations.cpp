/*
 * Builds the name qtbase_ plus the language, loads that file from Qt's translations path and
 * installs it, returning the translator whose lifetime keeps it installed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

namespace ui::qt {

std::unique_ptr<QTranslator> InstallQtTranslations(std::string_view language) {
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_") + QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return nullptr;
    // On failure the unique_ptr destroys the loaded translator before null returns.
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

}  // namespace ui::qt
