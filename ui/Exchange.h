// The window's exchange with the counter over the core's transaction, and the answer handlings
// it routes to: what each answer shows in the window.
#pragma once

#include <functional>

#include "links/Interfaces.h"
#include "protocol/Clock.h"
#include "protocol/FrameObserver.h"
#include "protocol/Frames.h"
#include "ui/FormModel.h"
#include "ui/ProgramState.h"

namespace ui {

// Implemented by the window: the reconnection after a speed change closes the window's link and
// connects again through the window's own connection handler.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    // Closes the link that ConnectDevice opens again at the speed now chosen; false when none
    // was closed (none open, the driver refused, or a port, which the user reopens).
    virtual bool CloseForNewSpeed() = 0;
    virtual void ConnectDevice() = 0;
};

// Told of every counter report the window takes, after the window has shown it: fresh is false
// for a repeat whose acknowledgement was lost (its counts were already taken).
class ReportListener {
public:
    virtual ~ReportListener() = default;
    virtual void reportTaken(const proto::CounterReport& report, bool fresh) = 0;
};

// What an exchange and its handlings work on.
struct ExchangeContext {
    FormModel& form;
    ProgramState& state;
    const proto::Clock& clock;
    ConnectionHost* host = nullptr;
    proto::FrameObserver* observer = nullptr;
    // Called just before the window waits on a link (an exchange, opening a converter or a
    // port); the view lets its own thread go there.
    std::function<void()> beforeLinkWait = {};
    // The acceptance tab, which counts with the window's own reports; none for no listener.
    ReportListener* reports = nullptr;
};

// The selected index of cbInterface: 0 USB, 1 RS485(MV), 2 RS485(COM), -1 none.
int InterfaceKind(const FormModel& form);
// The row of the selected interface, nullptr when none is selected.
const links::Interface* ActiveInterface(const FormModel& form);
// The link the selected interface goes through, nullptr for none.
proto::Link* ActiveLink(ExchangeContext& ctx);

// Sends the request already built in the active framing's buffer, reads the answer over it,
// logs a missing or short answer, and hands the whole answer to the request to its handling.
// Returns the handling that ran, Route::None when none did. ExchangeIdle is clear while it runs
// and set again however it ends.
proto::Route Exchange(ExchangeContext& ctx);

// Runs the window's handling of an accepted answer by its route. false for a route the window
// has no handling for (the answer to a command only other faces send): nothing changes.
bool HandleAnswer(ExchangeContext& ctx, proto::Framing f, proto::Route route);

void HandleInfoAnswer(ExchangeContext& ctx, proto::Framing f);
void HandleSettingsAnswer(ExchangeContext& ctx, proto::Framing f);
void HandleWriteConfirmation(ExchangeContext& ctx, proto::Framing f);
void HandleCounterReport(ExchangeContext& ctx, proto::Framing f);
void SendCounterAck(ExchangeContext& ctx, proto::Framing f);

}  // namespace ui
