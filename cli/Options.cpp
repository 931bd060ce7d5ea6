#include "cli/Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cli/OpenInterfaceSystem.h"
#include "cli/SettingsFields.h"
#include "protocol/Records.h"
#include "texts/Language.h"
#include "texts/Texts.h"

namespace cli {

namespace {

// Upper bound of a serial port speed we pass on; the kernel refuses higher ones anyway.
constexpr long kMaxLineSpeed = 4000000;

struct CommandRow {
    Command command;
    const char* name;
};
constexpr CommandRow kCommands[] = {
    {Command::Ports, "ports"},       {Command::Info, "info"},   {Command::Settings, "settings"},
    {Command::Counters, "counters"}, {Command::Write, "write"}, {Command::Check, "check"},
    {Command::Watch, "watch"},       {Command::Scan, "scan"},   {Command::Sniff, "sniff"},
};
constexpr const char* kCommandList = "ports, info, settings, counters, write, check, watch, scan, sniff";

// Every option, for a guess at a mistyped one.
constexpr const char* kOptionNames[] = {
    "--help", "--version", "--json", "--trace", "--iface", "--port", "--baud", "--address", "--from", "--keep-address",
    "--dry-run", "--interval", "--count", "--wait-ms", "--settings", "--csv",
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
    return best.empty() ? "" : std::string("; did you mean ") + quote + best + quote + "?";
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const CommandRow& r : kCommands) names.push_back(r.name);
    names.push_back("help");
    return names;
}

// Longest extra wait a scan takes per address; more is no scan any more.
constexpr long kMaxWaitMs = 1000;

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
            throw UsageError("--address: '" + value + "' is not an address 0..255 (or a list like 1,2,3,4 or 1-4,250)");
        for (long a = *first; a <= *last; ++a) {
            if (std::find(out.begin(), out.end(), a) != out.end())
                throw UsageError("--address: " + std::to_string(a) + " is listed twice");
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
            throw UsageError("--baud: '" + value + "' is not " + (knownOnly ? "a list of " + SpeedList() + " (the rs485-mv converter's speeds)"
                                                                             : std::string("a list of speeds in bit/s")));
        if (std::find(out.begin(), out.end(), *b) == out.end()) out.push_back(static_cast<uint32_t>(*b));
        from = to + 1;
    }
    return out;
}

// What the command line named, beside the values themselves: some options mean something else
// by their mere presence (--port alone means rs485-com), and --baud is read only once the
// interface is known.
struct Given {
    bool iface = false, port = false, baud = false, address = false;
    bool interval = false, wait = false;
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
        if (next_ >= args_.size()) throw UsageError(name_ + " needs a value");
        return args_[next_++];
    }
    void flag() const {
        if (inlineValue_) throw UsageError(name_ + " takes no value");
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
        if (o->trace.empty()) throw UsageError("--trace: needs a file name, or - for standard error");
    } else if (arg == "--lang") {
        o->language = a.value();
        if (!texts::IsLanguage(o->language))
            throw UsageError(texts::Text(texts::Msg::CtlNoLanguage, {o->language, texts::LanguageChoices()}));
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
        o->target.iface = proto::InterfaceByKey(v);
        if (!o->target.iface) throw UsageError("--iface: '" + v + "' is not one of usb, rs485-mv, rs485-com");
        g->iface = true;
    } else if (arg == "--port") {
        o->target.port = a.value();
        if (o->target.port.empty()) throw UsageError(std::string("--port: needs a port name, e.g. ") + sys::PortExamples().any);
        g->port = true;
    } else if (arg == "--baud") {
        g->baudText = a.value();
        g->baud = true;
    } else if (arg == "--address") {
        o->target.addresses = ParseAddresses(a.value());
        g->address = true;
    } else {
        return false;
    }
    return true;
}

// --from, --keep-address (write, check), --dry-run (write), --interval, --count (watch),
// --wait-ms, --settings (scan), --csv (scan, watch). false when the argument is none of them.
bool TakeCommandOption(Arguments& a, Options* o, Given* g) {
    const std::string& arg = a.name();
    if (arg == "--from") {
        o->from = a.value();
        if (o->from.empty()) throw UsageError("--from: needs a settings file (JSON), or - for standard input");
    } else if (arg == "--keep-address") {
        a.flag();
        o->keepAddress = true;
    } else if (arg == "--dry-run") {
        a.flag();
        o->dryRun = true;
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
            throw UsageError("--interval: '" + v + "' is not a number of seconds from 0.1 to 3600");
        o->interval = seconds;
        g->interval = true;
    } else if (arg == "--count") {
        const std::string v = a.value();
        const auto n = WholeNumber(v, 1, 1000000000);
        if (!n) throw UsageError("--count: '" + v + "' is not a number of polling rounds from 1");
        o->count = *n;
    } else if (arg == "--wait-ms") {
        const std::string v = a.value();
        const auto n = WholeNumber(v, 0, kMaxWaitMs);
        if (!n) throw UsageError("--wait-ms: '" + v + "' is not a number of milliseconds from 0 to " + std::to_string(kMaxWaitMs));
        o->waitMs = *n;
        g->wait = true;
    } else {
        return false;
    }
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
        if (o->command == Command::None)
            throw UsageError("unknown command '" + arg + "': one of " + kCommandList + Guess(arg, CommandNames(), "'"));
    } else if (g->helpWord) {
        throw UsageError("help takes one command, not '" + arg + "'");
    } else if (o->command == Command::Write) {
        o->assignments.push_back(arg);
    } else {
        throw UsageError(std::string(CommandName(o->command)) + " takes no argument '" + arg + "'");
    }
}

// Every argument into *o, each checked alone.
void ReadArguments(const std::vector<std::string>& args, Options* o, Given* g) {
    Arguments a(args);
    while (a.next()) {
        if (TakeGeneralOption(a, o) || TakeCounterOption(a, o, g) || TakeCommandOption(a, o, g)) continue;
        const std::string& arg = a.name();
        if (arg.size() > 1 && arg[0] == '-')
            throw UsageError("unknown option " + arg + Guess(arg, kOptionNames, "") + " (pp_ctl --help lists them)");
        TakeWord(arg, o, g);
    }
}

// Options that belong to one command only.
void CheckCommandOptions(const Options& o, const Given& g) {
    const bool write = o.command == Command::Write, watch = o.command == Command::Watch;
    const bool scan = o.command == Command::Scan, check = o.command == Command::Check;
    if (!write && !check && !o.from.empty()) throw UsageError("--from belongs to write and check");
    if (!write && !check && o.keepAddress) throw UsageError("--keep-address belongs to write and check");
    if (!write && o.dryRun) throw UsageError("--dry-run belongs to write");
    if (!watch && g.interval) throw UsageError("--interval belongs to watch");
    if (!watch && o.count) throw UsageError("--count belongs to watch");
    if (!scan && g.wait) throw UsageError("--wait-ms belongs to scan");
    if (!scan && o.scanSettings) throw UsageError("--settings belongs to scan");
    if (!scan && !watch && o.csv) throw UsageError("--csv belongs to scan and watch");
    if (o.csv && o.json) throw UsageError("--csv and --json: choose one");
    if (write && o.assignments.empty() && o.from.empty())
        throw UsageError("write needs FIELD=VALUE or --from FILE (pp_ctl write --help lists the fields)");
    if (check && o.from.empty()) throw UsageError("check needs --from FILE, the approved settings");
    if (o.keepAddress && o.from.empty()) throw UsageError("--keep-address goes with --from");
}

// The counter: as the window chooses it; --port alone means rs485-com.
void ChooseInterface(Options* o, const Given& g) {
    if (!g.iface) {
        if (!g.port) throw UsageError("choose the counter: --iface usb|rs485-mv|rs485-com (and --port for rs485-com)");
        o->target.iface = proto::InterfaceByKey("rs485-com");
    }
    const proto::Interface& iface = *o->target.iface;
    if (g.port && !iface.portChosen)
        throw UsageError("--port: the " + std::string(iface.key) + " interface finds its converter itself; --port is for rs485-com");
    if (!g.port && iface.portChosen) throw UsageError("--port: rs485-com needs the serial port (pp_ctl ports lists them)");
}

// What the bus commands and addresses ask of the interface.
void CheckBusUse(const Options& o, const Given& g) {
    const proto::Interface& iface = *o.target.iface;
    const bool scan = o.command == Command::Scan, sniff = o.command == Command::Sniff;
    if ((scan || sniff) && !iface.addressed)
        throw UsageError(std::string(CommandName(o.command)) + ": the usb interface reaches one counter with no bus; " +
                         CommandName(o.command) + " is for rs485-mv and rs485-com");
    if (g.address && !iface.addressed) throw UsageError("--address: the usb interface carries no address");
    if (sniff && g.address) throw UsageError("--address: sniff listens to every counter on the bus");
}

// Speeds and addresses for a scan to try, not one counter's.
void SetScanRange(Options* o, const Given& g) {
    const proto::Interface& iface = *o->target.iface;
    if (g.baud) o->scanSpeeds = ParseSpeeds(g.baudText, !iface.portChosen);
    if (g.address) o->scanAddresses = o->target.addresses;
    o->target.baud = static_cast<int>(o->scanSpeeds.front());
    o->target.addresses = {proto::DefaultAddress};
}

// --baud for one counter: any speed the port takes, the converter's list on rs485-mv.
void SetCounterSpeed(Options* o, const Given& g) {
    if (!g.baud) return;
    const proto::Interface& iface = *o->target.iface;
    const std::string& baudText = g.baudText;
    if (!iface.speedChosen) throw UsageError("--baud: the usb interface has no line speed to choose");
    if (iface.portChosen) {
        const auto b = WholeNumber(baudText, 1, kMaxLineSpeed);
        if (!b) throw UsageError("--baud: '" + baudText + "' is not a speed in bit/s (1.." + std::to_string(kMaxLineSpeed) + ")");
        o->target.baud = static_cast<int>(*b);
    } else {
        // The converter is set only to the speeds of the window's list.
        const auto b = WholeNumber(baudText, 1, kMaxLineSpeed);
        if (!b || proto::SpeedIndex(static_cast<int32_t>(*b)) < 0)
            throw UsageError("--baud: '" + baudText + "' is not one of " + SpeedList() + " (the rs485-mv converter's speeds)");
        o->target.baud = static_cast<int>(*b);
    }
}

// One address for a one-counter command, none on usb; several only for watch and check.
void SetCounterAddresses(Options* o) {
    if (!o->target.iface->addressed) o->target.addresses = {0};
    if (o->target.addresses.size() > 1 && o->command != Command::Watch && o->command != Command::Check)
        throw UsageError("--address: several addresses are for watch and check; " + std::string(CommandName(o->command)) +
                         " talks to one counter");
}

}  // namespace

const char* CommandName(Command command) {
    for (const CommandRow& r : kCommands)
        if (r.command == command) return r.name;
    return "";
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    Given given;
    ReadArguments(args, &o, &given);
    if (o.help || o.version) return o;
    if (o.command == Command::None) throw UsageError(std::string("no command given: one of ") + kCommandList);
    CheckCommandOptions(o, given);

    if (o.command == Command::Ports) {
        if (given.iface || given.port || given.baud || given.address)
            throw UsageError("ports lists everything; it takes no --iface, --port, --baud or --address");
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
