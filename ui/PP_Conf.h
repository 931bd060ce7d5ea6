// TForm1: the main window's logic on the form model. No Qt here; the view forwards input.
#pragma once

#include <memory>
#include <string>

#include "links/ComPort.h"
#include "links/Connection.h"
#include "links/FtdiDriver.h"
#include "protocol/Clock.h"
#include "ui/AcceptanceTab.h"
#include "ui/Exchange.h"
#include "ui/FormModel.h"
#include "ui/ProgramState.h"

namespace ui {

// What the window is given from outside: the FTDI backend chosen at start, the clock for log
// lines, where serial ports are looked for and where Config.ini lives.
struct Environment {
    links::FtdiDriver& ftdi;
    const proto::Clock& clock;
    links::PortSources ports = {};
    std::string configPath = "Config.ini";
};

class TForm1 : public FormModel, public ConnectionHost, private AcceptanceHost {
public:
    // Builds the window from its description, zeroes the totals, sets ExchangeIdle and runs
    // FormCreate.
    explicit TForm1(Environment env);
    ~TForm1() override;

    // Start-up and shutdown.
    void FormCreate();
    // Writes Config.ini and closes an open serial port. Throws tk::EConvertError when the
    // connection address is no whole number; the window then stays open.
    void FormClose();

    // Connecting, polling and device removal.
    void btConnectClick();
    void ConnectDevice() override;
    void cbInterfaceChange();
    void Timer1Timer();
    void WMDeviceChange();
    bool CloseForNewSpeed() override;

    // Settings editing and writing.
    void leAdrChangeKeyPress(char16_t& key);
    void leAdrConnRSKeyPress(char16_t& key);
    void leAdrChangeChange();
    void leAdrConnRSChange();
    void tbSpeedChange();
    void cbBaudRateSetupChange();
    void cbChangeInExClick();
    void cbDoorFiltrClick();
    void cbInpExitClick();
    void cbIndClick();
    void rbSwitchOnClick();
    void rbSwitchOffClick();
    void btDefaultClick();
    void btSaveClick();

    ProgramState& state() { return state_; }
    ExchangeContext& context() { return ctx_; }
    // Every frame the window sends and receives goes to this observer too (a trace), or to none.
    void setFrameObserver(proto::FrameObserver* observer) { ctx_.observer = observer; }
    // Runs just before the window waits on a link; the view lets its own thread go there.
    void setLinkWaitHook(std::function<void()> hook) { ctx_.beforeLinkWait = std::move(hook); }
    // The window's two connections, each behind its own flag: the converter's (FtdiLinkOpen)
    // and the port's (ComLinkOpen). A port stays open while the interface changes, so both
    // can be open at once.
    links::Connection& converter() { return *converter_; }
    links::Connection& port() { return *port_; }
    // The acceptance tab's logic, fed by this window's polling.
    AcceptanceTab& acceptance() { return acceptance_; }

private:
    void wireHandlers();
    void ShowConnectionControls(int interfaceKind);
    bool OpenComPort();
    void EnumerateComPorts();
    // Builds an initial request and runs its exchange; the handling that ran.
    proto::Route InitialRequest(uint8_t command);
    void SetModeBit(uint8_t bit, bool on);

    // AcceptanceHost
    bool CounterConnected() const override;
    bool ReadCountersNow() override;
    void DescribeCounter(report::DoorRecord* record) const override;

    Environment env_;
    ProgramState state_;
    links::LinkPlaces places_;
    std::unique_ptr<links::Connection> converter_;
    std::unique_ptr<links::Connection> port_;
    ExchangeContext ctx_;
    AcceptanceTab acceptance_{*this, *this};
};

}  // namespace ui
