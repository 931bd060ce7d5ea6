/*
 * Scans a bus for counters by sending the addressed identity request once for each speed and
 * address pair, in the order ProbeOrder gives, and recording who answers. Each probe waits
 * FirstByteWait for the first byte and then RestWait for the rest, both derived from LineTime plus
 * the plan's margin. A whole identity from the asked address becomes a found counter. Late answers
 * are still credited, either drained before the next request or after a speed change, or matched
 * in the current answer to an earlier probe at the same speed. Any other non-empty answer is
 * recorded as garbled, while callbacks, the stop flag and a refused speed shape the run.
 */
#include "BusScan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "protocol/Frames.h"
#include "protocol/Records.h"

namespace proto {

namespace {

// Both LikelyAmong and LikelyFirst follow the order of this array.
constexpr std::array<uint8_t, 5> kLikely{DefaultAddress, 1, 2, 3, 4};
// A scan asks every address for its identity; a bus speaks the addressed framing.
constexpr size_t kRequestLength = RequestLength(Framing::Addressed, CmdReadInfo);
// IdentityFrom accepts only answers of exactly this length, and the answer buffer in ScanBus is
// sized to it.
constexpr size_t kInfoAnswerLength = ExpectedAnswerLength(Framing::Addressed, CmdReadInfo);

// The result is rounded up, so a wait is never shorter than the line time, for example 1001 µs
// becomes 2 ms.
std::chrono::milliseconds CeilMs(std::chrono::microseconds t) { return std::chrono::ceil<std::chrono::milliseconds>(t); }

// An identity answer, whole and sound, from this address; its record.
bool IdentityFrom(const uint8_t* data, size_t n, uint8_t address, DeviceInfo* info) {
    // A short answer, or one with extra bytes, is rejected before anything is copied.
    if (n != kInfoAnswerLength) return false;
    // Frame works on a mutable buffer of its own, so the caller's const bytes are copied into a
    // zeroed one.
    AddressedFrameBuffer buf{};
    std::memcpy(buf.data(), data, n);
    Frame frame(buf);
    // The frame must be accepted, routed to Info and carry the asked address, so a sound identity
    // from another counter still fails here.
    if (!AnswerAccepted(frame) || RouteAnswer(frame) != Route::Info || frame.address() != address) return false;
    // The record is only written once every check has passed, so info is left untouched when the
    // function returns false.
    CopyPayload(frame, info, sizeof *info);
    return true;
}

}  // namespace

// Each byte counts ten bits and the result is rounded up, for example 10 bytes at 9600 baud gives
// 100000000 / 9600 = 10416.67, so 10417 µs.
std::chrono::microseconds LineTime(size_t bytes, uint32_t baud) {
    // A speed of 0 yields no time instead of a division by zero.
    if (baud == 0) return std::chrono::microseconds(0);
    return std::chrono::microseconds((static_cast<long long>(bytes) * 10 * 1'000'000 + baud - 1) / baud);
}

// An empty list stands for every address, so all of kLikely comes back; the output keeps kLikely's
// order whatever the input order.
std::vector<uint8_t> LikelyAmong(const std::vector<uint8_t>& addresses) {
    std::vector<uint8_t> out;
    for (uint8_t a : kLikely)
        if (addresses.empty() || std::find(addresses.begin(), addresses.end(), a) != addresses.end()) out.push_back(a);
    return out;
}

// The wanted table drops duplicates, so each address appears once, for example {7, 2, 3, 2} gives
// 2, 3, 7.
std::vector<uint8_t> LikelyFirst(const std::vector<uint8_t>& addresses) {
    std::array<bool, 256> wanted{};
    if (addresses.empty()) wanted.fill(true);
    for (uint8_t a : addresses) wanted[a] = true;
    std::vector<uint8_t> order;
    for (uint8_t a : kLikely)
        if (wanted[a]) {
            order.push_back(a);
            // Clearing the flag keeps the ascending pass below from listing a likely address a
            // second time.
            wanted[a] = false;
        }
    for (unsigned a = 0; a < 256; ++a)
        if (wanted[a]) order.push_back(static_cast<uint8_t>(a));
    return order;
}

// likelyEnd marks the first address outside kLikely; LikelyFirst puts every likely one before it.
// Each half is probed speed by speed, so speeds {9600, 19200} and addresses {1, 7} give (9600,1),
// (19200,1), (9600,7), (19200,7).
std::vector<Probe> ProbeOrder(const ScanPlan& plan) {
    const std::vector<uint8_t> addresses = LikelyFirst(plan.addresses);
    const auto likelyEnd = std::find_if(addresses.begin(), addresses.end(), [](uint8_t a) {
        return std::find(kLikely.begin(), kLikely.end(), a) == kLikely.end();
    });
    std::vector<Probe> probes;
    for (auto [from, to] : {std::pair{addresses.begin(), likelyEnd}, std::pair{likelyEnd, addresses.end()}})
        for (uint32_t speed : plan.speeds)
            for (auto a = from; a != to; ++a) probes.push_back({speed, *a});
    return probes;
}

// The wait covers the line time of the request plus one answer byte, then the margin, counted from
// the write.
std::chrono::milliseconds FirstByteWait(uint32_t speed, std::chrono::milliseconds margin) {
    return CeilMs(LineTime(kRequestLength + 1, speed) + margin);
}

// The wait covers the line time of the answer's remaining bytes after the first, plus the margin
// again.
std::chrono::milliseconds RestWait(uint32_t speed, std::chrono::milliseconds margin) {
    return CeilMs(LineTime(kInfoAnswerLength - 1, speed) + margin);
}

ScanResult ScanBus(ScanLine& line, const ScanPlan& plan, const ScanCallbacks& callbacks, const std::atomic<bool>* stop,
                   FrameObserver* observer) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::vector<Probe> probes = ProbeOrder(plan);
    ScanResult result;
    Link& link = line.link();

    // Before anything was measured, the time left is what the waits add up to.
    Clock::duration planned{};
    // Before the first probe, the estimate assumes that every probe goes unanswered and waits its
    // full first-byte time.
    for (const Probe& p : probes) planned += FirstByteWait(p.speed, plan.margin);

    auto found = [&](const FoundCounter& f) {
        result.found.push_back(f);
        if (callbacks.found) callbacks.found(f);
    };
    // This keeps an identity that has already been credited from being credited again to an
    // earlier probe.
    auto wasFound = [&](const Probe& p) {
        return std::any_of(result.found.begin(), result.found.end(),
                           [&](const FoundCounter& f) { return f.address == p.address && f.speed == p.speed; });
    };
    // An answer that came after its wait lands before the next request; it still counts.
    auto lateAnswer = [&](const Probe& previous) {
        // All pending input is drained. It is traced as Discarded and counted only if it is
        // exactly one whole identity from the previous probe's address; anything else is dropped
        // without being counted as garbled.
        const std::vector<uint8_t> stale = link.DiscardInput();
        if (stale.empty()) return;
        TellObserver(observer, FrameKind::Discarded, stale.data(), stale.size());
        FoundCounter f;
        if (IdentityFrom(stale.data(), stale.size(), previous.address, &f.info)) {
            f.address = previous.address;
            f.speed = previous.speed;
            f.at = Clock::now() - start;
            f.late = true;
            found(f);
        }
    };

    // Starting at 0 makes the first probe set the line's speed.
    uint32_t speed = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
        // The stop flag is checked between probes, so the probe in progress always finishes.
        if (stop && stop->load()) {
            result.interrupted = true;
            break;
        }
        const Probe& p = probes[i];
        if (i > 0) lateAnswer(probes[i - 1]);
        if (callbacks.progress) {
            ScanProgress pr;
            pr.probe = p;
            pr.done = i;
            pr.total = probes.size();
            pr.found = result.found.size();
            pr.elapsed = Clock::now() - start;
            // After the first probe, the time left is the average time per probe so far times the
            // probes remaining, for example 10 probes in 2 s with 90 left gives 18 s.
            pr.left = i == 0 ? planned : pr.elapsed * static_cast<long>(probes.size() - i) / static_cast<long>(i);
            callbacks.progress(pr);
        }
        if (p.speed != speed) {
            // When the line refuses a speed, lineError is set and the scan ends without setting
            // interrupted.
            if (!line.setSpeed(p.speed, &result.lineError)) break;
            speed = p.speed;
            // A remote line's speed changes by a round trip to its server, during which a late
            // answer at the old speed may still come: it is the last probe's, not this one's.
            if (i > 0) lateAnswer(probes[i - 1]);
        }

        // A fresh zeroed buffer is used for each request, so nothing from the last probe carries
        // over.
        AddressedFrameBuffer request{};
        BuildRequest(Frame(request), CmdReadInfo, p.address);
        // The timeout is set before the write because the wait is counted from the request.
        line.setReadTimeout(FirstByteWait(p.speed, plan.margin));
        link.Write(request.data(), kRequestLength);
        TellObserver(observer, FrameKind::Request, request.data(), kRequestLength);
        ++result.probes;

        std::array<uint8_t, kInfoAnswerLength> answer{};
        // The read result is clamped, so got never exceeds the one byte asked for.
        size_t got = std::min<size_t>(link.Read(answer.data(), 1), 1);
        if (got == 1) {
            // Only after a first byte arrives does the rest of the answer get its own wait.
            line.setReadTimeout(RestWait(p.speed, plan.margin));
            got += std::min(link.Read(answer.data() + 1, answer.size() - 1), answer.size() - 1);
        }
        FoundCounter f;
        const bool identity = IdentityFrom(answer.data(), got, p.address, &f.info);
        TellObserver(observer, FrameKind::Answer, answer.data(), got, answer.size(), identity);
        const Probe* asked = identity ? &p : nullptr;
        // The loop scans backwards only through the run of earlier probes at this speed and stops
        // at the first match. answer[1] is a quick filter, and IdentityFrom does the full check
        // against that probe's address.
        if (!identity && got == answer.size()) {
            // A whole, sound identity of an address asked earlier at this speed: a counter
            // whose answer came so late that it met the next request. It is that counter's,
            // not garbage at the address asked now.
            for (size_t j = i; j-- > 0 && probes[j].speed == p.speed && !asked;)
                if (probes[j].address == answer[1] && !wasFound(probes[j]) &&
                    IdentityFrom(answer.data(), got, probes[j].address, &f.info))
                    asked = &probes[j];
        }
        if (asked) {
            f.address = asked->address;
            f.speed = asked->speed;
            f.at = Clock::now() - start;
            // late is true exactly when the answer was credited to an earlier probe and not to the
            // one just asked.
            f.late = asked != &p;
            found(f);
        } else if (got > 0) {
            // Only the bytes actually received are kept, and they are charged to the address just
            // asked.
            GarbledAnswer g{p.address, p.speed, std::vector<uint8_t>(answer.begin(), answer.begin() + static_cast<long>(got))};
            result.garbled.push_back(g);
            if (callbacks.garbled) callbacks.garbled(g);
        }
    }
    // The final drain is skipped after a stop or a refused speed.
    if (!result.interrupted && result.lineError.empty() && !probes.empty()) {
        lateAnswer(probes.back());  // the last probe's answer may have come late
    }
    result.took = Clock::now() - start;
    return result;
}

}  // namespace proto
