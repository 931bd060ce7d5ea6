// The main window's controls and fields, built from the window description. No handlers
// here: TForm1 wires them; the protocol's answer handlings write controls through this.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"

namespace ui {

// Holds every control as a member, named as in the window description, plus the counting fields.
// TForm1 passes itself wherever a FormModel is taken, as in ActiveInterface(*this).
struct FormModel {
    // Throws logic_error when the description and these members disagree in name or kind.
    FormModel();
    virtual ~FormModel() = default;
    // Not copyable, because all_ and byName_ point into this object's own members, and a copy
    // would still point at the original's.
    FormModel(const FormModel&) = delete;
    FormModel& operator=(const FormModel&) = delete;

    // The control of that name, or nullptr.
    tk::Control* find(const std::string& name) const;
    // Every control, the form first.
    const std::vector<tk::Control*>& controls() const { return all_; }

    // The form's caption comes from kFormCaption, not from the window description.
    tk::Form Form1{"Form1"};

    tk::Label Label8{"Label8"}, Label9{"Label9"}, Label10{"Label10"}, Label11{"Label11"};
    tk::PageControl pcPass{"pcPass"};
    // The connection log. The handlers append to it, and clear it when a converter opens or fails
    // to.
    tk::Memo memoInfo{"memoInfo"};
    // Drives polling; each tick alternates between a counter request and an info request through
    // PollPhase.
    tk::Timer Timer1{"Timer1"};
    tk::TabSheet tabPass{"tabPass"}, tabPassCfg{"tabPassCfg"}, tabAccept{"tabAccept"};

    tk::GroupBox gbPassInf{"gbPassInf"}, gbInteface{"gbInteface"}, gbFW{"gbFW"}, gbError{"gbError"},
        gmServisInf{"gmServisInf"};
    tk::Label Label1{"Label1"}, Label6{"Label6"};

    tk::Label lbInText{"lbInText"}, lbIn{"lbIn"}, lbOutText{"lbOutText"}, lbOut{"lbOut"},
        lbDoorText{"lbDoorText"}, lbDoor{"lbDoor"}, lbBeClosed{"lbBeClosed"};

    tk::Label lbInterfaceText{"lbInterfaceText"};
    tk::ComboBox cbInterface{"cbInterface"};
    tk::Label lbBaudRateText{"lbBaudRateText"};
    // Its typed text is the speed a port opens at, while its item index picks the converter's
    // speed.
    tk::ComboBox cbBaudRateConnect{"cbBaudRateConnect"};
    tk::Label lbComPort{"lbComPort"};
    // The selected item names the port that is opened, not the typed text.
    tk::ComboBox cbComPort{"cbComPort"};
    // Read as a number anew for each addressed request, and only its low 8 bits go into the frame.
    tk::LabeledEdit leAdrConnRS{"leAdrConnRS"};
    tk::Button btConnect{"btConnect"};

    tk::Label Label7{"Label7"}, lbFW{"lbFW"}, lbTextSN{"lbTextSN"}, lbSN{"lbSN"};
    tk::Label lbAdrText{"lbAdrText"}, lbAdr{"lbAdr"}, lbVoltText{"lbVoltText"}, lbVolt{"lbVolt"};
    // Replaced by the diagnosis of each fresh counter report.
    tk::Memo memoError{"memoError"};

    tk::GroupBox gbAdr{"gbAdr"}, gbSpeed{"gbSpeed"}, gbMode{"gbMode"}, gbOtherCfg{"gbOtherCfg"};
    tk::Button btDefault{"btDefault"}, btSave{"btSave"};
    tk::Label Label2{"Label2"};

    tk::LabeledEdit leAdrChange{"leAdrChange"};
    tk::Label Label12{"Label12"};
    tk::ComboBox cbBaudRateSetup{"cbBaudRateSetup"};
    tk::TrackBar tbSpeed{"tbSpeed"};
    tk::Label lbDist{"lbDist"};
    tk::CheckBox cbChangeInEx{"cbChangeInEx"}, cbDoorFiltr{"cbDoorFiltr"}, cbInpExit{"cbInpExit"};
    tk::CheckBox cbInd{"cbInd"};
    tk::Label Label5{"Label5"};
    tk::RadioButton rbSwitchOn{"rbSwitchOn"}, rbSwitchOff{"rbSwitchOff"};

    // The acceptance tab.
    tk::GroupBox gbAccTest{"gbAccTest"}, gbAccWalk{"gbAccWalk"}, gbAccFigures{"gbAccFigures"}, gbAccVerdict{"gbAccVerdict"};
    tk::LabeledEdit leAccVehicle{"leAccVehicle"}, leAccDoor{"leAccDoor"}, leAccPasses{"leAccPasses"};
    tk::Button btAccStart{"btAccStart"}, btAccRide{"btAccRide"};
    tk::Label lbAccPrompt{"lbAccPrompt"};
    tk::Button btAccNext{"btAccNext"}, btAccTallyIn{"btAccTallyIn"}, btAccTallyOut{"btAccTallyOut"}, btAccUndo{"btAccUndo"};
    tk::Label lbAccInHead{"lbAccInHead"}, lbAccOutHead{"lbAccOutHead"};
    tk::Label lbAccAskedText{"lbAccAskedText"}, lbAccAskedIn{"lbAccAskedIn"}, lbAccAskedOut{"lbAccAskedOut"};
    tk::Label lbAccCountedText{"lbAccCountedText"}, lbAccCountedIn{"lbAccCountedIn"}, lbAccCountedOut{"lbAccCountedOut"};
    tk::Label lbAccWrongText{"lbAccWrongText"}, lbAccWrongIn{"lbAccWrongIn"}, lbAccWrongOut{"lbAccWrongOut"};
    tk::Label lbAccErrorText{"lbAccErrorText"}, lbAccErrorIn{"lbAccErrorIn"}, lbAccErrorOut{"lbAccErrorOut"};
    tk::Label lbAccUnbalancedText{"lbAccUnbalancedText"}, lbAccUnbalanced{"lbAccUnbalanced"};
    tk::Label lbAccBoundText{"lbAccBoundText"}, lbAccBound{"lbAccBound"};
    tk::Label lbAccVerdict{"lbAccVerdict"}, lbAccReason{"lbAccReason"};
    tk::Button btAccSave{"btAccSave"};

    // Fields, after the controls.
    int32_t TotalOut = 0;
    // Running sums of fresh reports' counts, wrapping at 32 bits; in combined mode only TotalIn
    // grows.
    int32_t TotalIn = 0;
    bool CombinedShown = false;
    // Flipped on every tick while the link is open, even when an exchange is still busy. True asks
    // for counters, false for info.
    bool PollPhase = false;

private:
    // Every control in the constructor's order, which is the order controls() returns.
    std::vector<tk::Control*> all_;
    // Name to control, the table behind find.
    std::map<std::string, tk::Control*> byName_;
};

}  // namespace ui
