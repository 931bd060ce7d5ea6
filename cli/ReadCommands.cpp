// info, settings, counters: one exchange each.
#include "cli/Commands.h"
#include "cli/Output.h"

namespace cli {

int RunRead(Session& s) {
    const uint8_t address = s.options.target.addresses.front();
    proto::CounterClient client = s.client(address);
    const proto::Framing framing = s.connection.iface().framing;
    const bool json = s.options.json;

    switch (s.options.command) {
    case Command::Info: {
        const auto info = client.readInfo();
        if (!info) return s.failed("info", info.failure, address);
        s.out << (json ? JsonLine(JsonInfo(*info)) + "\n" : HumanInfo(*info));
        break;
    }
    case Command::Settings: {
        const auto settings = client.readSettings();
        if (!settings) return s.failed("settings", settings.failure, address);
        s.out << (json ? JsonLine(JsonSettings(*settings)) + "\n" : HumanSettings(*settings));
        break;
    }
    case Command::Counters: {
        // Acknowledged inside, as the window does, so the counter moves on to the next report.
        const auto read = client.readCounters();
        if (!read) return s.failed("counters", read.failure, address);
        s.out << (json ? JsonLine(JsonReport(read->report, framing)) + "\n" : HumanReport(read->report, framing));
        break;
    }
    default: return ExitUsage;
    }
    s.out.flush();
    return ExitDone;
}

}  // namespace cli
