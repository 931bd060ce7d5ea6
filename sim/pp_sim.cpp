// pp_sim: a passenger counter on a pseudo-terminal. Prints the device to open as its first
// line, logs every frame to standard error and takes script commands on standard input.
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
#include <string>
#include <vector>

#include "pp/Version.h"
#include "sim/PtyServer.h"
#include "sim/SimCounter.h"
#include "sim/SimScript.h"

namespace {

// Laid out for help2man, which makes the manual page from it.
const char* kUsage =
    "Usage: pp_sim [OPTION]...\n"
    "Serve a simulated Kelvarion passenger counter on a pseudo-terminal.\n"
    "\n"
    "Options:\n"
    "      --framing direct|addressed  frame layout (default addressed: RS485)\n"
    "      --address N[,N...]      RS485 address, 0..255 (default 250); several addresses\n"
    "                              put that many counters on one bus (serial numbers count up)\n"
    "      --serial N              serial number, 0..65535\n"
    "      --firmware TEXT         firmware version, up to 9 characters\n"
    "      --voltage X             supply voltage in volts\n"
    "      --speed N               the counter's RS485 speed (default 19200)\n"
    "      --check-speed           answer only while the port runs at the counter's speed\n"
    "  -h, --help                  display this help and exit\n"
    "      --version               output version information and exit\n"
    "\n"
    "Prints the pty device to open, then serves until SIGTERM, SIGINT or 'quit' on stdin.\n"
    "Commands on stdin, one a line: in N | out N | door open|closed | status HEX |\n"
    "combined on|off | silence [N|off] | short N | long N | corrupt | state | help | quit\n"
    "With several counters a command goes to all of them, or to one: @ADDRESS COMMAND.\n";

bool ParseLong(const char* s, long min, long max, long* out) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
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

// Standard input in lines; a line longer than this is no command.
constexpr size_t kMaxLine = 1024;

}  // namespace

int main(int argc, char** argv) {
    proto::Framing framing = proto::Framing::Addressed;
    std::vector<uint8_t> addresses;
    long serial = -1, speed = -1;
    const char* firmware = nullptr;
    double voltage = -1;
    bool haveVoltage = false, checkSpeed = false;

    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pp_sim: %s needs a value\n%s", opt.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        auto bad = [&](const char* v) {
            std::fprintf(stderr, "pp_sim: bad value for %s: %s\n", opt.c_str(), v);
            std::exit(2);
        };
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (opt == "--version") {
            std::puts("pp_sim " PP_VERSION);
            return 0;
        } else if (opt == "--framing") {
            const std::string v = value();
            if (v == "direct")
                framing = proto::Framing::Direct;
            else if (v == "addressed")
                framing = proto::Framing::Addressed;
            else
                bad(v.c_str());
        } else if (opt == "--address") {
            const std::string v = value();
            addresses.clear();
            size_t from = 0;
            while (from <= v.size()) {
                const size_t to = std::min(v.find(',', from), v.size());
                long a = 0;
                const std::string one = v.substr(from, to - from);
                if (!ParseLong(one.c_str(), 0, 255, &a) ||
                    std::find(addresses.begin(), addresses.end(), a) != addresses.end())
                    bad(v.c_str());
                addresses.push_back(static_cast<uint8_t>(a));
                from = to + 1;
            }
        } else if (opt == "--serial") {
            const char* v = value();
            if (!ParseLong(v, 0, 65535, &serial)) bad(v);
        } else if (opt == "--speed") {
            const char* v = value();
            if (!ParseLong(v, 1, 4000000, &speed)) bad(v);
        } else if (opt == "--firmware") {
            firmware = value();
        } else if (opt == "--voltage") {
            const char* v = value();
            char* end = nullptr;
            voltage = std::strtod(v, &end);
            if (end == v || *end != '\0' || !(voltage >= 0 && voltage < 1000)) bad(v);
            haveVoltage = true;
        } else if (opt == "--check-speed") {
            checkSpeed = true;
        } else {
            std::fprintf(stderr, "pp_sim: unknown option %s\n%s", opt.c_str(), kUsage);
            return 2;
        }
    }

    if (addresses.empty()) addresses.push_back(250);
    if (framing == proto::Framing::Direct && addresses.size() > 1) {
        std::fprintf(stderr, "pp_sim: several counters need the addressed framing\n");
        return 2;
    }
    std::vector<std::unique_ptr<sim::SimCounter>> counters;
    std::vector<sim::SimCounter*> bus;
    for (size_t i = 0; i < addresses.size(); ++i) {
        auto counter = std::make_unique<sim::SimCounter>(framing, addresses[i]);
        if (serial >= 0) counter->setSerialNumber(static_cast<uint16_t>(serial + static_cast<long>(i)));
        else counter->setSerialNumber(static_cast<uint16_t>(counter->identity().SerialNumber + i));
        if (firmware) counter->setFirmware(sim::Utf8ToCp1251(firmware));
        if (haveVoltage) counter->setSupplyVoltage(static_cast<float>(voltage));
        if (speed > 0) {
            proto::DeviceSettings s = counter->settings();
            s.BaudRate = static_cast<int32_t>(speed);
            counter->setSettings(s);
        }
        // One log for the bus: every counter hears every frame, so log what comes in once.
        if (i == 0)
            counter->onFrame = LogFrame;
        else
            counter->onFrame = [](sim::Direction d, const uint8_t* data, size_t n) {
                if (d == sim::Direction::Sent) LogFrame(d, data, n);
            };
        bus.push_back(counter.get());
        counters.push_back(std::move(counter));
    }

    // Signals arrive as readable data in the loop, so the end is always orderly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int sigFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (sigFd < 0) {
        std::perror("pp_sim: signalfd");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);

    sim::PtyServer server(bus);
    server.setSpeedCheck(checkSpeed);
    std::string error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "pp_sim: no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);

    bool stdinOpen = true;
    std::string pending;
    std::string lastReply;  // the same reply from every counter of the bus is shown once
    auto runOne = [&](sim::SimCounter& counter, const std::string& line) {
        std::string reply;
        const sim::ScriptResult r = sim::RunScriptLine(counter, line, &reply);
        if (!reply.empty() && reply != lastReply)
            std::fprintf(stderr, "%s%s\n", r == sim::ScriptResult::Error ? "pp_sim: " : "", reply.c_str());
        lastReply = reply;
        return r;
    };
    auto runLine = [&](const std::string& line) {
        lastReply.clear();
        // "@N command" goes to the counter at address N alone.
        if (!line.empty() && line[0] == '@') {
            const size_t space = line.find(' ');
            long a = -1;
            const std::string target = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
            sim::SimCounter* counter = nullptr;
            if (ParseLong(target.c_str(), 0, 255, &a))
                for (sim::SimCounter* c : bus)
                    if (c->address() == a) counter = c;
            if (!counter) {
                std::fprintf(stderr, "pp_sim: no counter at address %s\n", target.c_str());
                return true;
            }
            return runOne(*counter, space == std::string::npos ? std::string() : line.substr(space + 1)) !=
                   sim::ScriptResult::Quit;
        }
        bool go = true;
        for (sim::SimCounter* c : bus) {
            const sim::ScriptResult r = runOne(*c, line);
            if (r == sim::ScriptResult::Quit) go = false;
            if (r != sim::ScriptResult::Done) break;
        }
        return go;
    };

    while (true) {
        pollfd p[3] = {{server.masterFd(), POLLIN, 0}, {sigFd, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        const int r = ::poll(p, 3, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::perror("pp_sim: poll");
            return 1;
        }
        if (p[1].revents) break;
        // We hold a slave open ourselves, so a hang-up means the pty itself is broken.
        if ((p[0].revents & POLLIN) ? !server.service() : (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            std::fprintf(stderr, "pp_sim: the pseudo-terminal failed\n");
            return 1;
        }
        if (p[2].revents) {
            char buf[512];
            const ssize_t k = ::read(0, buf, sizeof buf);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) {
                // End of input: go on serving, so the simulator can run in the background.
                stdinOpen = false;
                if (!pending.empty() && !runLine(pending)) break;
                pending.clear();
                continue;
            }
            bool quit = false;
            for (ssize_t i = 0; i < k && !quit; ++i) {
                if (buf[i] == '\n') {
                    if (pending.size() > kMaxLine)
                        std::fprintf(stderr, "pp_sim: line too long, ignored\n");
                    else if (!runLine(pending))
                        quit = true;
                    pending.clear();
                } else if (pending.size() <= kMaxLine) {
                    pending += buf[i];
                }
            }
            if (quit) break;
        }
    }
    ::close(sigFd);
    return 0;
}
