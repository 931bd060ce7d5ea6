// One request-and-answer transaction with the counter, and the answer handlings it routes to.
#pragma once

#include "protocol/Clock.h"
#include "protocol/Frames.h"
#include "protocol/ProgramState.h"
#include "ui/FormModel.h"

namespace proto {

// Implemented by the window: the reconnection after a speed change needs to connect again
// without the protocol knowing the window's handlers.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    virtual void ConnectDevice() = 0;
};

// What an exchange and its handlings work on.
struct ExchangeContext {
    ui::FormModel& form;
    ProgramState& state;
    const Clock& clock;
    ConnectionHost* host = nullptr;
};

// The selected index of cbInterface: 0 USB, 1 RS485(MV), 2 RS485(COM), -1 none.
int InterfaceKind(const ui::FormModel& form);
// The framing the interface speaks; meaningful for 0 to 2 only.
Framing FramingOf(int interfaceKind);
// The link the interface goes through: the FTDI link for 0 and 1, the serial port for 2.
Link* ActiveLink(ExchangeContext& ctx);

// Sends the request already built in the active framing's buffer, reads the answer over it,
// logs a missing or short answer, and hands an accepted answer to its handling.
// ExchangeIdle is clear while it runs and set again however it ends.
void Exchange(ExchangeContext& ctx);

void HandleInfoAnswer(ExchangeContext& ctx, Framing f);
void HandleSettingsAnswer(ExchangeContext& ctx, Framing f);
void HandleWriteConfirmation(ExchangeContext& ctx, Framing f);
void HandleCounterReport(ExchangeContext& ctx, Framing f);
void SendCounterAck(ExchangeContext& ctx, Framing f);

}  // namespace proto
