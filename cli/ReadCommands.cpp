// info, settings, counters: one exchange each.
#include "cli/ReadCommands.h"

#include "cli/Commands.h"
#include "cli/Output.h"
#include "protocol/Commands.h"

namespace cli {

namespace {

using texts::Msg;

int Info(Session& s, proto::CounterClient& client, uint8_t address) {
    const auto info = client.readInfo();
    if (!info) return s.failed("info", info.failure, address);
    s.out << (s.options.json ? JsonLine(JsonInfo(*info)) + "\n" : HumanInfo(*info));
    return ExitDone;
}

int Settings(Session& s, proto::CounterClient& client, uint8_t address) {
    const auto settings = client.readSettings();
    if (!settings) return s.failed("settings", settings.failure, address);
    s.out << (s.options.json ? JsonLine(JsonSettings(*settings)) + "\n" : HumanSettings(*settings));
    return ExitDone;
}

int Counters(Session& s, proto::CounterClient& client, uint8_t address) {
    // Acknowledged inside, as the window does, so the counter moves on to the next report.
    const auto read = client.readCounters();
    if (!read) return s.failed("counters", read.failure, address);
    const proto::Framing framing = s.connection.iface().framing;
    s.out << (s.options.json ? JsonLine(JsonReport(read->report, framing)) + "\n" : HumanReport(read->report, framing));
    return ExitDone;
}

// In the order the help lists them.
constexpr ReadCommand kReads[] = {
    {proto::CmdReadInfo, Msg::HelpInfo, Info},
    {proto::CmdReadSettings, Msg::HelpSettings, Settings},
    {proto::CmdReadCounters, Msg::HelpCounters, Counters},
};

// Each read sends a command of the counter's table, which gives the read its name.
constexpr bool RowsKnown() {
    for (const ReadCommand& r : kReads) {
        bool known = false;
        for (const proto::Command& c : proto::Commands) known = known || c.code == r.code;
        if (!known) return false;
    }
    return true;
}
static_assert(RowsKnown());

}  // namespace

std::string_view ReadCommand::name() const { return proto::CommandByCode(code)->name; }

std::span<const ReadCommand> ReadCommands() { return kReads; }

const ReadCommand* ReadCommandNamed(std::string_view word) {
    for (const ReadCommand& r : kReads)
        if (r.name() == word) return &r;
    return nullptr;
}

int RunRead(Session& s) {
    if (!s.options.read) return ExitUsage;
    const uint8_t address = s.options.target.addresses.front();
    proto::CounterClient client = s.client(address);
    const int code = s.options.read->run(s, client, address);
    if (code == ExitDone) s.out.flush();
    return code;
}

}  // namespace cli
