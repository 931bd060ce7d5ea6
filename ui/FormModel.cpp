/*
 * Builds the window's control set. Every control is first registered by its own name. The window
 * description is then applied to each one, setting its visibility and the property its kind
 * carries. Finally the two switch radio buttons are paired. A description entry that names an
 * unknown control, or one of another kind, makes the constructor throw logic_error.
 */
#include "FormModel.h"

#include <stdexcept>

#include "ui/WindowDescription.h"

namespace ui {

FormModel::FormModel() {
    // This order is the one controls() gives, with the form first.
    all_ = {
        &Form1, &Label8, &Label9, &Label10, &Label11, &pcPass, &memoInfo, &Timer1, &tabPass,
        &tabPassCfg, &gbPassInf, &gbInteface, &gbFW, &gbError, &gmServisInf, &Label1, &Label6,
        &lbInText, &lbIn, &lbOutText, &lbOut, &lbDoorText, &lbDoor, &lbBeClosed,
        &lbInterfaceText, &cbInterface, &lbBaudRateText, &cbBaudRateConnect, &lbComPort,
        &cbComPort, &leAdrConnRS, &btConnect, &Label7, &lbFW, &lbTextSN, &lbSN, &lbAdrText,
        &lbAdr, &lbVoltText, &lbVolt, &memoError, &gbAdr, &gbSpeed, &gbMode, &gbOtherCfg,
        &btDefault, &btSave, &Label2, &leAdrChange, &Label12, &cbBaudRateSetup, &tbSpeed,
        &lbDist, &cbChangeInEx, &cbDoorFiltr, &cbInpExit, &cbInd, &Label5, &rbSwitchOn,
        &rbSwitchOff, &tabAccept, &gbAccTest, &gbAccWalk, &gbAccFigures, &gbAccVerdict, &leAccVehicle,
        &leAccDoor, &leAccPasses, &btAccStart, &btAccRide, &lbAccPrompt, &btAccNext, &btAccTallyIn,
        &btAccTallyOut, &btAccUndo, &lbAccInHead, &lbAccOutHead, &lbAccAskedText, &lbAccAskedIn,
        &lbAccAskedOut, &lbAccCountedText, &lbAccCountedIn, &lbAccCountedOut, &lbAccWrongText,
        &lbAccWrongIn, &lbAccWrongOut, &lbAccErrorText, &lbAccErrorIn, &lbAccErrorOut,
        &lbAccUnbalancedText, &lbAccUnbalanced, &lbAccBoundText, &lbAccBound, &lbAccVerdict,
        &lbAccReason, &btAccSave};
    // A duplicate name would leave only the later control reachable by name.
    for (tk::Control* c : all_) byName_[c->name()] = c;

    // The caption is set here, which is why the Form case below does nothing.
    Form1.setText(kFormCaption);
    for (const ControlDescription& d : WindowDescription()) {
        tk::Control* c = find(d.name);
        // The kind is checked before any cast below, so each static_cast matches the control's
        // real type.
        if (!c || c->kind() != d.kind) throw std::logic_error(std::string("window description: ") + d.name);
        c->setVisible(d.visible);
        switch (d.kind) {
        case tk::Kind::Label: static_cast<tk::Label*>(c)->setText(d.text); break;
        case tk::Kind::GroupBox: static_cast<tk::GroupBox*>(c)->setText(d.text); break;
        case tk::Kind::TabSheet: static_cast<tk::TabSheet*>(c)->setText(d.text); break;
        case tk::Kind::Button: static_cast<tk::Button*>(c)->setText(d.text); break;
        case tk::Kind::CheckBox: static_cast<tk::CheckBox*>(c)->setText(d.text); break;
        case tk::Kind::RadioButton: static_cast<tk::RadioButton*>(c)->setText(d.text); break;
        // For a page control, itemIndex selects the active page.
        case tk::Kind::PageControl: static_cast<tk::PageControl*>(c)->setActivePageIndex(d.itemIndex); break;
        case tk::Kind::Memo: static_cast<tk::Memo*>(c)->setReadOnly(d.log); break;
        case tk::Kind::LabeledEdit: {
            auto* e = static_cast<tk::LabeledEdit*>(c);
            e->setCaption(d.caption);
            e->setText(d.text);
            break;
        }
        case tk::Kind::ComboBox: {
            auto* cb = static_cast<tk::ComboBox*>(c);
            cb->setItems(d.items);
            // With a negative itemIndex no item is set, and the description's text goes into the
            // edit instead.
            if (d.itemIndex >= 0) cb->setItemIndex(d.itemIndex); else cb->setText(d.text);
            break;
        }
        case tk::Kind::TrackBar: {
            auto* tb = static_cast<tk::TrackBar*>(c);
            tb->setRange(d.min, d.max);
            tb->setFrequency(d.frequency);
            tb->setPosition(d.position);
            break;
        }
        // Every timer gets an interval of 2000, a value the description does not supply.
        case tk::Kind::Timer: static_cast<tk::Timer*>(c)->setInterval(2000); break;
        case tk::Kind::Form: break;
        }
    }
    // The partner link is set both ways, so each button names the other.
    rbSwitchOn.setPartner(&rbSwitchOff);
    rbSwitchOff.setPartner(&rbSwitchOn);
}

// Uses find rather than operator[], so an unknown name adds no entry and yields nullptr.
tk::Control* FormModel::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

}  // namespace ui
