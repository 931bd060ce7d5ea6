#include "ErrorBox.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "ui/toolkit/ViewRules.h"

namespace ui::qt {

QString ApplicationTitle(const QString& executablePath) {
    return QString::fromStdString(tk::ApplicationTitle(executablePath.toStdString()));
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()), text,
                    QMessageBox::Ok, parent);
    // The text carries what the user typed; it is shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace ui::qt
