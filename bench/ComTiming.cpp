// The serial port link's waiting under wine (or on Windows): how long a read to which nothing
// answers takes against its bound (20 ms per expected byte plus 20 ms), and how long one
// exchange with the counter takes. Run by bench/wine-timing against pp_sim; prints figures,
// judges nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "links/ComPort.h"
#include "protocol/CounterClient.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(const char* what, std::vector<double> ms, double bound) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s", what);
    if (bound > 0) std::printf(" bound %5.0f ms,", bound);
    std::printf(" min %7.1f  median %7.1f  max %7.1f ms (%zu runs)", ms.front(), ms[ms.size() / 2], ms.back(), ms.size());
    if (bound > 0) std::printf("  over the bound: %+.1f .. %+.1f ms", ms.front() - bound, ms.back() - bound);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pp_com_timing COMn [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    links::ComPort port;
    if (!port.Open(links::ComPortPath(argv[1]), 19200)) {
        std::fprintf(stderr, "%s\n", port.lastError().text().c_str());
        return 1;
    }
    // The answer lengths the counter uses: an acknowledgement-sized 6, 14 and the longest, 23.
    for (size_t n : {6u, 14u, 23u}) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            uint8_t buf[32];
            const auto start = Clock::now();
            const size_t got = port.Read(buf, n);
            ms.push_back(Ms(Clock::now() - start));
            if (got != 0) std::fprintf(stderr, "unexpected %zu bytes\n", got);
        }
        const std::string what = "no answer, " + std::to_string(n) + " bytes expected:";
        Report(what.c_str(), ms, 20.0 * n + 20);
    }
    proto::CounterClient client(port, proto::Framing::Addressed, 250);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto info = client.readInfo();
        ms.push_back(Ms(Clock::now() - start));
        if (!info) std::fprintf(stderr, "exchange failed: %s\n", proto::FailureName(info.failure));
    }
    Report("one exchange (identity):", ms, 0);
    return 0;
}
