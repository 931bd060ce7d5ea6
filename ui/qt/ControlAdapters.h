// One adapter per control kind: it makes the control's widgets, turns the user's input on
// them into model calls, and mirrors the model's state onto them.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "ui/ViewAdapter.h"
#include "ui/WindowDescription.h"
#include "ui/qt/KeyInput.h"
#include "ui/toolkit/Controls.h"

class QButtonGroup;
class QLabel;
class QWidget;

namespace ui::qt {

// What the adapters share with the view that holds them.
struct AdapterContext {
    QWidget* window = nullptr;             // owns the non-visual helpers
    Entry entry;                           // the outermost entry into the model
    Entry tick;                            // the entry for a timer tick: held at most once
    QButtonGroup* radios = nullptr;        // every radio button of the window
    std::function<void()> syncRadios;      // mirrors every radio button again
};

// Qt's part of an adapter: the Qt object showing the control.
class ControlAdapter : public ViewAdapter {
public:
    using ViewAdapter::ViewAdapter;

    // The Qt object showing the control: a widget, or the timer; nullptr for none.
    virtual QObject* object() const = 0;
    QWidget* widget() const;
    // A labelled edit's caption.
    virtual QLabel* caption() const { return nullptr; }

protected:
    // Connections made with guard() as their context end with the adapter.
    QObject* guard() { return &guard_; }

private:
    QObject guard_;
};

// The adapter for a control of the description, its widgets made inside parent.
std::unique_ptr<ControlAdapter> MakeAdapter(const ControlDescription& d, tk::Control& control, QWidget* parent,
                                            const AdapterContext& context);
// The window itself: its caption.
std::unique_ptr<ControlAdapter> MakeFormAdapter(tk::Form& form, QWidget* window);

}  // namespace ui::qt
