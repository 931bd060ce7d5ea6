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
#include <string>
#include <vector>

#include "pp/Version.h"
#include "sim/PtyServer.h"
#include "sim/SimBus.h"
#include "sim/SimCounter.h"
#include "sim/SimScript.h"

namespace {

// Laid out for help2man, which makes the manual page from it.
const char* kUsage =
    "Usage: pp_sim [OPTION]...\n"
    "Serve a simulated Kelvarion passenger counter, or a bus of them, on a pseudo-terminal.\n"
    "\n"
    "Options:\n"
    "      --framing direct|addressed  frame layout (default addressed: RS485)\n"
    "      --address N[,N...]      RS485 address, 0..255 (default 250); several addresses\n"
    "                              put that many counters on one bus (--bus is the same)\n"
    "      --serial N              serial number, 0..65535; on a bus they count up from it\n"
    "      --firmware TEXT         firmware version, up to 9 characters\n"
    "      --voltage X             supply voltage in volts\n"
    "      --speed N[,N...]        the counter's RS485 speed (default 19200); on a bus one\n"
    "                              for all or one per address, in the order of --address\n"
    "      --check-speed           answer only while the port runs at the counter's speed\n"
    "                              (always so on a bus of several counters)\n"
    "      --wire-timing           bytes take ten bits each at the line speed, and a counter\n"
    "                              answers 1.5 ms after the request's last byte\n"
    "  -h, --help                  display this help and exit\n"
    "      --version               output version information and exit\n"
    "\n"
    "Prints the pty device to open, then serves until SIGTERM, SIGINT or 'quit' on stdin.\n"
    "Commands on stdin, one a line: in N | out N | door open|closed | status HEX |\n"
    "combined on|off | silence [N|off] | short N | long N | noack | corrupt | state | help | quit\n"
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

// Standard input in lines; a line longer than this is no command.
constexpr size_t kMaxLine = 1024;

}  // namespace

int main(int argc, char** argv) {
    proto::Framing framing = proto::Framing::Addressed;
    std::vector<long> addresses{250}, speeds;
    long serial = -1;
    const char* firmware = nullptr;
    double voltage = -1;
    bool haveVoltage = false, checkSpeed = false, wireTiming = false;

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
        } else if (opt == "--address" || opt == "--bus") {
            const char* v = value();
            if (!ParseList(v, 0, 255, &addresses)) bad(v);
            for (size_t a = 0; a < addresses.size(); ++a)
                if (std::count(addresses.begin(), addresses.end(), addresses[a]) > 1) bad(v);
        } else if (opt == "--serial") {
            const char* v = value();
            if (!ParseLong(v, 0, 65535, &serial)) bad(v);
        } else if (opt == "--speed") {
            const char* v = value();
            if (!ParseList(v, 1, 4000000, &speeds)) bad(v);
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
        } else if (opt == "--wire-timing") {
            wireTiming = true;
        } else {
            std::fprintf(stderr, "pp_sim: unknown option %s\n%s", opt.c_str(), kUsage);
            return 2;
        }
    }

    const bool isBus = addresses.size() > 1;
    if (isBus && framing == proto::Framing::Direct) {
        std::fprintf(stderr, "pp_sim: several counters need the addressed framing\n");
        return 2;
    }
    if (speeds.size() > 1 && speeds.size() != addresses.size()) {
        std::fprintf(stderr, "pp_sim: --speed gives one speed for all or one per address\n");
        return 2;
    }

    sim::SimBus bus;
    for (size_t i = 0; i < addresses.size(); ++i) {
        sim::SimCounter& counter = bus.add(framing, static_cast<uint8_t>(addresses[i]));
        // Each counter of a bus has its own serial number.
        const long base = serial >= 0 ? serial : counter.identity().SerialNumber;
        counter.setSerialNumber(static_cast<uint16_t>(base + static_cast<long>(i)));
        if (firmware) counter.setFirmware(sim::Utf8ToCp1251(firmware));
        if (haveVoltage) counter.setSupplyVoltage(static_cast<float>(voltage));
        if (!speeds.empty()) {
            proto::DeviceSettings settings = counter.settings();
            settings.BaudRate = static_cast<int32_t>(speeds[speeds.size() == 1 ? 0 : i]);
            counter.setSettings(settings);
        }
    }
    bus.onFrame = [](const sim::SimCounter*, sim::Direction d, const uint8_t* data, size_t n) { LogFrame(d, data, n); };
    // On a bus the speeds are what tells the counters apart; a counter alone hears any speed
    // unless asked, as a pty carries bytes at any speed.
    bus.setSpeedCheck(checkSpeed || isBus);
    bus.setWireTiming(wireTiming);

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
    std::string error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "pp_sim: no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);

    bool stdinOpen = true;
    std::string pending;
    auto runLine = [&](const std::string& line) {
        std::string reply;
        const sim::ScriptResult r = sim::RunBusLine(bus, line, &reply);
        if (!reply.empty()) std::fprintf(stderr, "%s%s\n", r == sim::ScriptResult::Error ? "pp_sim: " : "", reply.c_str());
        return r != sim::ScriptResult::Quit;
    };

    while (true) {
        pollfd p[3] = {{server.masterFd(), POLLIN, 0}, {sigFd, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        int timeoutMs = -1;
        if (const auto next = server.nextEvent()) {
            // poll counts whole milliseconds; round up so a byte is never sent early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - sim::SimBus::Clock::now());
            timeoutMs = static_cast<int>(std::max<long long>(0, left.count()));
        }
        const int r = ::poll(p, 3, timeoutMs);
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
        if (!server.tick()) {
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
