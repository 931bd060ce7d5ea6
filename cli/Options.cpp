#include "cli/Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "protocol/Records.h"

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
    {Command::Counters, "counters"}, {Command::Write, "write"}, {Command::Watch, "watch"},
};

// A whole decimal number within [min, max], digits only.
std::optional<long> WholeNumber(const std::string& s, long min, long max) {
    if (s.empty() || s.size() > 12 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < min || v > max) return std::nullopt;
    return v;
}

std::string SpeedList() {
    std::string s;
    for (int32_t speed : proto::KnownSpeeds) s += (s.empty() ? "" : ", ") + std::to_string(speed);
    return s;
}

std::vector<uint8_t> ParseAddresses(const std::string& value) {
    std::vector<uint8_t> out;
    size_t from = 0;
    while (from <= value.size()) {
        const size_t to = std::min(value.find(',', from), value.size());
        const auto a = WholeNumber(value.substr(from, to - from), 0, 255);
        if (!a) throw UsageError("--address: '" + value + "' is not an address 0..255 (or a list like 1,2,3,4)");
        if (std::find(out.begin(), out.end(), *a) != out.end())
            throw UsageError("--address: " + std::to_string(*a) + " is listed twice");
        out.push_back(static_cast<uint8_t>(*a));
        from = to + 1;
    }
    return out;
}

}  // namespace

const char* CommandName(Command command) {
    for (const CommandRow& r : kCommands)
        if (r.command == command) return r.name;
    return "";
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    bool ifaceGiven = false, portGiven = false, baudGiven = false, addressGiven = false;
    bool intervalGiven = false;
    std::string baudText;

    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        auto flag = [&]() {
            if (inlineValue) throw UsageError(arg + " takes no value");
        };

        if (arg == "--help" || arg == "-h") {
            flag();
            o.help = true;
        } else if (arg == "--iface") {
            const std::string v = value();
            o.target.iface = proto::InterfaceByKey(v);
            if (!o.target.iface) throw UsageError("--iface: '" + v + "' is not one of usb, rs485-mv, rs485-com");
            ifaceGiven = true;
        } else if (arg == "--port") {
            o.target.port = value();
            if (o.target.port.empty()) throw UsageError("--port: needs a port name, e.g. ttyUSB0, pts/3 or /dev/ttyS0");
            portGiven = true;
        } else if (arg == "--baud") {
            baudText = value();
            baudGiven = true;
        } else if (arg == "--address") {
            o.target.addresses = ParseAddresses(value());
            addressGiven = true;
        } else if (arg == "--json") {
            flag();
            o.json = true;
        } else if (arg == "--trace") {
            o.trace = value();
            if (o.trace.empty()) throw UsageError("--trace: needs a file name, or - for standard error");
        } else if (arg == "--from") {
            o.from = value();
            if (o.from.empty()) throw UsageError("--from: needs a settings file (JSON), or - for standard input");
        } else if (arg == "--keep-address") {
            flag();
            o.keepAddress = true;
        } else if (arg == "--interval") {
            const std::string v = value();
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(v.c_str(), &end);
            if (v.empty() || errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0.1 || seconds > 3600)
                throw UsageError("--interval: '" + v + "' is not a number of seconds from 0.1 to 3600");
            o.interval = seconds;
            intervalGiven = true;
        } else if (arg == "--count") {
            const std::string v = value();
            const auto n = WholeNumber(v, 1, 1000000000);
            if (!n) throw UsageError("--count: '" + v + "' is not a number of polling rounds from 1");
            o.count = *n;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg + " (pp_ctl --help lists them)");
        } else if (o.command == Command::None) {
            for (const CommandRow& r : kCommands)
                if (arg == r.name) o.command = r.command;
            if (o.command == Command::None)
                throw UsageError("unknown command '" + arg + "': one of ports, info, settings, counters, write, watch");
        } else if (o.command == Command::Write) {
            o.assignments.push_back(arg);
        } else {
            throw UsageError(std::string(CommandName(o.command)) + " takes no argument '" + arg + "'");
        }
    }
    if (o.help) return o;
    if (o.command == Command::None) throw UsageError("no command given: one of ports, info, settings, counters, write, watch");

    // Options that belong to one command only.
    const bool write = o.command == Command::Write, watch = o.command == Command::Watch;
    if (!write && !o.from.empty()) throw UsageError("--from belongs to write");
    if (!write && o.keepAddress) throw UsageError("--keep-address belongs to write");
    if (!watch && intervalGiven) throw UsageError("--interval belongs to watch");
    if (!watch && o.count) throw UsageError("--count belongs to watch");
    if (write && o.assignments.empty() && o.from.empty())
        throw UsageError("write needs FIELD=VALUE or --from FILE (pp_ctl write --help lists the fields)");
    if (o.keepAddress && o.from.empty()) throw UsageError("--keep-address goes with --from");

    if (o.command == Command::Ports) {
        if (ifaceGiven || portGiven || baudGiven || addressGiven)
            throw UsageError("ports lists everything; it takes no --iface, --port, --baud or --address");
        return o;
    }

    // The counter: as the window chooses it.
    if (!ifaceGiven) {
        if (!portGiven) throw UsageError("choose the counter: --iface usb|rs485-mv|rs485-com (and --port for rs485-com)");
        o.target.iface = proto::InterfaceByKey("rs485-com");
    }
    const proto::Interface& iface = *o.target.iface;
    if (portGiven && !iface.portChosen)
        throw UsageError("--port: the " + std::string(iface.key) + " interface finds its converter itself; --port is for rs485-com");
    if (!portGiven && iface.portChosen) throw UsageError("--port: rs485-com needs the serial port (pp_ctl ports lists them)");
    if (addressGiven && !iface.addressed) throw UsageError("--address: the usb interface carries no address");
    if (baudGiven) {
        if (!iface.speedChosen) throw UsageError("--baud: the usb interface has no line speed to choose");
        if (iface.portChosen) {
            const auto b = WholeNumber(baudText, 1, kMaxLineSpeed);
            if (!b) throw UsageError("--baud: '" + baudText + "' is not a speed in bit/s (1.." + std::to_string(kMaxLineSpeed) + ")");
            o.target.baud = static_cast<int>(*b);
        } else {
            // The converter is set only to the speeds of the window's list.
            const auto b = WholeNumber(baudText, 1, kMaxLineSpeed);
            if (!b || proto::SpeedIndex(static_cast<int32_t>(*b)) < 0)
                throw UsageError("--baud: '" + baudText + "' is not one of " + SpeedList() + " (the rs485-mv converter's speeds)");
            o.target.baud = static_cast<int>(*b);
        }
    }
    if (!iface.addressed) o.target.addresses = {0};
    if (o.target.addresses.size() > 1 && !watch)
        throw UsageError("--address: several addresses are for watch; " + std::string(CommandName(o.command)) +
                         " talks to one counter");
    return o;
}

}  // namespace cli
