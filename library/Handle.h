// What a kpp_counter handle holds: the line the integrator opened (a connection of the links,
// as pp_ctl opens it), where the counter answers, the last report seen from each address,
// and the last failure in words.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvarion/pp.h"
#include "links/Connection.h"
#include "links/FtdiDriver.h"
#include "protocol/CounterClient.h"

struct kpp_counter {
    // The converter driver the open chose; the connection's places refer to it.
    std::unique_ptr<links::FtdiDriver> driver;
    std::unique_ptr<links::LinkPlaces> places;
    std::unique_ptr<links::Connection> connection;
    links::LinkChoice choice;  // as last opened, to open again
    uint8_t address = proto::DefaultAddress;
    int baud = 0;  // the line's speed now
    kpp_timeout_ms timeout = 0;  // 0: the line's own
    // Per address: the sequence number of the last report taken, none before the first.
    std::array<std::optional<uint8_t>, 256> lastSequence{};
    std::atomic<bool> cancel{false};

    mutable std::mutex messageLock;  // kpp_last_message may be called from any thread
    std::string message;

    bool isOpen() const { return connection && connection->isOpen(); }
    const links::Interface& iface() const { return *choice.iface; }
    proto::CounterClient client() const {
        return proto::CounterClient(connection->link(), iface().framing, address, iface().purgeTx);
    }

    kpp_result fail(kpp_result code, std::string text) {
        std::lock_guard lock(messageLock);
        message = std::move(text);
        return code;
    }
    kpp_result ok() {
        std::lock_guard lock(messageLock);
        message.clear();
        return KPP_OK;
    }
};

namespace kpp {

// "the counter at address 3 on /dev/pts/4" or "the counter on /dev/pts/4": who a message is about.
std::string CounterName(const kpp_counter& h, uint8_t address);

// An exchange's failure as a result, with its words on the handle. A line that went away
// under the exchange is told as such, not as a silent counter.
kpp_result Failed(kpp_counter& h, const char* what, proto::Failure failure, uint8_t address);

// Where ports and converters are looked for (the variables pp_ctl honours move them too).
links::PortSources Sources();

// Opens the handle's choice again: the line's own time-outs and speed come back with it.
kpp_result Reopen(kpp_counter& h);

// A failed open or speed change as a result, with its words on the handle.
kpp_result OpenFailed(kpp_counter& h, const links::OpenError& e);

// The line at another speed (a port is opened again); the handle's speed follows.
kpp_result ChangeSpeed(kpp_counter& h, int baud);

// Records as the API gives them.
kpp_info InfoOf(const proto::DeviceInfo& info, uint8_t address);
kpp_settings SettingsOf(const proto::DeviceSettings& s);
kpp_report ReportOf(const proto::CounterReport& r, bool repeated);

// Runs a call's body with nothing thrown past the C boundary: an exception becomes a result
// with its words on the handle (when there is one).
template <class Body>
kpp_result Guarded(kpp_counter* h, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return h ? h->fail(KPP_ERR_NO_MEMORY, "out of memory") : KPP_ERR_NO_MEMORY;
    } catch (const std::exception& e) {
        if (!h) return KPP_ERR_INTERNAL;
        try {
            return h->fail(KPP_ERR_INTERNAL, std::string("internal error: ") + e.what());
        } catch (...) {
            return KPP_ERR_INTERNAL;
        }
    } catch (...) {
        return h ? h->fail(KPP_ERR_INTERNAL, "internal error") : KPP_ERR_INTERNAL;
    }
}

}  // namespace kpp
