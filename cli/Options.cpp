#include "cli/Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cli/OpenInterfaceSystem.h"
#include "cli/SettingsFields.h"
#include "links/RemoteAddress.h"
#include "protocol/Acceptance.h"
#include "protocol/Records.h"
#include "texts/Language.h"
#include "texts/Texts.h"

namespace cli {

namespace {

using texts::Msg;
using texts::Text;

// Upper bound of a serial port speed we pass on; the kernel refuses higher ones anyway.
constexpr long kMaxLineSpeed = 4000000;

struct CommandRow {
    Command command;
    const char* name;
};
// The commands besides the reads (ReadCommands.h), which every list puts right after ports.
constexpr CommandRow kCommands[] = {
    {Command::Ports, "ports"}, {Command::Write, "write"}, {Command::Check, "check"},
    {Command::Watch, "watch"}, {Command::Scan, "scan"},   {Command::Sniff, "sniff"},
    {Command::Accept, "accept"},
};

// Every command's name in the order the help lists them.
std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const CommandRow& r : kCommands) {
        names.push_back(r.name);
        if (r.command == Command::Ports)
            for (const ReadCommand& read : ReadCommands()) names.emplace_back(read.name());
    }
    return names;
}

// "ports, info, settings, counters, write, check, watch, scan, sniff"
std::string CommandList() {
    std::string list;
    for (const std::string& name : CommandNames()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Every option, for a guess at a mistyped one.
constexpr const char* kOptionNames[] = {
    "--help", "--version", "--json", "--trace", "--iface", "--port", "--baud", "--address", "--from", "--keep-address",
    "--dry-run", "--force", "--interval", "--count", "--wait-ms", "--settings", "--csv", "--net-timeout", "--fleet", "--jobs",
    "--yes", "--passes", "--tolerance", "--tally", "--report", "--report-json", "--report-csv", "--vehicle", "--door",
    "--fitter",
};

// Edits (insertions, deletions, substitutions, swaps of neighbours) between two words.
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "; did you mean 'write'?" for the one close known word, else nothing.
template <class Words>
std::string Guess(const std::string& typed, const Words& words, const char* quote) {
    std::string best;
    size_t bestDistance = 3;  // more edits than two make a different word
    for (const auto& w : words) {
        const std::string word = w;
        const size_t d = Distance(typed, word);
        if (d < bestDistance && d < word.size() / 2 + 1) {
            best = word;
            bestDistance = d;
        }
    }
    return best.empty() ? "" : Text(Msg::UsageGuess, {std::string(quote) + best + quote});
}

// The words that may stand where a command does.
std::vector<std::string> CommandWords() {
    std::vector<std::string> words = CommandNames();
    words.push_back("help");
    return words;
}

// Most lines a fleet serves at once: each is a thread and a port or socket held open.
constexpr long kMaxJobs = 256;

// Longest extra wait a scan takes per address; more is no scan any more.
constexpr long kMaxWaitMs = 1000;
// Longest allowance for a far line: a minute each way is no line to exchange frames on.
constexpr long kMaxNetTimeoutMs = 60000;

// A whole decimal number within [min, max], digits only.
std::optional<long> WholeNumber(const std::string& s, long min, long max) {
    if (s.empty() || s.size() > 12 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < min || v > max) return std::nullopt;
    return v;
}

// "1,2,3,4" or with ranges "1-4,250".
std::vector<uint8_t> ParseAddresses(const std::string& value) {
    std::vector<uint8_t> out;
    size_t from = 0;
    while (from <= value.size()) {
        const size_t to = std::min(value.find(',', from), value.size());
        const std::string item = value.substr(from, to - from);
        const size_t dash = item.find('-');
        const auto first = WholeNumber(item.substr(0, dash), 0, 255);
        const auto last = dash == std::string::npos ? first : WholeNumber(item.substr(dash + 1), 0, 255);
        if (!first || !last || *last < *first)
            throw UsageError(Text(Msg::UsageAddressList, {value}));
        for (long a = *first; a <= *last; ++a) {
            if (std::find(out.begin(), out.end(), a) != out.end())
                throw UsageError(Text(Msg::UsageAddressTwice, {std::to_string(a)}));
            out.push_back(static_cast<uint8_t>(a));
        }
        from = to + 1;
    }
    return out;
}

// "19200" or "19200,115200"; converters take only the known speeds.
std::vector<uint32_t> ParseSpeeds(const std::string& value, bool knownOnly) {
    std::vector<uint32_t> out;
    size_t from = 0;
    while (from <= value.size()) {
        const size_t to = std::min(value.find(',', from), value.size());
        const auto b = WholeNumber(value.substr(from, to - from), 1, kMaxLineSpeed);
        if (!b || (knownOnly && proto::SpeedIndex(static_cast<int32_t>(*b)) < 0))
            throw UsageError(knownOnly ? Text(Msg::UsageBaudListConverter, {value, SpeedList()}) : Text(Msg::UsageBaudListAny, {value}));
        if (std::find(out.begin(), out.end(), *b) == out.end()) out.push_back(static_cast<uint32_t>(*b));
        from = to + 1;
    }
    return out;
}

// What the command line named, beside the values themselves: some options mean something else
// by their mere presence (--port alone means rs485-com), and --baud is read only once the
// interface is known.
struct Given {
    bool iface = false, port = false, baud = false, address = false, netTimeout = false;
    bool interval = false, wait = false, jobs = false;
    std::string acceptOption;  // the first option of accept alone that was given
    bool helpWord = false;  // `help` came as the command word
    std::string baudText;
};

// Walks the arguments one by one; an option's value is what follows its '=' or the next
// argument.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next argument; false after the last. name() is then the argument without
    // an inline '=VALUE'.
    bool next() {
        if (next_ >= args_.size()) return false;
        name_ = args_[next_++];
        inlineValue_.reset();
        if (name_.rfind("--", 0) == 0) {
            const size_t eq = name_.find('=');
            if (eq != std::string::npos) {
                inlineValue_ = name_.substr(eq + 1);
                name_.resize(eq);
            }
        }
        return true;
    }
    const std::string& name() const { return name_; }
    std::string value() {
        if (inlineValue_) return *inlineValue_;
        if (next_ >= args_.size()) throw UsageError(Text(Msg::UsageNeedsValue, {name_}));
        return args_[next_++];
    }
    void flag() const {
        if (inlineValue_) throw UsageError(Text(Msg::UsageTakesNoValue, {name_}));
    }

private:
    const std::vector<std::string>& args_;
    size_t next_ = 0;
    std::string name_;
    std::optional<std::string> inlineValue_;
};

// --help, --json, --trace: how to run and print. false when the argument is none of them.
bool TakeGeneralOption(Arguments& a, Options* o) {
    const std::string& arg = a.name();
    if (arg == "--help" || arg == "-h") {
        a.flag();
        o->help = true;
    } else if (arg == "--version") {
        a.flag();
        o->version = true;
    } else if (arg == "--json") {
        a.flag();
        o->json = true;
    } else if (arg == "--trace") {
        o->trace = a.value();
        if (o->trace.empty()) throw UsageError(Text(Msg::UsageTraceEmpty));
    } else if (arg == "--lang") {
        o->language = a.value();
        if (!texts::IsLanguage(o->language))
            throw UsageError(Text(Msg::CtlNoLanguage, {o->language, texts::LanguageChoices()}));
    } else {
        return false;
    }
    return true;
}

// --iface, --port, --baud, --address: which counter. false when the argument is none of them.
bool TakeCounterOption(Arguments& a, Options* o, Given* g) {
    const std::string& arg = a.name();
    if (arg == "--iface") {
        const std::string v = a.value();
        o->target.iface = links::InterfaceByKey(v);
        if (!o->target.iface) throw UsageError(Text(Msg::UsageIface, {v}));
        g->iface = true;
    } else if (arg == "--port") {
        o->target.port = a.value();
        if (o->target.port.empty()) throw UsageError(Text(Msg::UsagePortEmpty, {sys::PortExamples().any}));
        g->port = true;
    } else if (arg == "--baud") {
        g->baudText = a.value();
        g->baud = true;
    } else if (arg == "--address") {
        o->target.addresses = ParseAddresses(a.value());
        g->address = true;
    } else if (arg == "--net-timeout") {
        const std::string v = a.value();
        const auto n = WholeNumber(v, 0, kMaxNetTimeoutMs);
        if (!n) throw UsageError(Text(Msg::UsageNetTimeout, {v, std::to_string(kMaxNetTimeoutMs)}));
        o->target.netTimeoutMs = *n;
        g->netTimeout = true;
    } else {
        return false;
    }
    return true;
}

// --from, --keep-address (write, check), --dry-run, --force (write), --interval, --count (watch),
// --wait-ms, --settings (scan), --csv (scan, watch). false when the argument is none of them.
bool TakeCommandOption(Arguments& a, Options* o, Given* g) {
    const std::string& arg = a.name();
    if (arg == "--from") {
        o->from = a.value();
        if (o->from.empty()) throw UsageError(Text(Msg::UsageFromEmpty));
    } else if (arg == "--keep-address") {
        a.flag();
        o->keepAddress = true;
    } else if (arg == "--dry-run") {
        a.flag();
        o->dryRun = true;
    } else if (arg == "--force") {
        a.flag();
        o->force = true;
    } else if (arg == "--csv") {
        a.flag();
        o->csv = true;
    } else if (arg == "--settings") {
        a.flag();
        o->scanSettings = true;
    } else if (arg == "--interval") {
        const std::string v = a.value();
        char* end = nullptr;
        errno = 0;
        const double seconds = std::strtod(v.c_str(), &end);
        if (v.empty() || errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0.1 || seconds > 3600)
            throw UsageError(Text(Msg::UsageInterval, {v}));
        o->interval = seconds;
        g->interval = true;
    } else if (arg == "--count") {
        const std::string v = a.value();
        const auto n = WholeNumber(v, 1, 1000000000);
        if (!n) throw UsageError(Text(Msg::UsageCount, {v}));
        o->count = *n;
    } else if (arg == "--fleet") {
        o->fleet = a.value();
        if (o->fleet.empty()) throw UsageError(Text(Msg::UsageFleetEmpty));
    } else if (arg == "--jobs") {
        const std::string v = a.value();
        const auto n = WholeNumber(v, 1, kMaxJobs);
        if (!n) throw UsageError(Text(Msg::UsageJobs, {v, std::to_string(kMaxJobs)}));
        o->jobs = *n;
        g->jobs = true;
    } else if (arg == "--yes") {
        a.flag();
        o->yes = true;
    } else if (arg == "--wait-ms") {
        const std::string v = a.value();
        const auto n = WholeNumber(v, 0, kMaxWaitMs);
        if (!n) throw UsageError(Text(Msg::UsageWaitMs, {v, std::to_string(kMaxWaitMs)}));
        o->waitMs = *n;
        g->wait = true;
    } else {
        return false;
    }
    return true;
}

// "front,middle,rear": door names, one per address.
std::vector<std::string> DoorNames(const std::string& value) {
    std::vector<std::string> names;
    size_t from = 0;
    while (from <= value.size()) {
        const size_t to = std::min(value.find(',', from), value.size());
        names.push_back(value.substr(from, to - from));
        if (names.back().empty()) throw UsageError(Text(Msg::UsageDoorNames, {value}));
        from = to + 1;
    }
    return names;
}

// accept's own options. false when the argument is none of them.
bool TakeAcceptOption(Arguments& a, Options* o, Given* g) {
    const std::string& arg = a.name();
    Options::Acceptance& acc = o->accept;
    auto text = [&](std::string* into) {
        *into = a.value();
        if (into->empty()) throw UsageError(Text(Msg::UsageNeedsValue, {arg}));
    };
    if (arg == "--passes") {
        const std::string v = a.value();
        // Any whole number is read, so one out of range is told as such.
        const auto n = WholeNumber(v, 0, 999999999);
        if (!n || proto::ValidateAcceptance(*n, proto::kDefaultTolerancePercent) != proto::AcceptanceInputError::None)
            throw UsageError(Text(Msg::UsagePasses, {v, std::to_string(proto::kMinAcceptancePasses), std::to_string(proto::kMaxAcceptancePasses)}));
        acc.passes = static_cast<unsigned>(*n);
    } else if (arg == "--tolerance") {
        const std::string v = a.value();
        char* end = nullptr;
        errno = 0;
        const double t = std::strtod(v.c_str(), &end);
        if (v.empty() || errno != 0 || *end != '\0' ||
            proto::ValidateAcceptance(proto::kMinAcceptancePasses, t) != proto::AcceptanceInputError::None)
            throw UsageError(Text(Msg::UsageTolerance, {v}));
        acc.tolerance = t;
    } else if (arg == "--tally") {
        a.flag();
        acc.tally = true;
    } else if (arg == "--report") {
        text(&acc.report);
    } else if (arg == "--report-json") {
        text(&acc.reportJson);
    } else if (arg == "--report-csv") {
        text(&acc.reportCsv);
    } else if (arg == "--vehicle") {
        text(&acc.vehicle);
    } else if (arg == "--fitter") {
        text(&acc.fitter);
    } else if (arg == "--door") {
        acc.doors = DoorNames(a.value());
    } else {
        return false;
    }
    if (g->acceptOption.empty()) g->acceptOption = arg;
    return true;
}

// A word that is no option: the command (or `help` and a command), then a write's
// FIELD=VALUE.
void TakeWord(const std::string& arg, Options* o, Given* g) {
    if (o->command == Command::None) {
        if (arg == "help" && !g->helpWord) {
            g->helpWord = true;
            o->help = true;
            return;
        }
        for (const CommandRow& r : kCommands)
            if (arg == r.name) o->command = r.command;
        if (const ReadCommand* read = ReadCommandNamed(arg)) {
            o->command = Command::Read;
            o->read = read;
        }
        if (o->command == Command::None)
            throw UsageError(Text(Msg::UsageUnknownCommand, {arg, CommandList(), Guess(arg, CommandWords(), "'")}));
    } else if (g->helpWord) {
        throw UsageError(Text(Msg::UsageHelpOneCommand, {arg}));
    } else if (o->command == Command::Write) {
        o->assignments.push_back(arg);
    } else {
        throw UsageError(Text(Msg::UsageNoArgument, {CommandName(*o), arg}));
    }
}

// Every argument into *o, each checked alone.
void ReadArguments(const std::vector<std::string>& args, Options* o, Given* g) {
    Arguments a(args);
    while (a.next()) {
        if (TakeGeneralOption(a, o) || TakeCounterOption(a, o, g) || TakeCommandOption(a, o, g) || TakeAcceptOption(a, o, g))
            continue;
        const std::string& arg = a.name();
        if (arg.size() > 1 && arg[0] == '-')
            throw UsageError(Text(Msg::UsageUnknownOption, {arg, Guess(arg, kOptionNames, "")}));
        TakeWord(arg, o, g);
    }
}

// Options that belong to one command only.
void CheckCommandOptions(const Options& o, const Given& g) {
    const bool write = o.command == Command::Write, watch = o.command == Command::Watch;
    const bool scan = o.command == Command::Scan, check = o.command == Command::Check;
    const bool accept = o.command == Command::Accept;
    const auto belongs = [](const char* option, const char* command) { return UsageError(Text(Msg::UsageBelongsTo, {option, command})); };
    const auto belongsTwo = [](const char* option, const char* one, const char* other) {
        return UsageError(Text(Msg::UsageBelongsToTwo, {option, one, other}));
    };
    if (!write && !check && !accept && !o.from.empty()) throw UsageError(Text(Msg::UsageFromBelongs));
    if (!accept && !g.acceptOption.empty()) throw belongs(g.acceptOption.c_str(), "accept");
    if (!write && !check && !accept && o.keepAddress) throw belongsTwo("--keep-address", "write", "check");
    if (!write && o.dryRun) throw belongs("--dry-run", "write");
    if (!write && o.force) throw belongs("--force", "write");
    if (!watch && g.interval) throw belongs("--interval", "watch");
    if (!watch && o.count) throw belongs("--count", "watch");
    if (!scan && g.wait) throw belongs("--wait-ms", "scan");
    if (!scan && o.scanSettings) throw belongs("--settings", "scan");
    // On a fleet, --csv is the fleet's table, whatever the command.
    if (!scan && !watch && o.csv && o.fleet.empty()) throw belongsTwo("--csv", "scan", "watch");
    if (o.csv && o.json) throw UsageError(Text(Msg::UsageCsvOrJson));
    if (write && o.assignments.empty() && o.from.empty()) throw UsageError(Text(Msg::UsageWriteNeeds));
    if (check && o.from.empty()) throw UsageError(Text(Msg::UsageCheckNeeds));
    if (o.keepAddress && o.from.empty()) throw UsageError(Text(Msg::UsageKeepAddressFrom));
}

// A fleet: the file chooses every door's counter, and a write must be meant.
void CheckFleet(const Options& o, const Given& g) {
    if (o.fleet.empty()) {
        if (g.jobs) throw UsageError(Text(Msg::UsageBelongsTo, {"--jobs", "--fleet"}));
        if (o.yes) throw UsageError(Text(Msg::UsageBelongsTo, {"--yes", "--fleet"}));
        return;
    }
    const bool runs = o.command == Command::Read || o.command == Command::Check || o.command == Command::Scan ||
                      o.command == Command::Write;
    if (!runs) throw UsageError(Text(Msg::UsageFleetCommand, {CommandName(o)}));
    const char* chosen = g.iface ? "--iface" : g.port ? "--port" : g.baud ? "--baud" : g.address ? "--address" : nullptr;
    if (chosen) throw UsageError(Text(Msg::UsageFleetChooses, {chosen}));
    // Every door's frames in one trace would read as one bus.
    if (!o.trace.empty()) throw UsageError(Text(Msg::UsageFleetTrace));
    if (o.yes && o.command != Command::Write) throw UsageError(Text(Msg::UsageBelongsTo, {"--yes", "write"}));
    if (o.command == Command::Write && !o.yes && !o.dryRun) throw UsageError(Text(Msg::UsageFleetWriteNeedsYes));
}

// The counter: as the window chooses it; --port alone means rs485-com.
void ChooseInterface(Options* o, const Given& g) {
    if (!g.iface) {
        if (!g.port) throw UsageError(Text(Msg::UsageChooseCounter));
        o->target.iface = links::InterfaceByKey("rs485-com");
    }
    const links::Interface& iface = *o->target.iface;
    if (g.port && !iface.portChosen)
        throw UsageError(Text(Msg::UsagePortNotForIface, {iface.key}));
    if (!g.port && iface.portChosen) throw UsageError(Text(Msg::UsagePortNeeded));
    if (g.netTimeout && !links::IsRemotePortName(o->target.port)) throw UsageError(Text(Msg::UsageNetTimeoutRemote));
}

// What the bus commands and addresses ask of the interface.
void CheckBusUse(const Options& o, const Given& g) {
    const links::Interface& iface = *o.target.iface;
    const bool scan = o.command == Command::Scan, sniff = o.command == Command::Sniff;
    if ((scan || sniff) && !iface.addressed)
        throw UsageError(Text(Msg::UsageNoBus, {CommandName(o)}));
    if (g.address && !iface.addressed) throw UsageError(Text(Msg::UsageAddressOnUsb));
    if (sniff && g.address) throw UsageError(Text(Msg::UsageSniffAddress));
}

// Speeds and addresses for a scan to try, not one counter's.
void SetScanRange(Options* o, const Given& g) {
    const links::Interface& iface = *o->target.iface;
    if (g.baud) o->scanSpeeds = ParseSpeeds(g.baudText, !iface.portChosen);
    if (g.address) o->scanAddresses = o->target.addresses;
    o->target.baud = static_cast<int>(o->scanSpeeds.front());
    o->target.addresses = {proto::DefaultAddress};
}

// --baud for one counter: any speed the port takes, the converter's list on rs485-mv.
void SetCounterSpeed(Options* o, const Given& g) {
    if (!g.baud) return;
    const links::Interface& iface = *o->target.iface;
    const std::string& baudText = g.baudText;
    if (!iface.speedChosen) throw UsageError(Text(Msg::UsageBaudOnUsb));
    if (iface.portChosen) {
        const auto b = WholeNumber(baudText, 1, kMaxLineSpeed);
        if (!b) throw UsageError(Text(Msg::UsageBaudSpeed, {baudText, std::to_string(kMaxLineSpeed)}));
        o->target.baud = static_cast<int>(*b);
    } else {
        // The converter is set only to the speeds of the window's list.
        const auto b = WholeNumber(baudText, 1, kMaxLineSpeed);
        if (!b || proto::SpeedIndex(static_cast<int32_t>(*b)) < 0)
            throw UsageError(Text(Msg::UsageBaudConverter, {baudText, SpeedList()}));
        o->target.baud = static_cast<int>(*b);
    }
}

// One address for a one-counter command, none on usb; several only for watch and check.
void SetCounterAddresses(Options* o) {
    if (!o->target.iface->addressed) o->target.addresses = {0};
    if (o->target.addresses.size() > 1 && o->command != Command::Watch && o->command != Command::Check &&
        o->command != Command::Accept)
        throw UsageError(Text(Msg::UsageSeveralAddresses, {CommandName(*o)}));
    // One door per address.
    const std::vector<std::string>& doors = o->accept.doors;
    if (!doors.empty() && doors.size() != o->target.addresses.size())
        throw UsageError(Text(Msg::UsageDoorCount, {std::to_string(doors.size()), std::to_string(o->target.addresses.size())}));
}

}  // namespace

std::string CommandName(const Options& options) {
    if (options.command == Command::Read) return options.read ? std::string(options.read->name()) : "";
    for (const CommandRow& r : kCommands)
        if (r.command == options.command) return r.name;
    return "";
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    Given given;
    ReadArguments(args, &o, &given);
    if (o.help || o.version) return o;
    if (o.command == Command::None) throw UsageError(Text(Msg::UsageNoCommand, {CommandList()}));
    CheckCommandOptions(o, given);
    CheckFleet(o, given);
    if (!o.fleet.empty()) return o;  // each door's counter comes from the file

    if (o.command == Command::Ports) {
        if (given.iface || given.port || given.baud || given.address)
            throw UsageError(Text(Msg::UsagePortsTakesNone));
        return o;
    }
    ChooseInterface(&o, given);
    CheckBusUse(o, given);
    if (o.command == Command::Scan) {
        SetScanRange(&o, given);
        return o;
    }
    SetCounterSpeed(&o, given);
    SetCounterAddresses(&o);
    return o;
}

std::string LanguageOption(const std::vector<std::string>& args) {
    std::string found;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lang" && i + 1 < args.size()) found = args[++i];
        else if (args[i].rfind("--lang=", 0) == 0) found = args[i].substr(7);
    }
    return texts::IsLanguage(found) ? found : "";
}

}  // namespace cli
