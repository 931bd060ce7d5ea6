// pp_far_line: a remote port's allowance and how long a missing answer takes to be told there.
// Opens the port as pp_ctl does (no allowance given), then asks a counter that stays silent
// RUNS times for its identity and prints, for each, the wait beside the bound it is held to:
// the local bound (20 ms a byte and 20 more) + the allowance + 50 ms.
//   pp_far_line URL [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "links/RemoteLink.h"
#include "protocol/Commands.h"
#include "protocol/Frames.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pp_far_line URL [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    links::RemoteLink link;
    const auto opening = std::chrono::steady_clock::now();
    if (!link.Open(argv[1], 19200)) {
        std::fprintf(stderr, "%s\n", link.lastError().text().c_str());
        return 1;
    }
    const auto openMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opening).count();
    const size_t n = proto::ExpectedAnswerLength(proto::Framing::Addressed, proto::CmdReadInfo);
    const long long bound = 20 * static_cast<long long>(n) + 20;
    const long long allowance = link.Allowance().count();
    std::printf("open %lld ms, allowance %lld ms, local bound %lld ms, limit %lld ms\n", static_cast<long long>(openMs), allowance,
                bound, bound + allowance + 50);
    const std::vector<uint8_t> request{0x31, 0xFA, 0x53, 0x06, 0x00, 0x16};
    int within = 0;
    for (int i = 0; i < runs; ++i) {
        link.DiscardInput();
        link.Write(request.data(), request.size());
        std::vector<uint8_t> answer(n);
        const auto start = std::chrono::steady_clock::now();
        const size_t got = link.Read(answer.data(), n);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const bool ok = got == 0 && ms <= bound + allowance + 50;
        within += ok;
        std::printf("run %d: %zu bytes, told after %lld ms%s\n", i + 1, got, static_cast<long long>(ms), ok ? "" : "  (beyond the limit or answered)");
    }
    std::printf("%d of %d within the limit\n", within, runs);
    return within == runs ? 0 : 1;
}
