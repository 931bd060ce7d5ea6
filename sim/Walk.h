// A fitter walking through doors, in time: the door opens, a person passes every 0.2 s, and
// after the last one the door closes, once the counter has reported the walk (so that the
// tool saw the door open and every count), or 5 s after the last pass when nobody asks.
// Time is passed in, as on the bus: no clock, no thread, so tests step it by hand and pp_sim
// goes on answering polls while a walk is under way.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/PassageModel.h"
#include "sim/SimBus.h"
#include "sim/SimCounter.h"

namespace sim {

// What a walk did, as the simulator knows it.
struct WalkSummary {
    uint8_t address = 0;
    Way way = Way::In;
    unsigned passes = 0;
    WayTally tally;       // this walk's passes alone
    bool reported = true;  // the counter reported the whole walk before the door closed
};

class Walker {
public:
    using Time = SimBus::Time;
    static constexpr std::chrono::milliseconds kStep{200};
    static constexpr std::chrono::seconds kReportWait{5};

    // Opens the counter's door at now and starts n passes this way, the first one step later.
    // false, with the reason, when a walk is already under way through this door.
    bool start(SimCounter& counter, Way way, unsigned n, Time now, std::string* why);
    // Passes and door moves that are due by now.
    void advance(Time now);
    // When something next happens, if a walk is under way.
    std::optional<Time> nextEvent() const;
    bool walking() const { return !walks_.empty(); }

    // Called as each walk ends, its door closed.
    std::function<void(const WalkSummary&)> onDone;

private:
    struct Walk {
        SimCounter* counter = nullptr;
        Way way = Way::In;
        unsigned passes = 0, done = 0;
        Time started, closeAt{}, giveUpAt{};
        WayTally before;
        unsigned reportsBefore = 0;  // reports sent when the last pass was done
        bool waitingForReport = false, over = false;
    };
    // What the walk did, once it is over.
    std::optional<WalkSummary> step(Walk& w, Time now);

    std::vector<Walk> walks_;
};

// "walk done address 250 way in passes 20 missed 2 doubled 0 turned 0 counted 18 wrong_way 0":
// one line a script can read; counted and wrong_way are the counts the counter made in the
// walk's direction and in the other.
std::string DescribeWalk(const WalkSummary& s);

}  // namespace sim
