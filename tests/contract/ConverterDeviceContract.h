// What the converter's serial device promises on every system, as one typed suite over the same
// benches as the serial link's (Bench.h): the converter driver that works over a plain serial
// port stands on it, so its calls must mean the same on Linux and on Windows. Its reads and
// writes are the vendor library's: a read waits for all its bytes or its time-out, whichever
// comes first.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "links/SerialDevice.h"
#include "tests/contract/Bench.h"

namespace contract {

template <class Bench>
class ConverterDeviceContract : public ::testing::Test {
protected:
    void SetUp() override {
        links::SysError error;
        ASSERT_TRUE(device.open(bench.path(), "the converter", 100, 100, &error)) << error.text();
    }

    // A read of n bytes: what came, and how long it took.
    Bytes timedRead(size_t n, long long* ms) {
        Bytes buf(n);
        const auto start = std::chrono::steady_clock::now();
        const links::sys::SerialDevice::Transfer t = device.read(buf.data(), static_cast<uint32_t>(n));
        *ms = MsSince(start);
        EXPECT_FALSE(t.error.failed()) << t.error.text();
        buf.resize(t.count);
        return buf;
    }

    Bench bench;
    links::sys::SerialDevice device;
};

TYPED_TEST_SUITE_P(ConverterDeviceContract);

TYPED_TEST_P(ConverterDeviceContract, TakesTheSpeedAndFormatAndOpensForOneHolder) {
    for (uint32_t speed : {19200u, 115200u}) {
        ASSERT_FALSE(this->device.setSpeed(speed).failed());
        ASSERT_FALSE(this->device.setFormat(8, false, 0).failed());
        const std::optional<LineSettings> line = this->bench.settings();
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->speed, speed);
        EXPECT_EQ(line->dataBits, 8u);
        EXPECT_FALSE(line->parity);
        EXPECT_EQ(line->stopBits, 1u);
        EXPECT_FALSE(line->hardwareFlow);
        EXPECT_FALSE(line->softwareFlow);
    }
    if (!TypeParam::exclusive()) GTEST_SKIP() << "this system does not keep a port to one holder";
    links::sys::SerialDevice second;
    links::SysError error;
    EXPECT_FALSE(second.open(this->bench.path(), "the converter", 100, 100, &error));
    EXPECT_EQ(error.failure, links::SysFailure::Busy) << error.text();
}

TYPED_TEST_P(ConverterDeviceContract, AReadEndsWithAllItsBytesOrAtItsTimeout) {
    struct Case {
        Bytes sent;
        size_t wanted;
        uint32_t timeoutMs;
        bool waitsOut;  // the read lasts its whole time-out
    };
    const Bytes whole = {0x3E, 0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF};
    // A read that must not wait has a time-out longer than the slack, so that waiting it out shows.
    const auto longer = static_cast<uint32_t>(2 * kSlack);
    for (const Case& c : {Case{{}, 6, 100, true}, Case{{0x3E, 0x0A, 0x0D}, 14, 100, true},
                          Case{whole, whole.size(), longer, false}}) {
        SCOPED_TRACE(c.sent.size());
        ASSERT_FALSE(this->device.setTimeouts(c.timeoutMs, 100).failed());
        if (!c.sent.empty()) this->bench.send(c.sent);
        // Every byte sent waits at the device before the read begins.
        ASSERT_TRUE(WaitUntil([&] {
            uint32_t waiting = 0;
            return !this->device.queued(&waiting).failed() && waiting >= c.sent.size();
        })) << "the bytes sent never reached the device";
        long long ms = 0;
        EXPECT_EQ(this->timedRead(c.wanted, &ms), c.sent);  // untranslated
        if (c.waitsOut) {
            EXPECT_GE(ms, c.timeoutMs - 5);
            EXPECT_LT(ms, c.timeoutMs + kSlack);
        } else {
            EXPECT_LT(ms, kSlack) << "a read that had all its bytes waited for its time-out";
        }
    }
}

TYPED_TEST_P(ConverterDeviceContract, ChangedTimeoutsHoldForTheFollowingReads) {
    // Opened again with a time-out longer than the bound with its slack, so that its still
    // holding shows.
    const auto atOpen = static_cast<uint32_t>(2 * kSlack);
    this->device = links::sys::SerialDevice();
    links::SysError error;
    ASSERT_TRUE(this->device.open(this->bench.path(), "the converter", atOpen, 100, &error)) << error.text();
    ASSERT_FALSE(this->device.setTimeouts(30, 100).failed());
    for (int i = 0; i < 3; ++i) {
        long long ms = 0;
        EXPECT_TRUE(this->timedRead(23, &ms).empty());
        EXPECT_GE(ms, 25) << "read " << i;
        EXPECT_LT(ms, 30 + kSlack) << "read " << i << ": the time-out at open (" << atOpen << " ms) still held";
    }
    ASSERT_FALSE(this->device.setTimeouts(400, 100).failed());
    long long ms = 0;
    EXPECT_TRUE(this->timedRead(1, &ms).empty());
    EXPECT_GE(ms, 395);
}

TYPED_TEST_P(ConverterDeviceContract, WritesReachTheLineUntranslated) {
    const Bytes request = {0x31, 0xFA, 0x06, 0x06, 0x00, 0x58, 0x0D, 0x0A, 0x11, 0x13};
    const links::sys::SerialDevice::Transfer t = this->device.write(request.data(), static_cast<uint32_t>(request.size()));
    EXPECT_FALSE(t.error.failed()) << t.error.text();
    EXPECT_EQ(t.count, request.size());
    EXPECT_EQ(this->bench.heard(request.size(), 2000), request);
}

TYPED_TEST_P(ConverterDeviceContract, WaitingBytesAreCountedAndOnlyAReceivePurgeDropsThem) {
    const Bytes stale = {0x3E, 0xFA, 0x06, 0xFF};
    this->bench.send(stale);
    // The count follows the bytes as they arrive; it must reach all of them and stay there.
    uint32_t waiting = 0;
    WaitUntil([&] { return !this->device.queued(&waiting).failed() && waiting >= stale.size(); });
    ASSERT_FALSE(this->device.queued(&waiting).failed());
    EXPECT_EQ(waiting, stale.size());
    ASSERT_FALSE(this->device.purge(false, true).failed());
    ASSERT_FALSE(this->device.queued(&waiting).failed());
    EXPECT_EQ(waiting, stale.size()) << "a transmit purge dropped received bytes";
    ASSERT_FALSE(this->device.purge(true, false).failed());
    ASSERT_FALSE(this->device.queued(&waiting).failed());
    EXPECT_EQ(waiting, 0u);
    long long ms = 0;
    EXPECT_TRUE(this->timedRead(4, &ms).empty());
}

// Linux ends such a read at once with a failure (the tty hangs up); wine's serial port waits out
// the time-out. Neither waits longer, nor gives bytes.
TYPED_TEST_P(ConverterDeviceContract, AGoneDeviceEndsTheReadWithinItsTimeout) {
    this->bench.hangUp();
    ASSERT_FALSE(this->device.setTimeouts(1000, 100).failed());
    for (int i = 0; i < 2; ++i) {
        Bytes buf(100);
        const auto start = std::chrono::steady_clock::now();
        const links::sys::SerialDevice::Transfer t = this->device.read(buf.data(), static_cast<uint32_t>(buf.size()));
        EXPECT_EQ(t.count, 0u) << "read " << i;
        EXPECT_LT(MsSince(start), 1000 + kSlack) << "read " << i << " waited past its time-out for a device that is gone";
    }
}

TYPED_TEST_P(ConverterDeviceContract, WhatIsNoPortIsRefusedAndLeavesNothingOpen) {
    links::sys::SerialDevice other;
    links::SysError error;
    EXPECT_FALSE(other.open(this->bench.missing(), "the converter", 100, 100, &error));
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(error.failure, links::SysFailure::NotFound) << error.text();
}

REGISTER_TYPED_TEST_SUITE_P(ConverterDeviceContract, TakesTheSpeedAndFormatAndOpensForOneHolder,
                            AReadEndsWithAllItsBytesOrAtItsTimeout, ChangedTimeoutsHoldForTheFollowingReads,
                            WritesReachTheLineUntranslated, WaitingBytesAreCountedAndOnlyAReceivePurgeDropsThem,
                            AGoneDeviceEndsTheReadWithinItsTimeout, WhatIsNoPortIsRefusedAndLeavesNothingOpen);

}  // namespace contract
