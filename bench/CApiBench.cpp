// An identity read through the C library beside the same read through pp_ctl's own path (the
// links' connection and CounterClient), both against one simulated counter on a pty in this
// process. The goal: the library's read at most 1.1 times the direct one. Run by hand:
// build/bin/pp_capi_bench (a Release build tells the real figures).
#include <benchmark/benchmark.h>

#include "kelvarion/pp.h"
#include "links/Connection.h"
#include "links/Interfaces.h"
#include "links/NoFtdiDriver.h"
#include "protocol/CounterClient.h"
#include "bench/SimRig.h"

namespace {

using bench::SimRig;
using bench::TheRig;

const links::Interface& PortInterface() { return *links::InterfaceByKey(KPP_IFACE_RS485_COM); }

void BM_InfoThroughTheLibrary(benchmark::State& state) {
    SimRig& rig = TheRig();
    kpp_counter* h = nullptr;
    if (!rig.ok || kpp_create(&h) != KPP_OK ||
        kpp_open(h, KPP_IFACE_RS485_COM, rig.server.slavePath().c_str(), 19200, 250) != KPP_OK) {
        state.SkipWithError("no pty or no open");
        kpp_destroy(h);
        return;
    }
    for (auto _ : state) {
        kpp_info info;
        if (kpp_read_info(h, &info) != KPP_OK) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(info);
    }
    kpp_destroy(h);
}
BENCHMARK(BM_InfoThroughTheLibrary)->UseRealTime();

void BM_InfoThroughCounterClient(benchmark::State& state) {
    SimRig& rig = TheRig();
    links::NoFtdiDriver driver;
    links::LinkPlaces places{driver};
    std::unique_ptr<links::Connection> connection;
    links::OpenError error;
    if (!rig.ok || !links::OpenConnection(&connection, {&PortInterface(), rig.server.slavePath(), 19200}, places, &error)) {
        state.SkipWithError("no pty or no open");
        return;
    }
    proto::CounterClient client(connection->link(), PortInterface().framing, 250, PortInterface().purgeTx);
    for (auto _ : state) {
        const auto info = client.readInfo();
        if (!info) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(*info);
    }
}
BENCHMARK(BM_InfoThroughCounterClient)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
