// The identity answer, the settings answer and the write confirmation.
#include <string>

#include "protocol/Cp1251.h"
#include "protocol/NumberText.h"
#include "texts/Texts.h"
#include "ui/Exchange.h"

namespace ui {

using namespace proto;

namespace {
std::string Decimal(long v) { return std::to_string(v); }

// Separate or combined counting on the status tab.
void ShowCountingMode(FormModel& form, bool combined) {
    if (combined) {
        form.lbOut.setVisible(false);
        form.lbOutText.setVisible(false);
        form.lbInText.setText(texts::Text(texts::Msg::LabelPassing));
    } else {
        form.lbInText.setText(texts::Text(texts::Msg::LabelEntering));
        form.lbOut.setVisible(true);
        form.lbOutText.setVisible(true);
    }
}
}  // namespace

void HandleInfoAnswer(ExchangeContext& ctx, Framing f) {
    DeviceInfo& info = ctx.state.deviceInfo;
    CopyPayload(ctx.state.frame(f), &info, sizeof info);
    // Another counter (a new connection, or another one answering at the address) has sent
    // no report yet: its first is new whatever its number.
    const uint16_t serial = info.SerialNumber;  // a copy: the record is packed
    if (ctx.state.reportsFrom != serial) {
        if (ctx.state.reportsFrom) ctx.state.LastSeqDirect = ctx.state.LastSeqAddressed = std::nullopt;
        ctx.state.reportsFrom = serial;
    }
    FormModel& form = ctx.form;
    form.lbSN.setText(Decimal(info.SerialNumber));
    form.lbFW.setText(Cp1251ToVisibleUtf8(info.Firmware, sizeof info.Firmware));
    form.lbVolt.setText(texts::Text(texts::Msg::VoltageV, {OneDecimal(info.SupplyVoltage)}));
    form.Label6.setText(Decimal(info.Extra));
}

void HandleSettingsAnswer(ExchangeContext& ctx, Framing f) {
    DeviceSettings& s = ctx.state.deviceSettings;
    CopyPayload(ctx.state.frame(f), &s, sizeof s);
    ctx.state.settingsRead = true;
    FormModel& form = ctx.form;

    form.lbAdr.setText(Decimal(s.Address));
    form.leAdrChange.setVisible(true);
    form.leAdrChange.setText(Decimal(s.Address));

    if (s.Mode & ModeCombined) {
        form.cbInpExit.setChecked(false);
        ShowCountingMode(form, true);
        form.CombinedShown = true;
    } else {
        form.cbInpExit.setChecked(true);
        ShowCountingMode(form, false);
        form.CombinedShown = false;
    }
    // Each setter below runs the control's own handler when the state changes, which writes
    // the same bit back into the record.
    form.cbInd.setChecked((s.Mode & ModeIndication) != 0);
    if (s.Mode & ModeCountWhenSwitchOpen)
        form.rbSwitchOff.setChecked(true);
    else
        form.rbSwitchOn.setChecked(true);
    form.cbChangeInEx.setChecked((s.Mode & ModeSwapInOut) != 0);
    form.cbDoorFiltr.setChecked((s.Mode & ModeIgnoreDoorMotion) != 0);

    form.tbSpeed.setPosition(s.Distance);
    form.lbDist.setText(Decimal(s.Distance));

    // An unknown speed stays in the record and leaves the box alone.
    if (const int item = SpeedIndex(s.BaudRate); item >= 0) form.cbBaudRateSetup.setItemIndex(item);
}

void HandleWriteConfirmation(ExchangeContext& ctx, Framing f) {
    FormModel& form = ctx.form;
    form.memoInfo.append(texts::Text(texts::Msg::LogSettingsWritten));
    ShowCountingMode(form, (ctx.state.deviceSettings.Mode & ModeCombined) != 0);
    if (f == Framing::Direct) return;

    // Later connections and writes go to the address just written.
    form.leAdrConnRS.setText(form.leAdrChange.text());

    if (form.cbBaudRateConnect.itemIndex() == form.cbBaudRateSetup.itemIndex()) {
        // The polls keep the address the confirmation came from, where the counter no longer
        // answers; a reconnection takes the new one. (A speed change says so itself below.)
        const uint8_t written = ctx.state.deviceSettings.Address;
        if (ctx.state.frame(f).address() != written)
            form.memoInfo.append(texts::Text(texts::Msg::LogAddressChanged, {Decimal(written)}));
        return;
    }
    form.cbBaudRateConnect.setItemIndex(form.cbBaudRateSetup.itemIndex());
    form.memoInfo.append(texts::Text(texts::Msg::LogSpeedChanged));
    // Only a link in use can be closed here. On the serial port there is none, and a
    // converter that vanished earlier still holds a handle that must not count as one: the
    // user reconnects.
    if (!ctx.host || !ctx.host->CloseForNewSpeed()) return;
    form.Timer1.setEnabled(false);
    ctx.state.clear(FtdiLinkOpen);
    form.btConnect.setText(texts::Text(texts::Msg::ButtonConnect));
    if (ctx.host) ctx.host->ConnectDevice();
    form.Timer1.setEnabled(true);
}

}  // namespace ui
