// The walk both views build their controls by: every control of the window description with
// its model control and the container its widgets go in, in description order, so a container
// is made before what it holds.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "ui/FormModel.h"
#include "ui/WindowDescription.h"

namespace ui {

// visit(description, control, parent) makes the control inside parent and returns where its
// own children go, or a null container for a control that holds none.
template <class Container, class Visit>
void WalkDescription(FormModel& model, Container form, Visit visit) {
    std::map<std::string, Container> containers{{"Form1", form}};
    for (const ControlDescription& d : WindowDescription()) {
        tk::Control* c = model.find(d.name);
        auto parent = containers.find(d.parent);
        if (!c || parent == containers.end()) throw std::logic_error(std::string("window view: ") + d.name);
        if (Container inside = visit(d, *c, parent->second)) containers[d.name] = inside;
    }
}

}  // namespace ui
