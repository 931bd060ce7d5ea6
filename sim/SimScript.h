// The command language that scripts a simulated counter, one command a line:
//   in N | out N            N passengers entering / leaving
//   door open|closed
//   status HEX              fault bits (power loss 02, no beam link 04, causes 08 10 20)
//   combined on|off         combined counting (the settings' mode bit 0x01)
//   silence [N|off]         answer nothing to the next N requests (no N: until "silence off")
//   short N                 the next answer goes out cut to N bytes
//   corrupt                 the next answer goes out with a wrong checksum
//   state                   describe the counter
//   help | quit
// Empty lines and lines starting with '#' are ignored.
//
// On a bus of several counters a command for one counter starts with its present address and
// a colon: "2: in 3", "200: silence". "state" alone describes every counter; "help" and
// "quit" need no address. On a bus of one the address may be left out, as before.
#pragma once

#include <string>

#include "sim/SimBus.h"
#include "sim/SimCounter.h"

namespace sim {

enum class ScriptResult { Done, Quit, Error };

// Runs one line. *reply gets a message for the person at the keyboard: the error for a line
// that is no command, the description for "state" and "help"; empty otherwise.
ScriptResult RunScriptLine(SimCounter& counter, const std::string& line, std::string* reply);

// Runs one line on a bus: picks the counter named by the address prefix, or the only one.
ScriptResult RunBusLine(SimBus& bus, const std::string& line, std::string* reply);

// One line describing the counter: framing, address, speed, report state, waiting counts.
std::string DescribeCounter(const SimCounter& counter);

}  // namespace sim
