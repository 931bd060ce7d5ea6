// A long watch, run by hand: the window's model with its real serial link against the
// simulated counter on a pseudo-terminal, for many polls with random passenger traffic and the
// faults a worn line brings (silence, short and corrupt answers, lost acknowledgements and so
// repeated sequence numbers, late and stray bytes). Only the poll interval is shortened: the
// timer is ticked as fast as the exchanges allow.
//
//   pp_soak [POLLS] [SEED]      default 100000 polls
//
// Prints the totals the window shows beside the passengers of every report the counter saw
// acknowledged (they must be equal), the reports counted twice (must be 0), and the resident
// memory after the first thousand polls and at the end (must stay flat). Exits 1 when a check
// fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "links/NoFtdiDriver.h"
#include "protocol/Clock.h"
#include "protocol/Frames.h"
#include "protocol/Records.h"
#include "sim/PtyServer.h"
#include "sim/SimCounter.h"
#include "ui/PP_Conf.h"

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}


}  // namespace

int main(int argc, char** argv) {
    const long polls = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 20261217u;
    std::mt19937 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto upTo = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n)(rng); };

    sim::SimCounter counter(proto::Framing::Addressed, 250);
    sim::PtyServer server(counter);
    std::string error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "pp_soak: no pseudo-terminal: %s\n", error.c_str());
        return 2;
    }
    server.start();

    char dir[] = "/tmp/pp_soak.XXXXXX";
    if (!::mkdtemp(dir)) return 2;
    links::NoFtdiDriver ftdi;
    proto::SystemClock clock;
    ui::TForm1 form(ui::Environment{ftdi, clock, links::PortSources{dir, "/dev", server.slavePath()},
                                    std::string(dir) + "/Config.ini"});
    form.cbInterface.userSelect(2);
    form.btConnect.userClick();
    if (!form.state().has(ui::ComLinkOpen)) {
        std::fprintf(stderr, "pp_soak: the window could not open %s\n", server.slavePath().c_str());
        return 2;
    }

    long startKiB = 0;
    unsigned doubles = 0, faults = 0;
    // The counter's reports come in order: one the window adds again is one it added before.
    unsigned lastCounted = 0;
    const auto began = std::chrono::steady_clock::now();
    for (long i = 0; i < polls; ++i) {
        if (i == std::min(polls / 10, 1000L)) startKiB = ResidentKiB();
        server.withCounter([&](sim::SimCounter& c) {
            if (chance(0.3)) c.addPassengers(upTo(4), upTo(3));
            if (chance(0.05)) c.setDoorOpen(!c.doorOpen());
            if (chance(0.01)) c.setFaultBits(static_cast<uint8_t>(chance(0.5) ? 0 : proto::StatusNoLink | (upTo(7) << 3)));
            // The line's faults, a few in a thousand polls each.
            if (chance(0.001)) c.silence(1), ++faults;
            if (chance(0.004)) c.shortNextAnswer(upTo(12)), ++faults;
            if (chance(0.004)) c.corruptNextAnswer(), ++faults;
            if (chance(0.004)) c.loseNextAck(), ++faults;
            if (chance(0.004)) c.lengthenNextAnswer(1 + upTo(20)), ++faults;
            return 0;
        });
        if (chance(0.003)) {
            // Late or stray bytes on the line between two polls.
            const uint8_t stray[] = {0x3E, 0xFA, 0x06, 0x0E, 0x00, static_cast<uint8_t>(upTo(255)), 0x41};
            if (::write(server.masterFd(), stray, 1 + upTo(sizeof stray - 1)) > 0) ++faults;
        }
        const int32_t in = form.TotalIn, out = form.TotalOut;
        form.Timer1.tick();
        if (form.TotalIn != in || form.TotalOut != out) {
            const unsigned report = server.withCounter([](sim::SimCounter& c) { return c.reportsMade(); });
            if (report <= lastCounted) ++doubles;
            lastCounted = report;
        }
    }
    // Every last report acknowledged: a few quiet polls.
    for (int i = 0; i < 8; ++i) form.Timer1.tick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const long endKiB = ResidentKiB();
    const auto [ackedIn, ackedOut] = server.withCounter([](sim::SimCounter& c) {
        return std::pair<uint64_t, uint64_t>(c.acknowledgedIn(), c.acknowledgedOut());
    });
    server.stop();
    form.FormClose();

    std::printf("polls %ld in %.1f s (seed %u), faults injected %u\n", polls, seconds, seed, faults);
    std::printf("entering: window %d, acknowledged reports %llu\n", form.TotalIn, static_cast<unsigned long long>(ackedIn));
    std::printf("leaving:  window %d, acknowledged reports %llu\n", form.TotalOut, static_cast<unsigned long long>(ackedOut));
    std::printf("reports counted twice: %u\n", doubles);
    std::printf("resident memory: %ld KiB after %ld polls, %ld KiB at the end\n", startKiB, std::min(polls / 10, 1000L), endKiB);
    const bool ok = static_cast<uint64_t>(form.TotalIn) == ackedIn && static_cast<uint64_t>(form.TotalOut) == ackedOut &&
                    doubles == 0 && endKiB - startKiB < 1024;
    std::printf("%s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
