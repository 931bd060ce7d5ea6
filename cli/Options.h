// The command line of pp_ctl: which counter, which command, how to print. Parsing sends
// nothing anywhere; a bad value ends the run with exit code 2 before any port is opened.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/ReadCommands.h"
#include "links/Interfaces.h"
#include "protocol/Records.h"

namespace cli {

enum ExitCode { ExitDone = 0, ExitCounter = 1, ExitUsage = 2, ExitPort = 3 };

// A command line that cannot be run; the message names the option and what it accepts.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Read: one of the reads (info, settings, counters), which Options::read names.
enum class Command { None, Ports, Read, Write, Check, Watch, Scan, Sniff, Accept };

// How to reach the counter(s).
struct Target {
    const links::Interface* iface = nullptr;
    std::string port;          // rs485-com only: as listed, or a full path
    int baud = proto::DefaultSpeed;  // both RS485 interfaces
    std::vector<uint8_t> addresses{proto::DefaultAddress};  // several only for watch
    // A remote port's allowance for the far line in milliseconds (--net-timeout); none: the
    // round trip the link measures when it connects.
    std::optional<long> netTimeoutMs;
};

struct Options {
    Command command = Command::None;
    const ReadCommand* read = nullptr;  // Command::Read: which
    bool help = false;         // --help or `help [COMMAND]`: for the command when one is named
    bool version = false;      // --version
    Target target;
    bool json = false;
    std::string trace;         // file, or "-" for standard error; empty: none
    std::string language;      // --lang CODE; empty: the system's setting
    // write, check
    std::vector<std::string> assignments;  // FIELD=VALUE, in the order given (write)
    std::string from;          // settings file (JSON), "-" for standard input
    bool keepAddress = false;
    bool dryRun = false;       // write: show the change, send no write
    bool force = false;        // write: move the counter onto an address another answers at
    // scan, watch
    bool csv = false;          // a header row, then one row per counter (scan) or report (watch)
    bool scanSettings = false; // scan: read each found counter's settings too
    // watch
    double interval = 2.0;     // seconds between polling rounds, as the window's timer
    std::optional<long> count; // polling rounds before stopping; none: until Ctrl+C
    // scan
    std::vector<uint32_t> scanSpeeds{std::begin(proto::KnownSpeeds), std::end(proto::KnownSpeeds)};
    std::vector<uint8_t> scanAddresses;  // empty: 0..255
    long waitMs = 0;                     // added to the wait for a missing answer
    // accept (and --from, as check)
    struct Acceptance {
        unsigned passes = 20;        // asked each way, 1..1000
        double tolerance = 2.0;      // percent of the passes each way, 0..100
        bool tally = false;          // a ride check: passes tallied by keys
        std::string report;          // the HTML page; empty: none
        std::string reportJson;      // the JSON document
        std::string reportCsv;       // the fleet's CSV file, appended to
        std::string vehicle, fitter;
        std::vector<std::string> doors;  // one per address; empty: 1..n
    } accept;
    // a fleet: the command on every door of a file
    std::string fleet;         // --fleet FILE; empty: one counter, as the options choose it
    long jobs = 32;            // --jobs: lines served at once
    bool yes = false;          // --yes: a fleet's write is meant
};

// Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

// The language --lang names, looked for before the rest is parsed so that even a usage error
// speaks it; "" when none is given or it names no catalogue (ParseOptions then says so).
std::string LanguageOption(const std::vector<std::string>& args);

// The general help, or that of the command the options name.
std::string HelpText(const Options& options);

// The name of the command the options name, as the command line gives it.
std::string CommandName(const Options& options);

}  // namespace cli
