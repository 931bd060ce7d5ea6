#include "SimScript.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

constexpr unsigned long kMaxPassengers = 1000000;

bool ParseUnsigned(const std::string& s, int base, unsigned long max, unsigned long* out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

const char* kHelp =
    "commands: in N | out N | door open|closed | status HEX | combined on|off | "
    "silence [N|off] | short N | corrupt | state | help | quit";

}  // namespace

std::string DescribeCounter(const SimCounter& c) {
    const auto& r = c.lastReport();
    std::ostringstream s;
    s << (c.framing() == proto::Framing::Direct ? "direct" : "addressed") << " address " << unsigned(c.address())
      << " speed " << c.speed() << " mode 0x" << std::hex << unsigned(c.settings().Mode) << " status 0x"
      << unsigned(c.status()) << std::dec << " | report seq " << unsigned(r.Sequence) << " in " << r.CountIn
      << " out " << r.CountOut << (c.awaitingAck() ? " awaiting ack" : " acknowledged") << " | waiting in "
      << c.pendingIn() << " out " << c.pendingOut() << " | acks " << c.acksReceived() << " unacknowledged "
      << c.unacknowledgedReports();
    if (c.silentFor() == SimCounter::kForever)
        s << " | silent";
    else if (c.silentFor() > 0)
        s << " | silent for " << c.silentFor();
    return s.str();
}

ScriptResult RunScriptLine(SimCounter& counter, const std::string& line, std::string* reply) {
    std::string dummy;
    if (!reply) reply = &dummy;
    reply->clear();
    std::istringstream in(line);
    std::string cmd, arg, extra;
    in >> cmd >> arg >> extra;
    if (cmd.empty() || cmd[0] == '#') return ScriptResult::Done;

    auto error = [&](const std::string& why) {
        *reply = why + ": " + line;
        return ScriptResult::Error;
    };
    if (!extra.empty()) return error("too many words");

    unsigned long n = 0;
    if (cmd == "in" || cmd == "out") {
        if (!ParseUnsigned(arg, 10, kMaxPassengers, &n)) return error("expected a count");
        if (cmd == "in")
            counter.addPassengers(static_cast<unsigned>(n), 0);
        else
            counter.addPassengers(0, static_cast<unsigned>(n));
    } else if (cmd == "door") {
        if (arg != "open" && arg != "closed") return error("expected open or closed");
        counter.setDoorOpen(arg == "open");
    } else if (cmd == "status") {
        if (!ParseUnsigned(arg, 16, 0xFF, &n)) return error("expected a hexadecimal byte");
        counter.setFaultBits(static_cast<uint8_t>(n));
    } else if (cmd == "combined") {
        if (arg != "on" && arg != "off") return error("expected on or off");
        counter.setCombined(arg == "on");
    } else if (cmd == "silence") {
        if (arg.empty())
            counter.silence(SimCounter::kForever);
        else if (arg == "off")
            counter.clearSilence();
        else if (ParseUnsigned(arg, 10, SimCounter::kForever - 1, &n))
            counter.silence(static_cast<unsigned>(n));
        else
            return error("expected a count or off");
    } else if (cmd == "short") {
        if (!ParseUnsigned(arg, 10, 64, &n)) return error("expected a byte count");
        counter.shortNextAnswer(n);
    } else if (cmd == "corrupt" && arg.empty()) {
        counter.corruptNextAnswer();
    } else if (cmd == "state" && arg.empty()) {
        *reply = DescribeCounter(counter);
    } else if (cmd == "help" && arg.empty()) {
        *reply = kHelp;
    } else if ((cmd == "quit" || cmd == "exit") && arg.empty()) {
        return ScriptResult::Quit;
    } else {
        return error("unknown command");
    }
    return ScriptResult::Done;
}

ScriptResult RunBusLine(SimBus& bus, const std::string& line, std::string* reply) {
    std::string dummy;
    if (!reply) reply = &dummy;
    reply->clear();
    // "ADDRESS:" in front names the counter.
    size_t i = line.find_first_not_of(" \t");
    size_t digits = i == std::string::npos ? i : line.find_first_not_of("0123456789", i);
    if (i != std::string::npos && digits != std::string::npos && digits > i) {
        const size_t colon = line.find_first_not_of(" \t", digits);
        if (colon != std::string::npos && line[colon] == ':') {
            unsigned long address = 0;
            if (!ParseUnsigned(line.substr(i, digits - i), 10, 255, &address)) {
                *reply = "expected an address 0..255: " + line;
                return ScriptResult::Error;
            }
            SimCounter* c = bus.find(static_cast<uint8_t>(address));
            if (!c) {
                *reply = "no counter at address " + std::to_string(address) + ": " + line;
                return ScriptResult::Error;
            }
            const std::string rest = line.substr(colon + 1);
            std::istringstream words(rest);
            std::string cmd;
            words >> cmd;
            if (cmd == "quit" || cmd == "exit" || cmd == "help" || cmd.empty() || cmd[0] == '#') {
                *reply = "no address needed: " + line;
                return ScriptResult::Error;
            }
            return RunScriptLine(*c, rest, reply);
        }
    }
    if (bus.size() == 1) return RunScriptLine(bus.counter(0), line, reply);

    std::istringstream words(line);
    std::string cmd, arg;
    words >> cmd >> arg;
    if (cmd.empty() || cmd[0] == '#' || ((cmd == "quit" || cmd == "exit") && arg.empty()))
        return cmd.empty() || cmd[0] == '#' ? ScriptResult::Done : ScriptResult::Quit;
    if (cmd == "help" && arg.empty()) {
        *reply = std::string(kHelp) + "\non a bus, name the counter by its address: 2: in 3";
        return ScriptResult::Done;
    }
    if (cmd == "state" && arg.empty()) {
        for (size_t k = 0; k < bus.size(); ++k) *reply += (k ? "\n" : "") + DescribeCounter(bus.counter(k));
        return ScriptResult::Done;
    }
    *reply = "which counter? put its address first, e.g. 2: in 3: " + line;
    return ScriptResult::Error;
}

}  // namespace sim
