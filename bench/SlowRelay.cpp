// pp_slow_relay: a relay on a free loopback port that holds each chunk DELAY ms in each
// direction, as a far network does; prints its port, then relays until killed.
//   pp_slow_relay DELAY_MS HOST PORT
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/SlowRelay.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pp_slow_relay DELAY_MS HOST PORT\n");
        return 2;
    }
    testing_support::SlowRelay relay(argv[2], std::atoi(argv[3]), std::chrono::milliseconds(std::atoi(argv[1])));
    if (!relay.ok()) return 1;
    std::printf("%d\n", relay.port());
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}
