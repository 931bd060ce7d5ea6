// Placeholder: start-up and shutdown land with the window.
#include "ui/PP_Conf.h"

namespace ui {

void TForm1::EnumerateComPorts() {
    for (const std::string& name : links::EnumerateComPorts(env_.ports)) cbComPort.addItem(name);
    if (cbComPort.itemCount() > 0) cbComPort.setItemIndex(0);
}

void TForm1::FormCreate() {
    EnumerateComPorts();
    pcPass.setActivePageIndex(0);
    ShowConnectionControls(InterfaceKind(*this));
    lbDist.setText(std::to_string(state_.deviceSettings.Distance) + "см");
}

void TForm1::FormClose() {
    if (state_.has(proto::ComLinkOpen)) comPort_.CloseHandle();
}

}  // namespace ui
