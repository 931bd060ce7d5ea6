// pp_ctl's one-exchange reads, a row each: the counter's command it sends (whose row in the
// command table also gives its name), its help, and how its answer is shown. A new read-only
// command of the counter is a row here and its record's output.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "texts/Messages.h"

namespace proto {
class CounterClient;
}

namespace cli {

struct Session;

struct ReadCommand {
    uint8_t code;  // the counter's command
    texts::Msg help;
    // One exchange with the client, its outcome printed; the exit code.
    int (*run)(Session& session, proto::CounterClient& client, uint8_t address);

    std::string_view name() const;
};

std::span<const ReadCommand> ReadCommands();
// The row of a command-line word, nullptr for a word that names no read.
const ReadCommand* ReadCommandNamed(std::string_view word);

}  // namespace cli
