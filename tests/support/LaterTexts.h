// Texts the window's handlings put into its controls after the start, beside those it starts
// with: each view's layout check gives every one of them its control and sees that it fits.
#pragma once

#include <string>

#include "texts/Messages.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/toolkit/Controls.h"

namespace testing_support {

struct LaterText {
    const char* control;
    texts::Msg message;
    const char* argument;  // for {1}: the widest value it takes
};

inline constexpr LaterText kLaterTexts[] = {
    {"lbInText", texts::Msg::LabelPassing, ""},   {"lbInText", texts::Msg::LabelEntering, ""},
    {"lbDoor", texts::Msg::DoorOpen, ""},         {"lbDoor", texts::Msg::DoorClosed, ""},
    {"btConnect", texts::Msg::ButtonConnect, ""}, {"btConnect", texts::Msg::ButtonDisconnect, ""},
    {"lbDist", texts::Msg::DistanceCm, "135"},    {"lbVolt", texts::Msg::VoltageV, "25.5"},
    // The acceptance tab: the prompts at their longest, each verdict and each reason.
    {"btAccStart", texts::Msg::ButtonAccNext, ""},
    {"lbAccPrompt", texts::Msg::PromptAccWalkIn, "1000"},
    {"lbAccPrompt", texts::Msg::PromptAccWalkOut, "1000"},
    {"lbAccPrompt", texts::Msg::PromptAccTally, ""},
    {"lbAccPrompt", texts::Msg::PromptAccOver, ""},
    {"lbAccVerdict", texts::Msg::VerdictAccepted, ""},
    {"lbAccVerdict", texts::Msg::VerdictNotAccepted, ""},
    {"lbAccVerdict", texts::Msg::VerdictNotFinished, ""},
    {"lbAccReason", texts::Msg::ReasonAccIn, ""},
    {"lbAccReason", texts::Msg::ReasonAccOut, ""},
    {"lbAccReason", texts::Msg::ReasonAccBeam, ""},
    {"lbAccReason", texts::Msg::ReasonAccSettings, ""},
    {"lbAccReason", texts::Msg::ReasonAccSilent, ""},
    {"lbAccReason", texts::Msg::ReasonAccInterrupted, ""},
};

// The window description's row of a control; nullptr for none.
inline const ui::ControlDescription* DescriptionOf(const std::string& name) {
    for (const ui::ControlDescription& d : ui::WindowDescription())
        if (d.name == name) return &d;
    return nullptr;
}

// Puts the text into the named control, a label or a button; false when it is neither.
inline bool PutText(const ui::FormModel& model, const std::string& control, const std::string& text) {
    tk::Control* c = model.find(control);
    if (auto* label = dynamic_cast<tk::Label*>(c))
        label->setText(text);
    else if (auto* button = dynamic_cast<tk::Button*>(c))
        button->setText(text);
    else
        return false;
    return true;
}

}  // namespace testing_support
