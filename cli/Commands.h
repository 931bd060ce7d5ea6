// The commands of pp_ctl, each in its own file. They return the exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/OpenInterface.h"
#include "cli/Options.h"
#include "cli/SettingsFields.h"
#include "protocol/CounterClient.h"
#include "protocol/FrameObserver.h"

namespace cli {

class StopSignals;
struct FleetDoor;

// What a command works with once the counter's interface is open.
struct Session {
    const Options& options;
    Connection& connection;
    proto::FrameObserver* observer;  // the trace, or none
    std::ostream& out;
    std::ostream& err;
    // Ctrl+C as the caller holds it for a longer run (a fleet); none: a command takes its own.
    StopSignals* signals = nullptr;
    // A progress bar may be drawn when standard error is a terminal; not when err is captured.
    bool progress = true;

    // A client for one address on this session's link.
    proto::CounterClient client(uint8_t address) const;
    // "the counter at address 250 (rs485-com, serial port /dev/pts/3, 19200 bit/s)"
    std::string counterName(uint8_t address) const;
    // Reports a failed exchange on standard error; returns ExitCounter, or ExitPort when the
    // port or converter has gone away. hint: what to check when nothing answered; a caller
    // that reads on first says it once it knows. said, when given, is told the sentence.
    int failed(const std::string& what, proto::Failure failure, uint8_t address, bool hint = true,
               std::string* said = nullptr) const;
    // "check the wiring and power..." for an exchange that brought no answer.
    void checkWiring() const;
};

int RunPorts(const Options& options, std::ostream& out);
int RunRead(Session& session);  // info, settings, counters
int RunWrite(Session& session, const Changes& changes);
int RunCheck(Session& session, const Changes& file);
int RunWatch(Session& session);
int RunScan(Session& session);
int RunSniff(Session& session);
// file: the approved settings (--from), empty when none was given.
int RunAccept(Session& session, const Changes& file);
// The options' command on every door, several lines at once; the worst door's exit code.
int RunFleet(const Options& options, const Changes& changes, const std::vector<FleetDoor>& doors, std::ostream& out,
             std::ostream& err);

}  // namespace cli
