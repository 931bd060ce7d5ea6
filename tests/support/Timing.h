// Time in tests: waiting for something to happen, and the room an upper time bound leaves.
//
// A test that needs the far end to have done something waits until it can see it done (bytes
// queued, a line logged, a counter moved), looking again every few milliseconds up to a bound
// that only a fault reaches; it never sleeps a fixed while and then looks once. An upper bound
// on how long something took is the expected time plus kSlack, and a test makes the slow
// behaviour it rules out slower than that, so the bound still tells the two apart.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// What a thread may lose to a loaded machine: sanitizers, ctest running tests side by side on
// two cores, wine's scheduling.
constexpr long long kSlack = 2000;

// How long a wait for something that normally takes milliseconds may last before it counts as
// never having happened.
constexpr std::chrono::milliseconds kPatience{10000};

// True as soon as done() holds; false when it still does not after timeout (it is asked once
// more at the end, so a slow machine that got there in the meantime still passes).
template <class Predicate>
bool WaitUntil(Predicate&& done, std::chrono::milliseconds timeout = kPatience,
               std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace testing_support
