// What the serial link promises on every system, as one typed suite: each system's tests
// instantiate it with a bench of their own (a pty on Linux, a COM port mapped to a pty under
// wine, a pty served by a serial device server for the remote ports) and so hold their link
// to the same rules. The bench is described in Bench.h.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "links/ComPort.h"
#include "tests/contract/Bench.h"

namespace contract {

// The link a bench's line is opened with: its Port, else the serial port.
template <class Bench>
struct PortOf {
    using type = links::ComPort;
};
template <class Bench>
    requires requires { typename Bench::Port; }
struct PortOf<Bench> {
    using type = typename Bench::Port;
};

// Whether the bench's link can set the line's speed (raw TCP cannot: the server keeps its own).
template <class Bench>
constexpr bool SetsSpeed() {
    if constexpr (requires { Bench::setsSpeed(); })
        return Bench::setsSpeed();
    else
        return true;
}

template <class Bench>
class SerialLinkContract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.Open(bench.path(), 19200)) << port.lastError().text(); }

    // A read of n bytes, with how long it took.
    size_t timedRead(size_t n, long long* ms) {
        std::vector<uint8_t> buf(n);
        const auto start = std::chrono::steady_clock::now();
        const size_t got = port.Read(buf.data(), n);
        *ms = MsSince(start);
        return got;
    }

    Bench bench;
    typename PortOf<Bench>::type port;
};

TYPED_TEST_SUITE_P(SerialLinkContract);

TYPED_TEST_P(SerialLinkContract, OpensOnlyForOneHolderAt8N1AndTheSpeedWithoutFlowControl) {
    const std::optional<LineSettings> line = this->bench.settings();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->speed, 19200u);
    EXPECT_EQ(line->dataBits, 8u);
    EXPECT_FALSE(line->parity);
    EXPECT_EQ(line->stopBits, 1u);
    EXPECT_FALSE(line->hardwareFlow);
    EXPECT_FALSE(line->softwareFlow);

    // Another speed at the next open.
    if (!SetsSpeed<TypeParam>()) GTEST_SKIP() << "this link leaves the line's speed to the far end";
    ASSERT_TRUE(this->port.Open(this->bench.path(), 57600));
    EXPECT_EQ(this->bench.settings().value_or(LineSettings{}).speed, 57600u);

    if (!TypeParam::exclusive()) GTEST_SKIP() << "this system does not keep a port to one holder";
    typename PortOf<TypeParam>::type second;
    EXPECT_FALSE(second.Open(this->bench.path(), 19200));
    EXPECT_EQ(second.lastError().failure, links::SysFailure::Busy) << second.lastError().text();
    this->port.CloseHandle();
    EXPECT_TRUE(second.Open(this->bench.path(), 19200)) << second.lastError().text();
}

TYPED_TEST_P(SerialLinkContract, TheTimeoutsAtOpenBoundAMissingAnswer) {
    const links::ComTimeouts& t = this->port.Timeouts();
    for (unsigned v : {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                       t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant})
        EXPECT_EQ(v, 20u);
    // 20 ms per expected byte and 20 ms more.
    for (size_t n : {6u, 23u}) {
        long long ms = 0;
        EXPECT_EQ(this->timedRead(n, &ms), 0u);
        const long long bound = 20 * static_cast<long long>(n) + 20;
        EXPECT_GE(ms, bound - 5) << n << " bytes";
        EXPECT_LT(ms, bound + kSlack) << n << " bytes";
    }
}

TYPED_TEST_P(SerialLinkContract, ChangedTimeoutsHoldForTheFollowingReadsUntilTheNextOpen) {
    // As a scan sets them: no interval, a short total, whatever the count. The count is one for
    // which the time-outs at open would wait longer than the bound with its slack.
    this->port.SetTimeouts({0, 0, 30, 20, 20});
    const size_t n = kSlack / 20 + 10;
    for (int i = 0; i < 3; ++i) {
        long long ms = 0;
        EXPECT_EQ(this->timedRead(n, &ms), 0u);
        EXPECT_GE(ms, 25) << "read " << i;
        EXPECT_LT(ms, 30 + kSlack) << "read " << i << ": the time-outs at open (" << 20 * n + 20 << " ms) still held";
    }
    // And a longer one after a shorter: each change reaches the port.
    this->port.SetTimeouts({0, 0, 400, 20, 20});
    long long ms = 0;
    EXPECT_EQ(this->timedRead(1, &ms), 0u);
    EXPECT_GE(ms, 395);
    // The next open sets the window's time-outs again.
    ASSERT_TRUE(this->port.Open(this->bench.path(), 19200));
    EXPECT_EQ(this->port.Timeouts().ReadTotalTimeoutConstant, 20u);
    EXPECT_EQ(this->timedRead(6, &ms), 0u);
    EXPECT_GE(ms, 135);
}

TYPED_TEST_P(SerialLinkContract, AShortAnswerEndsOnTheIntervalAndBytesTravelUntranslated) {
    const Bytes request = {0x31, 0xFA, 0x06, 0x06, 0x00, 0x58, 0x0D, 0x0A, 0x11, 0x13};
    this->port.Write(request.data(), request.size());
    EXPECT_EQ(this->bench.heard(request.size(), 2000), request);

    // Three bytes of a long answer: the read ends 20 ms after the last, long before its total
    // time-out (20 ms a byte and 20 more), which the bound with its slack stays below. The read
    // itself waits for the bytes to come.
    const Bytes part = {0x3E, 0x0A, 0x0D};
    this->bench.send(part);
    Bytes buf(kSlack / 20 + 10);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(this->port.Read(buf.data(), buf.size()), part.size());
    EXPECT_LT(MsSince(start), 20 + kSlack) << "the read waited out its total of " << 20 * buf.size() + 20 << " ms";
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(part.size())), part);
}

TYPED_TEST_P(SerialLinkContract, StaleInputIsReadAwayAndOnlyIt) {
    EXPECT_TRUE(this->port.DiscardInput().empty());
    const Bytes stale = {0x3E, 0xFA, 0x06, 0xFF};
    this->bench.send(stale);
    // The bytes reach the port in their own time (under wine through the peer and the system's
    // queue): what is read away is gathered until it is all there, and must be just that.
    Bytes discarded;
    WaitUntil([&] {
        const Bytes now = this->port.DiscardInput();
        discarded.insert(discarded.end(), now.begin(), now.end());
        return discarded.size() >= stale.size();
    });
    EXPECT_EQ(discarded, stale);
    this->bench.send({0x41});
    uint8_t b[4] = {};
    EXPECT_EQ(this->port.Read(b, 4), 1u);
    EXPECT_EQ(b[0], 0x41);
}

// Linux ends such a read at once (the tty hangs up); wine's serial port waits out the time-out.
// Both end it, with nothing, and the next read too.
TYPED_TEST_P(SerialLinkContract, APortThatGoesAwayGivesNothingWithinTheTimeout) {
    EXPECT_TRUE(this->port.StillAttached()) << "the port is there";
    this->bench.hangUp();
    this->port.SetTimeouts({0, 0, 1000, 20, 20});
    for (int i = 0; i < 2; ++i) {
        long long ms = 0;
        EXPECT_EQ(this->timedRead(100, &ms), 0u) << "read " << i;
        EXPECT_LT(ms, 1000 + kSlack) << "read " << i << " waited past its time-out for a port that is gone";
    }
    this->port.CloseHandle();
    EXPECT_FALSE(this->port.StillAttached()) << "nothing is open";
}

TYPED_TEST_P(SerialLinkContract, WhatIsNoPortIsRefusedAndLeavesNothingOpen) {
    for (const std::string& path : {std::string(), this->bench.missing()}) {
        typename PortOf<TypeParam>::type other;
        EXPECT_FALSE(other.Open(path, 19200)) << path;
        EXPECT_FALSE(other.IsOpen());
        EXPECT_EQ(other.lastError().failure, links::SysFailure::NotFound) << other.lastError().text();
        EXPECT_EQ(other.Read(nullptr, 0), 0u);
    }
}

REGISTER_TYPED_TEST_SUITE_P(SerialLinkContract, OpensOnlyForOneHolderAt8N1AndTheSpeedWithoutFlowControl,
                            TheTimeoutsAtOpenBoundAMissingAnswer,
                            ChangedTimeoutsHoldForTheFollowingReadsUntilTheNextOpen,
                            AShortAnswerEndsOnTheIntervalAndBytesTravelUntranslated,
                            StaleInputIsReadAwayAndOnlyIt, APortThatGoesAwayGivesNothingWithinTheTimeout,
                            WhatIsNoPortIsRefusedAndLeavesNothingOpen);

}  // namespace contract
