// The commands of pp_ctl, each in its own file. They return the exit code.
#pragma once

#include <ostream>
#include <string>

#include "cli/OpenInterface.h"
#include "cli/Options.h"
#include "cli/SettingsFields.h"
#include "protocol/CounterClient.h"
#include "protocol/FrameObserver.h"

namespace cli {

// What a command works with once the counter's interface is open.
struct Session {
    const Options& options;
    Connection& connection;
    proto::FrameObserver* observer;  // the trace, or none
    std::ostream& out;
    std::ostream& err;

    // A client for one address on this session's link.
    proto::CounterClient client(uint8_t address) const;
    // "the counter at address 250 (rs485-com, serial port /dev/pts/3, 19200 bit/s)"
    std::string counterName(uint8_t address) const;
    // Reports a failed exchange on standard error; returns ExitCounter.
    int failed(const std::string& what, proto::Failure failure, uint8_t address) const;
};

int RunPorts(const Options& options, std::ostream& out);
int RunRead(Session& session);  // info, settings, counters
int RunWrite(Session& session, const Changes& changes);
int RunWatch(Session& session);
int RunScan(Session& session);
int RunSniff(Session& session);

}  // namespace cli
