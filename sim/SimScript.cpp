/*
 * Parses the one-command-a-line script language and applies each command to simulated counters.
 * RunScriptLine splits a line into at most four words and calls the matching SimCounter setter.
 * RunBusLine sends a line to one counter chosen by "@ADDRESS", or to every counter of a SimBus.
 * RunBusesLine does the same across buses with "bus K" and prefixes each reply with its bus. A
 * caller may pass a null reply, which is replaced by a local string, and during fan-out the first
 * result other than Done stops the loop. DescribeCounter builds the text for "state".
 */
#include "SimScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

// Upper bound for in, out and walk counts, which keeps the later cast to unsigned lossless.
constexpr unsigned long kMaxPassengers = 1000000;

bool ParseUnsigned(const std::string& s, int base, unsigned long max, unsigned long* out) {
    // strtoul accepts a sign and turns "-1" into a huge value, so a sign is refused before the
    // call.
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, base);
    // Rejects overflow (ERANGE), trailing characters and values above max. "12x" fails at *end. In
    // base 16, strtoul also takes a "0x" prefix, so "status 0x1F" works.
    if (errno != 0 || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

const char* kHelp =
    "commands: in N | out N | door open|closed | status HEX | combined on|off | "
    "silence [N|off] | short N | long N | noack | corrupt | sequence N | walk in|out N | state | help | quit";

}  // namespace

std::string DescribeCounter(const SimCounter& c) {
    const auto& r = c.lastReport();
    std::ostringstream s;
    // std::hex applies only to mode and status; std::dec restores decimal for the counts after
    // them.
    s << (c.framing() == proto::Framing::Direct ? "direct" : "addressed") << " address " << unsigned(c.address())
      << " speed " << c.speed() << " mode 0x" << std::hex << unsigned(c.settings().Mode) << " status 0x"
      << unsigned(c.status()) << std::dec << " | report seq " << unsigned(r.Sequence) << " in " << r.CountIn
      << " out " << r.CountOut << (c.awaitingAck() ? " awaiting ack" : " acknowledged") << " | waiting in "
      << c.pendingIn() << " out " << c.pendingOut() << " | acks " << c.acksReceived() << " unacknowledged "
      << c.unacknowledgedReports();
    // kForever means silent until cleared; any other positive value is the number of requests
    // still to be ignored.
    if (c.silentFor() == SimCounter::kForever)
        s << " | silent";
    else if (c.silentFor() > 0)
        s << " | silent for " << c.silentFor();
    return s.str();
}

ScriptResult RunScriptLine(SimCounter& counter, const std::string& line, std::string* reply, const WalkContext* walks) {
    // With dummy in place, the code below can write *reply without checking for null.
    std::string dummy;
    if (!reply) reply = &dummy;
    reply->clear();
    std::istringstream in(line);
    std::string cmd, arg, extra;
    in >> cmd >> arg >> extra;
    // Blank lines and '#' comments succeed with an empty reply.
    if (cmd.empty() || cmd[0] == '#') return ScriptResult::Done;

    auto error = [&](const std::string& why) {
        *reply = why + ": " + line;
        return ScriptResult::Error;
    };
    if (cmd == "walk") {
        // walk in|out N: the one command of three words.
        std::string more;
        in >> more;
        unsigned long n = 0;
        // A fourth word is refused.
        if (!more.empty()) return error("too many words");
        if (arg != "in" && arg != "out") return error("expected in or out");
        if (!ParseUnsigned(extra, 10, kMaxPassengers, &n)) return error("expected a count");
        // Checked after the syntax, so a mistyped walk is reported even when there is no clock.
        if (!walks) return error("walks need the simulator's clock");
        std::string why;
        // Walker::start's own reason becomes the error text.
        if (!walks->walker.start(counter, arg == "in" ? Way::In : Way::Out, static_cast<unsigned>(n), walks->now, &why))
            return error(why);
        return ScriptResult::Done;
    }
    // Every other command takes at most two words.
    if (!extra.empty()) return error("too many words");

    unsigned long n = 0;
    if (cmd == "in" || cmd == "out") {
        if (!ParseUnsigned(arg, 10, kMaxPassengers, &n)) return error("expected a count");
        const bool fits = cmd == "in" ? counter.addPassengers(static_cast<unsigned>(n), 0)
                                      : counter.addPassengers(0, static_cast<unsigned>(n));
        // The line still returns Done; the reply only carries a notice.
        if (!fits && reply) *reply = "the waiting count is at its largest (4294967295) and stays there";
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
        // Counts above 64 are refused.
        if (!ParseUnsigned(arg, 10, 64, &n)) return error("expected a byte count");
        counter.shortNextAnswer(n);
    } else if (cmd == "long") {
        if (!ParseUnsigned(arg, 10, 64, &n)) return error("expected a byte count");
        counter.lengthenNextAnswer(n);
    } else if (cmd == "noack" && arg.empty()) {
        counter.loseNextAck();
    } else if (cmd == "sequence") {
        if (!ParseUnsigned(arg, 10, 255, &n)) return error("expected a number 0..255");
        counter.setSequence(static_cast<uint8_t>(n));
    } else if (cmd == "corrupt" && arg.empty()) {
        counter.corruptNextAnswer();
    } else if (cmd == "state" && arg.empty()) {
        *reply = DescribeCounter(counter);
    } else if (cmd == "help" && arg.empty()) {
        *reply = kHelp;
    } else if ((cmd == "quit" || cmd == "exit") && arg.empty()) {
        return ScriptResult::Quit;
    } else {
        // Any other word, or an argument given to a command that takes none, lands here.
        return error("unknown command");
    }
    return ScriptResult::Done;
}

ScriptResult RunBusLine(SimBus& bus, const std::string& line, std::string* reply, const WalkContext* walks) {
    std::string dummy;
    if (!reply) reply = &dummy;
    reply->clear();
    // Leading spaces and tabs are skipped before looking for '@'.
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '@') {
        // "@ADDRESS COMMAND": that counter alone.
        const size_t end = std::min(line.find_first_of(" \t", first), line.size());
        unsigned long address = 0;
        // Both "@" alone and "@x" fail here.
        if (!ParseUnsigned(line.substr(first + 1, end - first - 1), 10, 255, &address)) {
            *reply = "expected an address 0..255 after @: " + line;
            return ScriptResult::Error;
        }
        SimCounter* c = bus.find(static_cast<uint8_t>(address));
        if (!c) {
            *reply = "no counter at address " + std::to_string(address) + ": " + line;
            return ScriptResult::Error;
        }
        // The rest keeps its leading blank, which the word extraction in RunScriptLine skips.
        return RunScriptLine(*c, line.substr(end), reply, walks);
    }
    // Every counter in turn; a line that is no command is said once.
    ScriptResult result = ScriptResult::Done;
    // On an empty bus nothing runs, and the result is Done with an empty reply.
    for (size_t k = 0; k < bus.size(); ++k) {
        std::string one;
        result = RunScriptLine(bus.counter(k), line, &one, walks);
        // A reply already contained in the collected text is not added again, so an identical
        // message from several counters appears once.
        if (!one.empty() && (reply->empty() || reply->find(one) == std::string::npos))
            *reply += (reply->empty() ? "" : "\n") + one;
        // Error or Quit from the first counter stops the loop, so a bad line leaves the other
        // counters untouched.
        if (result != ScriptResult::Done) break;
    }
    return result;
}

namespace {
// Every line of a bus's reply, marked with its bus. Appended piece by piece: GCC 12 at -O3
// warns falsely on "literal" + std::string.
std::string OnBus(size_t k, const std::string& reply) {
    // Each line is prefixed with its bus number counted from 1. For example, k=1 and "a\nb" give
    // "bus 2: a\nbus 2: b".
    std::string out, line;
    std::istringstream lines(reply);
    while (std::getline(lines, line)) {
        if (!out.empty()) out += '\n';
        out.append("bus ").append(std::to_string(k + 1)).append(": ").append(line);
    }
    return out;
}
}  // namespace

ScriptResult RunBusesLine(const std::vector<SimBus*>& buses, const std::string& line, std::string* reply,
                          const std::vector<WalkContext>* walks) {
    std::string dummy;
    if (!reply) reply = &dummy;
    reply->clear();
    // Gives null when walks is absent or has no entry for bus k, so "walk" on that bus then fails
    // with the clock message.
    const auto walkOf = [walks](size_t k) -> const WalkContext* { return walks && k < walks->size() ? &(*walks)[k] : nullptr; };
    // With one bus there are no prefixes, and "bus K" is not recognised.
    if (buses.size() == 1) return RunBusLine(*buses.front(), line, reply, walkOf(0));

    std::istringstream words(line);
    std::string first, number;
    words >> first;
    // The same help for every bus: said once.
    if (first == "help") return RunBusLine(*buses.front(), line, reply, walkOf(0));
    if (first == "bus") {
        // "bus K COMMAND": that bus alone.
        words >> number;
        unsigned long k = 0;
        // The upper limit is the bus count and 0 is refused. With 3 buses, "bus 4" and "bus 0"
        // both fail.
        if (!ParseUnsigned(number, 10, buses.size(), &k) || k == 0) {
            reply->assign("expected a bus 1..").append(std::to_string(buses.size())).append(" after bus: ").append(line);
            return ScriptResult::Error;
        }
        std::string rest;
        // Everything after the number, leading blank included, becomes the line for that bus.
        std::getline(words, rest);
        std::string one;
        const ScriptResult r = RunBusLine(*buses[k - 1], rest, &one, walkOf(k - 1));
        // Errors are shown as they are; any other reply gets its bus prefix.
        if (!one.empty()) *reply = r == ScriptResult::Error ? one : OnBus(k - 1, one);
        return r;
    }
    ScriptResult result = ScriptResult::Done;
    for (size_t k = 0; k < buses.size(); ++k) {
        std::string one;
        result = RunBusLine(*buses[k], line, &one, walkOf(k));
        // A line that is no command is said once, not once a bus.
        if (result == ScriptResult::Error) {
            *reply = one;
            return result;
        }
        if (!one.empty()) {
            if (!reply->empty()) *reply += '\n';
            *reply += OnBus(k, one);
        }
        // Quit on any bus stops the buses after it.
        if (result != ScriptResult::Done) break;
    }
    return result;
}

}  // namespace sim
