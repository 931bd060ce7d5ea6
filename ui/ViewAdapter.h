// What every view's control adapter has in common: the model control it shows, following that
// control's changes, and a gate that may put a sync off until the model may be read.
#pragma once

#include <functional>
#include <utility>

#include "ui/toolkit/Controls.h"

namespace ui {

class ViewAdapter {
public:
    explicit ViewAdapter(tk::Control& control) : control_(control) {}
    virtual ~ViewAdapter();
    ViewAdapter(const ViewAdapter&) = delete;
    ViewAdapter& operator=(const ViewAdapter&) = delete;

    tk::Control& control() const { return control_; }

    // Once every widget exists: follows the model's changes from now on, shows its state, and
    // forwards the user's input.
    void attach();
    // Mirrors the model's state without echoing anything back to it.
    virtual void sync() = 0;
    // Mirrors now, or later when the gate says so (off the window's thread, or while a handler
    // is under way there, the model is not to be read).
    void refresh();
    // The gate: true when it took the adapter for a later sync.
    void setGate(std::function<bool(ViewAdapter&)> defer) { defer_ = std::move(defer); }

protected:
    // Turns the user's input into model calls, where the toolkit has the view ask for it.
    virtual void wire() {}

private:
    tk::Control& control_;
    std::function<bool(ViewAdapter&)> defer_;
};

}  // namespace ui
