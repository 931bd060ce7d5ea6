#include "ViewAdapter.h"

namespace ui {

ViewAdapter::~ViewAdapter() {
    // The model may outlive the view.
    control_.onPropertyChanged = nullptr;
}

void ViewAdapter::attach() {
    control_.onPropertyChanged = [this](tk::Control&) { refresh(); };
    sync();
    wire();
}

void ViewAdapter::refresh() {
    if (defer_ && defer_(*this)) return;
    sync();
}

}  // namespace ui
