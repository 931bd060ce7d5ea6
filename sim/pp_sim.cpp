// pp_sim: a passenger counter, or a bus of them, on a pseudo-terminal. Prints the device to
// open as its first line, logs every frame to standard error and takes script commands on
// standard input.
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
#include "sim/Walk.h"

namespace {

// Laid out for help2man, which makes the manual page from it.
const std::string kUsage =
    std::string("Usage: pp_sim [OPTION]...\n"
    "Serve a simulated Kelvarion passenger counter, or a bus of them, on a pseudo-terminal.\n"
    "\n"
    "Options:\n"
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
    "Prints the pty device to open, then serves until SIGTERM, SIGINT or 'quit' on stdin.\n"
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
    "(@2 in 3).\n";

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

void LogFrame(sim::Direction dir, const uint8_t* data, size_t n) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string line(64 + 3 * n, '\0');
    int at = std::snprintf(line.data(), line.size(), "%02d:%02d:%02d.%03ld %s", tm.tm_hour, tm.tm_min, tm.tm_sec, ms,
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
};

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
    return std::nullopt;
}

// The counters the options describe, on one bus, with the frame log hooked in.
void BuildBus(const SimOptions& o, sim::SimBus* bus) {
    const uint64_t seed = o.seed ? *o.seed : (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    for (size_t i = 0; i < o.addresses.size(); ++i) {
        sim::SimCounter& counter = bus->add(o.framing, static_cast<uint8_t>(o.addresses[i]));
        // Each counter of a bus has its own serial number.
        const long base = o.serial >= 0 ? o.serial : counter.identity().SerialNumber;
        counter.setSerialNumber(static_cast<uint16_t>(base + static_cast<long>(i)));
        if (o.firmware) counter.setFirmware(sim::Utf8ToCp1251(o.firmware));
        if (o.haveVoltage) counter.setSupplyVoltage(static_cast<float>(o.voltage));
        counter.setCountingErrors(o.errors, seed + i);
        if (!o.speeds.empty()) {
            proto::DeviceSettings settings = counter.settings();
            settings.BaudRate = static_cast<int32_t>(o.speeds[o.speeds.size() == 1 ? 0 : i]);
            counter.setSettings(settings);
        }
    }
    bus->onFrame = [](const sim::SimCounter*, sim::Direction d, const uint8_t* data, size_t n) { LogFrame(d, data, n); };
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

// Creates the pty and prints the device to open as the first line of standard output.
bool OpenAndAnnounce(sim::PtyServer& server) {
    std::string error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "pp_sim: no pseudo-terminal: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);
    return true;
}

// Standard input in lines; a line longer than this is no command.
constexpr size_t kMaxLine = 1024;

// Script commands from standard input, cut into lines and run on the bus.
class ScriptInput {
public:
    ScriptInput(sim::SimBus& bus, sim::Walker& walker) : bus_(bus), walker_(walker) {}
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
        const sim::WalkContext walks{walker_, sim::SimBus::Clock::now()};
        const sim::ScriptResult r = sim::RunBusLine(bus_, line, &reply, &walks);
        if (!reply.empty()) std::fprintf(stderr, "%s%s\n", r == sim::ScriptResult::Error ? "pp_sim: " : "", reply.c_str());
        return r != sim::ScriptResult::Quit;
    }

    sim::SimBus& bus_;
    sim::Walker& walker_;
    bool open_ = true;
    std::string pending_;
};

// How long poll may sleep: until the line's next timed byte or the next step of a walk, else
// for ever.
int PollTimeoutMs(sim::PtyServer& server, const sim::Walker& walker) {
    auto next = server.nextEvent();
    if (const auto step = walker.nextEvent(); step && (!next || *step < *next)) next = step;
    if (!next) return -1;
    // poll counts whole milliseconds; round up so a byte is never sent early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - sim::SimBus::Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Serves the pty, the signals and the script until a stop signal or "quit" (exit 0) or until
// the pty fails (exit 1).
int Serve(sim::PtyServer& server, sim::SimBus& bus, int sigFd) {
    sim::Walker walker;
    walker.onDone = [](const sim::WalkSummary& s) {
        std::printf("%s\n", sim::DescribeWalk(s).c_str());
        std::fflush(stdout);
    };
    ScriptInput script(bus, walker);
    while (true) {
        pollfd p[3] = {{server.masterFd(), POLLIN, 0}, {sigFd, POLLIN, 0}, {script.fd(), POLLIN, 0}};
        const int r = ::poll(p, 3, PollTimeoutMs(server, walker));
        if (r < 0) {
            if (errno == EINTR) continue;
            std::perror("pp_sim: poll");
            return 1;
        }
        if (p[1].revents) return 0;
        // We hold a slave open ourselves, so a hang-up means the pty itself is broken.
        if ((p[0].revents & POLLIN) ? !server.service() : (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            std::fprintf(stderr, "pp_sim: the pseudo-terminal failed\n");
            return 1;
        }
        if (!server.tick()) {
            std::fprintf(stderr, "pp_sim: the pseudo-terminal failed\n");
            return 1;
        }
        if (p[2].revents && !script.take()) return 0;
        walker.advance(sim::SimBus::Clock::now());
    }
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    if (const auto end = ParseCommandLine(argc, argv, &options)) return *end;
    if (const auto end = CheckCombination(options)) return *end;

    sim::SimBus bus;
    BuildBus(options, &bus);
    const int sigFd = TakeStopSignals();
    if (sigFd < 0) return 1;

    sim::PtyServer server(bus);
    if (!OpenAndAnnounce(server)) return 1;
    const int code = Serve(server, bus, sigFd);
    ::close(sigFd);
    return code;
}
