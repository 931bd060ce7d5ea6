// pp_sim: a passenger counter, or a bus of them, on a pseudo-terminal or a TCP listener; or
// several such buses at once. Prints what to open, a line per bus, logs every frame to
// standard error and takes script commands on standard input.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pp/Version.h"
#include "protocol/Records.h"
#include "sim/PtyServer.h"
#include "sim/SimBus.h"
#include "sim/SimCounter.h"
#include "sim/SimScript.h"
#include "sim/TcpServer.h"
#include "sim/Walk.h"

namespace {

// Laid out for help2man, which makes the manual page from it.
const std::string kUsage =
    std::string("Usage: pp_sim [OPTION]...\n"
    "Serve a simulated Kelvarion passenger counter, or a bus of them, on a pseudo-terminal\n"
    "or a TCP port.\n"
    "\n"
    "Options:\n"
    "      --tcp HOST:PORT         serve on TCP instead of a pty, bytes as they are (raw);\n"
    "                              port 0: one the system picks; one client at a time, a\n"
    "                              second one is closed at once\n"
    "      --buses N               N independent buses alike, 1..500 (default 1), each on a\n"
    "                              pty of its own, or with --tcp on ports PORT, PORT+1...\n"
    "                              (each one the system picks for port 0)\n"
    "      --framing direct|addressed  frame layout (default addressed: RS485)\n"
    "      --address N[,N...]      RS485 address, 0..255 (default ") + proto::DefaultAddressText.c_str() + "); several addresses\n"
    "                              put that many counters on one bus (--bus is the same)\n"
    "      --serial N              serial number, 0..65535; on a bus they count up from it\n"
    "      --firmware TEXT         firmware version, up to 9 characters\n"
    "      --voltage X             supply voltage in volts\n"
    "      --speed N[,N...]        the counter's RS485 speed (default " + std::to_string(proto::DefaultSpeed) + "); on a bus one\n"
    "                              for all or one per address, in the order of --address\n"
    "      --check-speed           answer only while the port runs at the counter's speed\n"
    "                              (always so on a bus of several counters)\n"
    "      --wire-timing           bytes take ten bits each at the line speed, and a counter\n"
    "                              answers 1.5 ms after the request's last byte\n"
    "      --miss RATE             share of passes not counted, 0..1 (default 0)\n"
    "      --double RATE           share of passes counted twice, 0..1 (default 0)\n"
    "      --wrong-way RATE        share of passes counted the other way, 0..1 (default 0);\n"
    "                              the three together at most 1\n"
    "      --seed N                start of the random draws, so that a run can be repeated\n"
    "                              (default: a new one each run); a bus counts up from it\n"
    "  -h, --help                  display this help and exit\n"
    "      --version               output version information and exit\n"
    "\n"
    "Prints the pty device to open (tcp://HOST:PORT with --tcp), a line per bus, then\n"
    "serves until SIGTERM, SIGINT or 'quit' on stdin.\n"
    "Commands on stdin, one a line: in N | out N | door open|closed | status HEX |\n"
    "combined on|off | silence [N|off] | short N | long N | noack | corrupt |\n"
    "sequence N | walk in|out N | state | help | quit\n"
    "A walk opens the door, lets N people pass one every 0.2 s, counted with the error\n"
    "rates, and closes the door once the counter has reported them; then a line on\n"
    "standard output says what the simulator did:\n"
    "  walk done address A way in|out passes N missed M doubled D turned T\n"
    "  counted C wrong_way W\n"
    "(one line; C and W are the counts made the walk's way and the other way)\n"
    "With several counters a command goes to all of them, or to one: @ADDRESS COMMAND\n"
    "(@2 in 3). With several buses a command goes to every bus, or to one: bus K COMMAND\n"
    "(bus 3 @2 silence; K from 1, in the order printed); log lines and replies then say\n"
    "which bus (bus 3 <- ...).\n";

bool ParseLong(const char* s, long min, long max, long* out) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
}

// "1,2,200": numbers in range, at least one, at most 256.
bool ParseList(const std::string& text, long min, long max, std::vector<long>* out) {
    out->clear();
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(',', from);
        if (to == std::string::npos) to = text.size();
        long v = 0;
        if (!ParseLong(text.substr(from, to - from).c_str(), min, max, &v)) return false;
        out->push_back(v);
        from = to + 1;
    }
    return !out->empty() && out->size() <= 256;
}

// "12:00:01.123 ", the time a log line starts with.
std::string LogTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

// busLabel: "bus 3 " when there are several, else empty.
void LogFrame(const std::string& busLabel, sim::Direction dir, const uint8_t* data, size_t n) {
    std::string line(64 + busLabel.size() + 3 * n, '\0');
    int at = std::snprintf(line.data(), line.size(), "%s%s%s", LogTime().c_str(), busLabel.c_str(),
                           dir == sim::Direction::Received ? "<-" : "->");
    for (size_t i = 0; i < n; ++i)
        at += std::snprintf(line.data() + at, line.size() - static_cast<size_t>(at), " %02X", data[i]);
    line.resize(static_cast<size_t>(at));
    std::fprintf(stderr, "%s\n", line.c_str());
}

// What the command line asks for.
struct SimOptions {
    proto::Framing framing = proto::Framing::Addressed;
    std::vector<long> addresses{proto::DefaultAddress}, speeds;
    long serial = -1;
    const char* firmware = nullptr;
    double voltage = -1;
    bool haveVoltage = false, checkSpeed = false, wireTiming = false;
    sim::CountingErrors errors;
    std::optional<uint64_t> seed;
    std::optional<std::string> tcpHost;  // --tcp: serve on TCP instead of a pty
    uint16_t tcpPort = 0;
    long buses = 1;
};

// Each bus is a pty or a listener of its own, and a client beside; the descriptors must last.
constexpr long kMaxBuses = 500;

// Reads the options into *o. Returns the exit code when the run ends here (help, version, a
// bad option); a bad value ends the process at once.
std::optional<int> ParseCommandLine(int argc, char** argv, SimOptions* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pp_sim: %s needs a value\n%s", opt.c_str(), kUsage.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto bad = [&](const char* v) {
            std::fprintf(stderr, "pp_sim: bad value for %s: %s\n", opt.c_str(), v);
            std::exit(2);
        };
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        } else if (opt == "--version") {
            std::puts("pp_sim " PP_VERSION);
            return 0;
        } else if (opt == "--framing") {
            const std::string v = value();
            if (v == "direct")
                o->framing = proto::Framing::Direct;
            else if (v == "addressed")
                o->framing = proto::Framing::Addressed;
            else
                bad(v.c_str());
        } else if (opt == "--address" || opt == "--bus") {
            const char* v = value();
            if (!ParseList(v, 0, 255, &o->addresses)) bad(v);
            for (size_t a = 0; a < o->addresses.size(); ++a)
                if (std::count(o->addresses.begin(), o->addresses.end(), o->addresses[a]) > 1) bad(v);
        } else if (opt == "--serial") {
            const char* v = value();
            if (!ParseLong(v, 0, 65535, &o->serial)) bad(v);
        } else if (opt == "--speed") {
            const char* v = value();
            if (!ParseList(v, 1, 4000000, &o->speeds)) bad(v);
        } else if (opt == "--firmware") {
            o->firmware = value();
        } else if (opt == "--voltage") {
            const char* v = value();
            char* end = nullptr;
            o->voltage = std::strtod(v, &end);
            if (end == v || *end != '\0' || !(o->voltage >= 0 && o->voltage < 1000)) bad(v);
            o->haveVoltage = true;
        } else if (opt == "--miss" || opt == "--double" || opt == "--wrong-way") {
            const char* v = value();
            char* end = nullptr;
            const double rate = std::strtod(v, &end);
            if (end == v || *end != '\0' || !(rate >= 0 && rate <= 1)) bad(v);
            (opt == "--miss" ? o->errors.miss : opt == "--double" ? o->errors.doubled : o->errors.wrongWay) = rate;
        } else if (opt == "--seed") {
            const char* v = value();
            errno = 0;
            char* end = nullptr;
            const unsigned long long seed = std::strtoull(v, &end, 10);
            if (errno != 0 || end == v || *end != '\0' || v[0] == '-') bad(v);
            o->seed = seed;
        } else if (opt == "--tcp") {
            const char* v = value();
            std::string host;
            if (!sim::ParseHostPort(v, &host, &o->tcpPort)) bad(v);
            o->tcpHost = host;
        } else if (opt == "--buses") {
            const char* v = value();
            if (!ParseLong(v, 1, kMaxBuses, &o->buses)) bad(v);
        } else if (opt == "--check-speed") {
            o->checkSpeed = true;
        } else if (opt == "--wire-timing") {
            o->wireTiming = true;
        } else {
            std::fprintf(stderr, "pp_sim: unknown option %s\n%s", opt.c_str(), kUsage.c_str());
            return 2;
        }
    }
    return std::nullopt;
}

// Options that are each fine alone but not together.
std::optional<int> CheckCombination(const SimOptions& o) {
    if (o.addresses.size() > 1 && o.framing == proto::Framing::Direct) {
        std::fprintf(stderr, "pp_sim: several counters need the addressed framing\n");
        return 2;
    }
    if (o.speeds.size() > 1 && o.speeds.size() != o.addresses.size()) {
        std::fprintf(stderr, "pp_sim: --speed gives one speed for all or one per address\n");
        return 2;
    }
    if (!o.errors.valid()) {
        std::fprintf(stderr, "pp_sim: --miss, --double and --wrong-way add up to more than 1\n");
        return 2;
    }
    if (o.tcpHost && o.tcpPort != 0 && o.tcpPort + o.buses - 1 > 65535) {
        std::fprintf(stderr, "pp_sim: %ld buses from port %u run past port 65535\n", o.buses, unsigned(o.tcpPort));
        return 2;
    }
    return std::nullopt;
}

// The counters the options describe, on bus number `index` (from 0) of its kind, with the
// frame log hooked in. seed: the first draw of the first bus.
void BuildBus(const SimOptions& o, size_t index, uint64_t seed, sim::SimBus* bus) {
    // Counters on later buses go on counting up, so that no two share a serial number or draws.
    const size_t first = index * o.addresses.size();
    for (size_t i = 0; i < o.addresses.size(); ++i) {
        sim::SimCounter& counter = bus->add(o.framing, static_cast<uint8_t>(o.addresses[i]));
        // Each counter of a bus has its own serial number.
        const long base = o.serial >= 0 ? o.serial : counter.identity().SerialNumber;
        counter.setSerialNumber(static_cast<uint16_t>(base + static_cast<long>(first + i)));
        if (o.firmware) counter.setFirmware(sim::Utf8ToCp1251(o.firmware));
        if (o.haveVoltage) counter.setSupplyVoltage(static_cast<float>(o.voltage));
        counter.setCountingErrors(o.errors, seed + first + i);
        if (!o.speeds.empty()) {
            proto::DeviceSettings settings = counter.settings();
            settings.BaudRate = static_cast<int32_t>(o.speeds[o.speeds.size() == 1 ? 0 : i]);
            counter.setSettings(settings);
        }
    }
    const std::string label = o.buses > 1 ? "bus " + std::to_string(index + 1) + " " : "";
    bus->onFrame = [label](const sim::SimCounter*, sim::Direction d, const uint8_t* data, size_t n) {
        LogFrame(label, d, data, n);
    };
    // On a bus the speeds are what tells the counters apart; a counter alone hears any speed
    // unless asked, as a pty carries bytes at any speed.
    bus->setSpeedCheck(o.checkSpeed || o.addresses.size() > 1);
    bus->setWireTiming(o.wireTiming);
}

// Signals arrive as readable data in the loop, so the end is always orderly. Returns the
// descriptor to poll, or -1 when the system would not give one.
int TakeStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int sigFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (sigFd < 0) {
        std::perror("pp_sim: signalfd");
        return -1;
    }
    signal(SIGPIPE, SIG_IGN);
    return sigFd;
}

// Where one bus is served: a pty, or a TCP listener and its client. The loop polls each one's
// descriptors and hands them back their events.
class Endpoint {
public:
    virtual ~Endpoint() = default;
    // What a client opens: the pty's device, or tcp://HOST:PORT.
    virtual std::string address() const = 0;
    // Appends the descriptors to poll.
    virtual void addPolls(std::vector<pollfd>* polls) const = 0;
    // Handles the events of the descriptors it appended, from p on, and sends the answers that
    // are due. false when it has failed for good.
    virtual bool handle(const pollfd* p) = 0;
    virtual std::optional<sim::SimBus::Time> nextEvent() = 0;
};

class PtyEndpoint : public Endpoint {
public:
    explicit PtyEndpoint(sim::SimBus& bus) : server_(bus) {}
    bool open() {
        std::string error;
        if (server_.open(&error)) return true;
        std::fprintf(stderr, "pp_sim: no pseudo-terminal: %s\n", error.c_str());
        return false;
    }
    std::string address() const override { return server_.slavePath(); }
    void addPolls(std::vector<pollfd>* polls) const override { polls->push_back({server_.masterFd(), POLLIN, 0}); }
    bool handle(const pollfd* p) override {
        // We hold a slave open ourselves, so a hang-up means the pty itself is broken.
        const bool ok = (p->revents & POLLIN) ? server_.service() : (p->revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
        if (!ok || !server_.tick()) {
            std::fprintf(stderr, "pp_sim: the pseudo-terminal failed\n");
            return false;
        }
        return true;
    }
    std::optional<sim::SimBus::Time> nextEvent() override { return server_.nextEvent(); }

private:
    sim::PtyServer server_;
};

class TcpEndpoint : public Endpoint {
public:
    TcpEndpoint(sim::SimBus& bus, const std::string& label) : server_(bus) {
        server_.onEvent = [label](const std::string& what) { std::fprintf(stderr, "%s%s%s\n", LogTime().c_str(), label.c_str(), what.c_str()); };
    }
    bool open(const std::string& host, uint16_t port) {
        std::string error;
        if (server_.listen(host, port, &error)) return true;
        std::fprintf(stderr, "pp_sim: cannot listen on %s\n", error.c_str());
        return false;
    }
    std::string address() const override { return server_.url(); }
    void addPolls(std::vector<pollfd>* polls) const override {
        polls->push_back({server_.clientFd(), POLLIN, 0});
        polls->push_back({server_.listenFd(), POLLIN, 0});
    }
    bool handle(const pollfd* p) override {
        // The client first: one that left makes room for the one that connects next.
        if (p[0].revents) server_.service();
        if (p[1].revents) server_.accept();
        server_.tick();
        return true;  // a client that fails is let go; the listener stays
    }
    std::optional<sim::SimBus::Time> nextEvent() override { return server_.nextEvent(); }

private:
    sim::TcpServer server_;
};

// Standard input in lines; a line longer than this is no command.
constexpr size_t kMaxLine = 1024;

// Script commands from standard input, cut into lines and run on the buses.
class ScriptInput {
public:
    ScriptInput(const std::vector<sim::SimBus*>& buses, std::vector<sim::Walker>& walkers) : buses_(buses), walkers_(walkers) {}
    // The descriptor to poll; -1 once input has ended.
    int fd() const { return open_ ? 0 : -1; }
    // Reads what is there and runs each whole line. false when a line said quit.
    bool take() {
        char buf[512];
        const ssize_t k = ::read(0, buf, sizeof buf);
        if (k < 0 && errno == EINTR) return true;
        if (k <= 0) {
            // End of input: go on serving, so the simulator can run in the background.
            open_ = false;
            if (!pending_.empty() && !runLine(pending_)) return false;
            pending_.clear();
            return true;
        }
        for (ssize_t i = 0; i < k; ++i) {
            if (buf[i] == '\n') {
                if (pending_.size() > kMaxLine) {
                    std::fprintf(stderr, "pp_sim: line too long, ignored\n");
                } else if (!runLine(pending_)) {
                    return false;
                }
                pending_.clear();
            } else if (pending_.size() <= kMaxLine) {
                pending_ += buf[i];
            }
        }
        return true;
    }

private:
    bool runLine(const std::string& line) {
        std::string reply;
        const auto now = sim::SimBus::Clock::now();
        std::vector<sim::WalkContext> walks;
        for (sim::Walker& w : walkers_) walks.push_back({w, now});
        const sim::ScriptResult r = sim::RunBusesLine(buses_, line, &reply, &walks);
        if (!reply.empty()) std::fprintf(stderr, "%s%s\n", r == sim::ScriptResult::Error ? "pp_sim: " : "", reply.c_str());
        return r != sim::ScriptResult::Quit;
    }

    const std::vector<sim::SimBus*>& buses_;
    std::vector<sim::Walker>& walkers_;
    bool open_ = true;
    std::string pending_;
};

// How long poll may sleep: until a line's next timed byte or the next step of a walk, else
// for ever.
int PollTimeoutMs(const std::vector<std::unique_ptr<Endpoint>>& endpoints, const std::vector<sim::Walker>& walkers) {
    std::optional<sim::SimBus::Time> next;
    const auto earlier = [&next](std::optional<sim::SimBus::Time> t) {
        if (t && (!next || *t < *next)) next = t;
    };
    for (const auto& e : endpoints) earlier(e->nextEvent());
    for (const sim::Walker& w : walkers) earlier(w.nextEvent());
    if (!next) return -1;
    // poll counts whole milliseconds; round up so a byte is never sent early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - sim::SimBus::Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Serves the buses, the signals and the script until a stop signal or "quit" (exit 0) or until
// a pty fails (exit 1).
int Serve(const std::vector<std::unique_ptr<Endpoint>>& endpoints, const std::vector<sim::SimBus*>& buses, int sigFd) {
    std::vector<sim::Walker> walkers(buses.size());
    for (size_t k = 0; k < walkers.size(); ++k) {
        const std::string label = buses.size() > 1 ? "bus " + std::to_string(k + 1) + " " : "";
        walkers[k].onDone = [label](const sim::WalkSummary& s) {
            std::printf("%s%s\n", label.c_str(), sim::DescribeWalk(s).c_str());
            std::fflush(stdout);
        };
    }
    ScriptInput script(buses, walkers);
    std::vector<pollfd> polls;
    std::vector<size_t> first(endpoints.size());
    while (true) {
        polls.clear();
        polls.push_back({sigFd, POLLIN, 0});
        polls.push_back({script.fd(), POLLIN, 0});
        for (size_t k = 0; k < endpoints.size(); ++k) {
            first[k] = polls.size();
            endpoints[k]->addPolls(&polls);
        }
        const int r = ::poll(polls.data(), polls.size(), PollTimeoutMs(endpoints, walkers));
        if (r < 0) {
            if (errno == EINTR) continue;
            std::perror("pp_sim: poll");
            return 1;
        }
        if (polls[0].revents) return 0;
        for (size_t k = 0; k < endpoints.size(); ++k)
            if (!endpoints[k]->handle(&polls[first[k]])) return 1;
        if (polls[1].revents && !script.take()) return 0;
        const auto now = sim::SimBus::Clock::now();
        for (sim::Walker& w : walkers) w.advance(now);
    }
}

// A pty or a listener for each bus, in order; empty when one cannot be had.
std::vector<std::unique_ptr<Endpoint>> OpenEndpoints(const SimOptions& o, const std::vector<sim::SimBus*>& buses) {
    std::vector<std::unique_ptr<Endpoint>> endpoints;
    for (size_t k = 0; k < buses.size(); ++k) {
        if (o.tcpHost) {
            const std::string label = buses.size() > 1 ? "bus " + std::to_string(k + 1) + " " : "";
            auto e = std::make_unique<TcpEndpoint>(*buses[k], label);
            const uint16_t port = o.tcpPort == 0 ? 0 : static_cast<uint16_t>(o.tcpPort + k);
            if (!e->open(*o.tcpHost, port)) return {};
            endpoints.push_back(std::move(e));
        } else {
            auto e = std::make_unique<PtyEndpoint>(*buses[k]);
            if (!e->open()) return {};
            endpoints.push_back(std::move(e));
        }
    }
    return endpoints;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    if (const auto end = ParseCommandLine(argc, argv, &options)) return *end;
    if (const auto end = CheckCombination(options)) return *end;

    const uint64_t seed =
        options.seed ? *options.seed : (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    std::vector<std::unique_ptr<sim::SimBus>> owned;
    std::vector<sim::SimBus*> buses;
    for (long k = 0; k < options.buses; ++k) {
        owned.push_back(std::make_unique<sim::SimBus>());
        BuildBus(options, static_cast<size_t>(k), seed, owned.back().get());
        buses.push_back(owned.back().get());
    }
    const int sigFd = TakeStopSignals();
    if (sigFd < 0) return 1;

    const std::vector<std::unique_ptr<Endpoint>> endpoints = OpenEndpoints(options, buses);
    if (endpoints.empty()) return 1;
    // What to open, a line per bus, before anything else on standard output.
    for (const auto& e : endpoints) std::printf("%s\n", e->address().c_str());
    std::fflush(stdout);
    const int code = Serve(endpoints, buses, sigFd);
    ::close(sigFd);
    return code;
}
