// Start-up and shutdown: the port list, the connection choices kept in Config.ini, the close.
#include <optional>
#include <string>

#include "protocol/Records.h"
#include "texts/Texts.h"
#include "ui/ConfigIni.h"
#include "ui/PP_Conf.h"
#include "ui/toolkit/Convert.h"

namespace ui {

namespace {

// Each value the file gave goes to its control; what it did not give stays as it is.
void ApplyConfig(FormModel& form, const ConfigIniValues& v) {
    // Selecting from code runs no change handler; FormCreate sets the visibility itself.
    if (v.interfaceIndex) form.cbInterface.setItemIndex(*v.interfaceIndex);
    if (v.baudRateIndex) form.cbBaudRateConnect.setItemIndex(*v.baudRateIndex);
    // Runs leAdrConnRSChange, which takes every value from 0 to 255 unchanged.
    if (v.address) form.leAdrConnRS.setText(std::to_string(*v.address));
    if (v.port) {
        // Byte for byte, letter case counts; the walk does not stop, so the last equal wins.
        for (int i = 0; i < form.cbComPort.itemCount(); ++i)
            if (form.cbComPort.item(i) == *v.port) form.cbComPort.setItemIndex(i);
    }
}

}  // namespace

void TForm1::EnumerateComPorts() {
    for (const std::string& name : links::EnumerateComPorts(env_.ports)) cbComPort.addItem(name);
    if (cbComPort.itemCount() > 0) cbComPort.setItemIndex(0);
}

void TForm1::FormCreate() {
    EnumerateComPorts();

    std::optional<std::string> file = ReadConfigIni(env_.configPath);
    if (!file) {
        WriteConfigIni(env_.configPath, FormatConfigIni(0, 0, proto::DefaultAddress, cbComPort.item(0)));
        file = ReadConfigIni(env_.configPath);
    }
    if (file) ApplyConfig(*this, ParseConfigIni(*file));

    pcPass.setActivePageIndex(0);
    ShowConnectionControls(InterfaceKind(*this));  // leaves the design state for none
    lbDist.setText(texts::Text(texts::Msg::DistanceCm, {std::to_string(state_.deviceSettings.Distance)}));
}

void TForm1::FormClose() {
    // The file first: only when it can be written is the address converted, so a bad address
    // keeps the window open only when there is somewhere to save to. A conversion error
    // leaves the old file, the serial port and the window as they are.
    if (std::optional<PendingConfigIni> file = PendingConfigIni::Create(env_.configPath)) {
        const int address = tk::StrToInt(leAdrConnRS.text());
        file->commit(FormatConfigIni(cbInterface.itemIndex(), cbBaudRateConnect.itemIndex(), address,
                                     cbComPort.item(cbComPort.itemIndex())));
    }
    // The bit stays set; the program is ending.
    if (state_.has(ComLinkOpen)) port_->close();
}

}  // namespace ui
