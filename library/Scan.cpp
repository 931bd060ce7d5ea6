// The bus scan through the handle's line: the core's scan, its progress and its finds handed
// to the integrator's callbacks, and a way to stop it from another thread.
#include "library/Handle.h"
#include "protocol/BusScan.h"

namespace kpp {

namespace {

// The handle's connection as the scan needs it; the driver's low latency is held for the
// scan and taken again after each reopening of the port.
class HandleLine : public proto::ScanLine {
public:
    // The line holds a reference, so it must not outlive the handle it wraps.
    explicit HandleLine(kpp_counter& h) : h_(h) {}
    proto::Link& link() override { return h_.connection->link(); }
    bool setSpeed(uint32_t baud, std::string* error) override {
        latency_.reset();  // put back before the port may be opened again
        links::OpenError e;
        if (!h_.connection->changeSpeed(static_cast<int>(baud), &e)) {
            // OpenFailed writes the handle's message. The text is copied under the lock into the
            // scan's error.
            OpenFailed(h_, e);
            std::lock_guard lock(h_.messageLock);
            *error = h_.message;
            return false;
        }
        // The handle's speed follows each change; kpp_scan saved the earlier speed before the scan
        // and restores it afterwards.
        h_.baud = static_cast<int>(baud);
        latency_ = h_.connection->holdLowLatency();
        return true;
    }
    void setReadTimeout(std::chrono::milliseconds total) override { h_.connection->setReadTimeout(total); }

private:
    kpp_counter& h_;
    std::unique_ptr<links::Connection::Held> latency_;
};

// Durations are clamped to what fits in 32 bits: a negative one gives 0, and one beyond the range
// gives the maximum.
uint32_t Millis(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : ms > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

}  // namespace

}  // namespace kpp

extern "C" kpp_result kpp_scan(kpp_counter* h, const kpp_scan_plan* plan, kpp_scan_found_fn on_found,
                               kpp_scan_progress_fn on_progress, void* user, size_t* found_count) {
    if (!h) return KPP_ERR_INVALID_ARGUMENT;
    // The count is zeroed before anything can fail, so every failed call reports 0 found.
    if (found_count) *found_count = 0;
    return kpp::Guarded(h, [&] {
        if (!h->isOpen()) return h->fail(KPP_ERR_NOT_OPEN, "no counter open on this handle");
        if (!h->iface().addressed) return h->fail(KPP_ERR_NOT_SUPPORTED, "a scan needs an RS485 interface");
        // A null plan, or empty lists, leave the scan plan's defaults in place.
        if (plan && ((plan->speed_count && !plan->speeds) || (plan->address_count && !plan->addresses)))
            return h->fail(KPP_ERR_INVALID_ARGUMENT, "a plan with a count and no list");
        proto::ScanPlan p;
        if (plan && plan->speed_count) {
            p.speeds.assign(plan->speeds, plan->speeds + plan->speed_count);
            for (uint32_t s : p.speeds)
                if (s == 0 || s > 0x7FFFFFFF) return h->fail(KPP_ERR_INVALID_ARGUMENT, "a speed out of range in the plan");
        }
        if (plan && plan->address_count) p.addresses.assign(plan->addresses, plan->addresses + plan->address_count);
        // The extra wait is added to the plan's own margin rather than replacing it.
        if (plan) p.margin += std::chrono::milliseconds(plan->extra_wait);

        // An earlier kpp_cancel is forgotten here, so it cannot stop this scan.
        h->cancel.store(false);
        bool stoppedByCallback = false;
        proto::ScanCallbacks callbacks;
        callbacks.found = [&](const proto::FoundCounter& f) {
            if (!on_found) return;
            kpp_scan_found out{};
            out.address = f.address;
            out.speed = f.speed;
            out.info = kpp::InfoOf(f.info, f.address);
            on_found(&out, user);
        };
        callbacks.progress = [&](const proto::ScanProgress& pr) {
            // After a cancel, progress is no longer reported.
            if (!on_progress || h->cancel.load()) return;
            kpp_scan_progress out{};
            out.address = pr.probe.address;
            out.speed = pr.probe.speed;
            out.done = pr.done;
            out.total = pr.total;
            out.found = pr.found;
            out.elapsed_ms = kpp::Millis(pr.elapsed);
            out.left_ms = kpp::Millis(pr.left);
            // A non-zero return stops the scan the same way kpp_cancel does, through the flag
            // ScanBus watches, and is remembered for the final message.
            if (on_progress(&out, user) != 0) {
                stoppedByCallback = true;
                h->cancel.store(true);
            }
        };

        // The scan changes h->baud through setSpeed, so the speed from before is saved first.
        const int speedBefore = h->baud;
        kpp::HandleLine line(*h);
        const proto::ScanResult result = proto::ScanBus(line, p, callbacks, &h->cancel);
        if (found_count) *found_count = result.found.size();
        h->cancel.store(false);

        // Back to the handle's speed and time-outs, as before the scan; the port is opened again.
        h->choice.baud = speedBefore;
        if (!h->connection->alive()) return h->fail(KPP_ERR_PORT_GONE, "the line went away during the scan");
        const kpp_result back = kpp::Reopen(*h);
        // The port is opened again before any outcome is reported. A line error outranks a failed
        // reopen, and both outrank a cancel.
        if (!result.lineError.empty()) return h->fail(KPP_ERR_SPEED, result.lineError);
        if (back != KPP_OK) return back;
        if (result.interrupted)
            return h->fail(KPP_ERR_CANCELLED, stoppedByCallback ? "the scan was stopped by its progress callback"
                                                                : "the scan was cancelled");
        return h->ok();
    });
}
