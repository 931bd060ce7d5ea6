// The command language that scripts a simulated counter, one command a line:
//   in N | out N            N passengers entering / leaving
//   door open|closed
//   status HEX              fault bits (power loss 02, no beam link 04, causes 08 10 20)
//   combined on|off         combined counting (the settings' mode bit 0x01)
//   silence [N|off]         answer nothing to the next N requests (no N: until "silence off")
//   short N                 the next answer goes out cut to N bytes
//   long N                  the next answer goes out followed by N more bytes
//   noack                   the next acknowledgement is lost: the report comes again
//   corrupt                 the next answer goes out with a wrong checksum
//   walk in|out N           a fitter's walk: the door opens, N people pass one every 0.2 s
//                           (counted with the counter's error rates), the door closes
//   state                   describe the counter
//   help | quit
// Empty lines and lines starting with '#' are ignored.
//
// On a bus a command goes to every counter, or to the one at an address: "@2 in 3". With
// several buses it goes to every bus, or to one: "bus 3 @2 in 3" (buses counted from 1).
#pragma once

#include <string>
#include <vector>

#include "sim/SimBus.h"
#include "sim/SimCounter.h"
#include "sim/Walk.h"

namespace sim {

enum class ScriptResult { Done, Quit, Error };

// A walk takes time: "walk" runs only where the walker and the time now are given.
struct WalkContext {
    Walker& walker;
    SimBus::Time now;
};

// Runs one line. *reply gets a message for the person at the keyboard: the error for a line
// that is no command, the description for "state" and "help"; empty otherwise.
ScriptResult RunScriptLine(SimCounter& counter, const std::string& line, std::string* reply,
                           const WalkContext* walks = nullptr);

// Runs one line on a bus: on the counter now at the "@ADDRESS" in front, else on each.
ScriptResult RunBusLine(SimBus& bus, const std::string& line, std::string* reply, const WalkContext* walks = nullptr);

// Runs one line on several buses: on bus K for "bus K " in front, else on each in turn. walks,
// when given, holds one walker per bus. With several buses each reply says its bus
// ("bus 2: ..."); with one the line runs as RunBusLine runs it.
ScriptResult RunBusesLine(const std::vector<SimBus*>& buses, const std::string& line, std::string* reply,
                          const std::vector<WalkContext>* walks = nullptr);

// One line describing the counter: framing, address, speed, report state, waiting counts.
std::string DescribeCounter(const SimCounter& counter);

}  // namespace sim
