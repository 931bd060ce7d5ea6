// The counter's commands in one table: for each its code, its name, what its request carries
// and how it is answered. The codec, the bus listener, the simulated counter and the faces take
// a command's lengths and routing from here; a new command is a new row (and its handling
// where a face uses it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/Records.h"

namespace proto {

// A frame's first byte: who speaks and what follows.
inline constexpr uint8_t StartRequest = '1';  // the tool asks
inline constexpr uint8_t StartData = '>';     // a counter answers with a record
inline constexpr uint8_t StartAck = 'A';      // a report acknowledged, or a write confirmed

inline constexpr uint8_t CmdWriteSettings = 1;
inline constexpr uint8_t CmdReadSettings = 2;
inline constexpr uint8_t CmdReadCounters = 6;
inline constexpr uint8_t CmdReadInfo = 83;

// The handling an accepted answer goes to. A new row takes a route of its own; the window and
// the simulated counter handle the routes they know and leave any other alone, so a command
// that only pp_ctl sends needs nothing of either.
enum class Route { None, Info, Settings, WriteConfirmation, CounterReport };

struct Command {
    uint8_t code;
    std::string_view name;   // as the tool's command line and its listener name it
    size_t requestPayload;   // bytes after the request's header
    uint8_t answerStart;     // StartData for a record; StartAck for a confirmation
    size_t answerPayload;    // bytes after the answer's header
    bool acknowledged;       // the tool acknowledges the answer (StartAck, same code, no payload)
    Route route;

    constexpr bool confirmed() const { return answerStart == StartAck; }
    // Asks with no payload and is answered by a record, nothing more.
    constexpr bool plainRead() const { return requestPayload == 0 && answerStart == StartData && !acknowledged; }
};

inline constexpr std::array<Command, 4> Commands{{
    {CmdReadInfo, "info", 0, StartData, sizeof(DeviceInfo), false, Route::Info},
    {CmdReadSettings, "settings", 0, StartData, sizeof(DeviceSettings), false, Route::Settings},
    {CmdReadCounters, "counters", 0, StartData, sizeof(CounterReport), true, Route::CounterReport},
    {CmdWriteSettings, "write", sizeof(DeviceSettings), StartAck, 0, false, Route::WriteConfirmation},
}};

// The row of a command code, nullptr for a code the counter does not know.
constexpr const Command* CommandByCode(uint8_t code) {
    for (const Command& c : Commands)
        if (c.code == code) return &c;
    return nullptr;
}

// One row per code, or a lookup would silently pick the first.
constexpr bool CodesDistinct() {
    for (size_t i = 0; i < Commands.size(); ++i)
        for (size_t j = i + 1; j < Commands.size(); ++j)
            if (Commands[i].code == Commands[j].code) return false;
    return true;
}
static_assert(CodesDistinct());

// The record a write carries is the one a settings read returns.
static_assert(CommandByCode(CmdWriteSettings)->requestPayload == CommandByCode(CmdReadSettings)->answerPayload);

}  // namespace proto
