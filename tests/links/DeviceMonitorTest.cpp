// The device monitor must never hold up the event loop that drains it.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "links/DeviceMonitor.h"

namespace {

TEST(DeviceMonitorTest, DrainingWithNothingPendingReturnsAtOnceWithNothing) {
    links::DeviceMonitor monitor;
    if (monitor.fd() >= 0) {
        EXPECT_NE(::fcntl(monitor.fd(), F_GETFL) & O_NONBLOCK, 0);
    }
    // Events may come from elsewhere on a live system; the point is that this returns.
    EXPECT_GE(monitor.drain(), 0);
    EXPECT_EQ(monitor.drain(), 0);
}

TEST(DeviceMonitorTest, AWatchThatCouldNotBeSetUpSaysWhy) {
    links::DeviceMonitor monitor;
    EXPECT_EQ(monitor.fd() < 0, monitor.setupError().failed()) << monitor.setupError().text();
}

}  // namespace
