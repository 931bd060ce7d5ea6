// One adapter per control kind: it makes the control's widgets, turns the user's input on
// them into model calls, and mirrors the model's state onto them.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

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

class ControlAdapter {
public:
    explicit ControlAdapter(tk::Control& control) : control_(control) {}
    virtual ~ControlAdapter();
    ControlAdapter(const ControlAdapter&) = delete;
    ControlAdapter& operator=(const ControlAdapter&) = delete;

    tk::Control& control() const { return control_; }
    // The Qt object showing the control: a widget, or the timer; nullptr for none.
    virtual QObject* object() const = 0;
    QWidget* widget() const;
    // A labelled edit's caption.
    virtual QLabel* caption() const { return nullptr; }

    // Once every widget exists: follows the model's changes from now on, shows its state, and
    // forwards the user's input.
    void attach();

    // Mirrors the model's state without echoing anything back to it.
    virtual void sync() = 0;
    // Mirrors now, or later when the gate says so (off the window's thread, or while a handler
    // is under way there, the model is not to be read).
    void refresh();
    // true: the gate took the adapter for a later sync.
    void setGate(std::function<bool(ControlAdapter&)> defer) { defer_ = std::move(defer); }

protected:
    // Turns the user's input into model calls; connections made with guard() as their
    // context end with the adapter.
    virtual void wire() {}
    QObject* guard() { return &guard_; }

private:
    tk::Control& control_;
    QObject guard_;
    std::function<bool(ControlAdapter&)> defer_;
};

// The adapter for a control of the description, its widgets made inside parent.
std::unique_ptr<ControlAdapter> MakeAdapter(const ControlDescription& d, tk::Control& control, QWidget* parent,
                                            const AdapterContext& context);
// The window itself: its caption.
std::unique_ptr<ControlAdapter> MakeFormAdapter(tk::Form& form, QWidget* window);

}  // namespace ui::qt
