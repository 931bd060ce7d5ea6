#include "Accessibility.h"

#include <string>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include "ui/WindowDescription.h"

namespace ui::qt {

namespace {

constexpr const char* kNeverSeen = "ppNeverSeen";

// A label beneath the page control: it is there, and covered for the life of the window.
class NeverSeenLabel : public QAccessibleWidget {
public:
    explicit NeverSeenLabel(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.offscreen = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (auto* label = qobject_cast<QLabel*>(widget()); label && t == QAccessible::Name) return label->text();
        return QAccessibleWidget::text(t);
    }
};

// A combo box named by its caption. Qt's own on Linux takes its shown text for its name ("USB",
// "19200"), leaving the caption to a relation that not every reader follows; the shown text
// stays its value.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        auto* box = static_cast<QComboBox*>(widget());
        if (t == QAccessible::Name) return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
        if (t == QAccessible::Value) return box->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = static_cast<QComboBox*>(widget())->isEditable();
        s.expandable = true;
        return s;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (object->property(kNeverSeen).toBool()) return new NeverSeenLabel(static_cast<QWidget*>(object));
    // Every combo box of the window has a caption; asked before it is given, its name follows.
    if (auto* box = qobject_cast<QComboBox*>(object)) return new NamedComboBox(box);
    return nullptr;
}

}  // namespace

void DescribeForScreenReaders(QWidget& widget, const char* controlName) {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    for (const ControlDescription& d : WindowDescription()) {
        if (std::string(d.name) != controlName) continue;
        const std::string name = AccessibleName(d);
        if (!name.empty()) widget.setAccessibleName(QString::fromStdString(name));
    }
    if (NeverSeen(controlName)) widget.setProperty(kNeverSeen, true);
}

}  // namespace ui::qt
