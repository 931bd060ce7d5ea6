// One Exchange over the serial link against the simulated counter on a pty, beside a bare
// write and read of the same bytes over a pty whose far end answers at once. The ratio shows
// what the link and the exchange add on top of the kernel's own round trip; the goal is that
// they add no waiting of their own (ratio at most 1.2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "links/ComPort.h"
#include "protocol/Frames.h"
#include "ui/Exchange.h"
#include "sim/PtyServer.h"
#include "sim/SimCounter.h"
#include "ui/FormModel.h"

namespace {

using Bytes = std::vector<uint8_t>;

class NoonClock : public proto::Clock {
public:
    proto::TimeOfDay now() const override { return {12, 0, 0}; }
};

// The tool's side of the exchange, on the serial port interface, against pp_sim's server.
struct ExchangeRig {
    sim::SimCounter counter{proto::Framing::Addressed, 250};
    sim::PtyServer server{counter};
    links::ComPort port;
    ui::FormModel form;
    ui::ProgramState state;
    NoonClock clock;
    ui::ExchangeContext ctx{form, state, clock, nullptr};
    bool ok = false;

    ExchangeRig() {
        if (!server.open()) return;
        server.start();
        if (!port.Open(server.slavePath(), 19200)) return;
        form.cbInterface.setItemIndex(2);
        state.comLink = &port;
        state.set(ui::ExchangeIdle);
        ok = true;
    }
    // Returns whether the answer came and was taken (a missing one logs a line).
    bool run(uint8_t command) {
        const size_t lines = form.memoInfo.lines().size();
        proto::BuildRequest(proto::Frame(state.AddressedBuffer), command, 250);
        ui::Exchange(ctx);
        return form.memoInfo.lines().size() == lines;
    }
};

// A pty whose far end answers each request with fixed bytes, as fast as it can: the floor.
struct RawRig {
    int master = -1;
    int client = -1;
    int wake[2] = {-1, -1};
    std::thread peer;
    std::map<uint8_t, Bytes> answers;  // by command
    bool ok = false;

    RawRig() {
        // The very bytes the counter sends.
        sim::SimCounter c(proto::Framing::Addressed, 250);
        for (uint8_t cmd : {proto::CmdReadInfo, proto::CmdReadCounters, proto::CmdReadSettings}) {
            const Bytes req{'1', 250, cmd, 6, 0};
            proto::AddressedFrameBuffer buf{};
            std::copy(req.begin(), req.end(), buf.begin());
            proto::Frame f(buf);
            f.seal();
            c.receive(buf.data(), 6);
            answers[cmd] = c.takeOutput();
            if (cmd == proto::CmdReadCounters) {
                proto::BuildAck(f);
                c.receive(buf.data(), 6);
            }
        }
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) || ::unlockpt(master)) return;
        char name[128];
        if (::ptsname_r(master, name, sizeof name)) return;
        client = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (client < 0) return;
        termios tio{};
        ::tcgetattr(client, &tio);
        ::cfmakeraw(&tio);
        tio.c_cc[VMIN] = 0;  // as the serial link sets it
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(client, TCSANOW, &tio);
        if (::pipe2(wake, O_CLOEXEC)) return;
        peer = std::thread([this] { serve(); });
        ok = true;
    }
    ~RawRig() {
        if (peer.joinable()) {
            const char c = 'x';
            if (::write(wake[1], &c, 1) < 0) std::perror("wake");
            peer.join();
        }
        for (int fd : {client, master, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }
    void serve() {
        Bytes pending;
        while (true) {
            pollfd p[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            if (p[1].revents) return;
            uint8_t buf[256];
            const ssize_t k = ::read(master, buf, sizeof buf);
            if (k <= 0) return;
            pending.insert(pending.end(), buf, buf + k);
            while (pending.size() >= 6) {
                if (pending[0] == '1') {
                    const Bytes& a = answers[pending[2]];
                    if (::write(master, a.data(), a.size()) < 0) return;
                }
                pending.erase(pending.begin(), pending.begin() + 6);
            }
        }
    }
    // The same traffic as one exchange: request out, answer in, and after a report the ack.
    bool run(uint8_t command) {
        const uint8_t request[6] = {'1', 250, command, 6, 0, 0};
        if (::write(client, request, 6) != 6) return false;
        const size_t n = answers[command].size();
        uint8_t buf[64];
        size_t got = 0;
        while (got < n) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
            const ssize_t k = ::read(client, buf + got, n - got);
            if (k <= 0) return false;
            got += static_cast<size_t>(k);
        }
        if (command == proto::CmdReadCounters) {
            const uint8_t ack[6] = {'A', 250, 6, 6, 0, 0};
            if (::write(client, ack, 6) != 6) return false;
        }
        return true;
    }
};

ExchangeRig& Exchanges() {
    static ExchangeRig rig;
    return rig;
}
RawRig& Raw() {
    static RawRig rig;
    return rig;
}

void BM_Exchange(benchmark::State& state) {
    ExchangeRig& rig = Exchanges();
    const auto command = static_cast<uint8_t>(state.range(0));
    if (!rig.ok) return state.SkipWithError("no pseudo-terminal");
    for (auto _ : state)
        if (!rig.run(command)) return state.SkipWithError("the counter did not answer");
}

void BM_RawPty(benchmark::State& state) {
    RawRig& rig = Raw();
    const auto command = static_cast<uint8_t>(state.range(0));
    if (!rig.ok) return state.SkipWithError("no pseudo-terminal");
    for (auto _ : state)
        if (!rig.run(command)) return state.SkipWithError("no answer from the echo");
}

// Both, interleaved so that both see the same machine load; the ratio is the figure to watch.
void BM_ExchangeOverRaw(benchmark::State& state) {
    ExchangeRig& ex = Exchanges();
    RawRig& raw = Raw();
    const auto command = static_cast<uint8_t>(state.range(0));
    if (!ex.ok || !raw.ok) return state.SkipWithError("no pseudo-terminal");
    using Clock = std::chrono::steady_clock;
    Clock::duration exTime{}, rawTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!raw.run(command)) return state.SkipWithError("no answer from the echo");
        auto t1 = Clock::now();
        if (!ex.run(command)) return state.SkipWithError("the counter did not answer");
        auto t2 = Clock::now();
        rawTime += t1 - t0;
        exTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const double exUs = std::chrono::duration<double, std::micro>(exTime).count() / n;
    const double rawUs = std::chrono::duration<double, std::micro>(rawTime).count() / n;
    state.counters["exchange_us"] = exUs;
    state.counters["raw_us"] = rawUs;
    state.counters["ratio"] = rawUs > 0 ? exUs / rawUs : 0;
}

}  // namespace

BENCHMARK(BM_Exchange)->Arg(proto::CmdReadInfo)->Arg(proto::CmdReadCounters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPty)->Arg(proto::CmdReadInfo)->Arg(proto::CmdReadCounters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExchangeOverRaw)->Arg(proto::CmdReadInfo)->Arg(proto::CmdReadCounters)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
