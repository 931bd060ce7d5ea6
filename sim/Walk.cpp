/*
 * Walker keeps one walk per counter and moves each along on the times it is given. start opens the
 * door and records the counter's tally and report count. advance runs step on every walk, which
 * makes the passes that are due, then waits for closeAt and for a complete report (or giveUpAt)
 * before closing the door and summing up. The caller is expected to call advance again at the time
 * nextEvent gives.
 */
#include "Walk.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {
// Field by field, the counts made since before: passed 25 now and 5 before gives 20.
WayTally Since(const WayTally& now, const WayTally& before) {
    return {now.passed - before.passed, now.missed - before.missed, now.doubled - before.doubled,
            now.turned - before.turned};
}
}  // namespace

bool Walker::start(SimCounter& counter, Way way, unsigned n, Time now, std::string* why) {
    // Walks are matched by counter pointer, so one counter has at most one walk.
    for (const Walk& w : walks_)
        if (w.counter == &counter) {
            if (why) *why = "a walk is already under way through this door";
            return false;
        }
    counter.setDoorOpen(true);
    Walk w;
    w.counter = &counter;
    w.way = way;
    w.passes = n;
    w.started = now;
    w.before = counter.passes(way);
    w.reportsBefore = counter.reportsSent();
    // With no passes, step's loop never runs, so the next advance checks the report at once.
    if (n == 0) {
        // Nobody walks: the door opens and closes once the counter has said so.
        w.closeAt = now;
        w.giveUpAt = now + kReportWait;
    }
    walks_.push_back(w);
    return true;
}

std::optional<WalkSummary> Walker::step(Walk& w, Time now) {
    // Catches up every pass that is due: pass k is due at started + k·kStep, so started 0 and now
    // 650 ms makes three passes.
    while (w.done < w.passes && w.started + kStep * (w.done + 1) <= now) {
        w.counter->pass(w.way);
        ++w.done;
        if (w.done == w.passes) {
            // Only a report sent after the last pass counts; the door closes one step after it.
            w.reportsBefore = w.counter->reportsSent();
            w.closeAt = w.started + kStep * (w.done + 1);
            w.giveUpAt = w.started + kStep * w.done + kReportWait;
        }
    }
    if (w.done < w.passes || now < w.closeAt) return std::nullopt;
    // Reported: a report went out after the last pass, took every count, and was acknowledged.
    const SimCounter& c = *w.counter;
    const bool reported = c.reportsSent() > w.reportsBefore && c.pendingIn() == 0 && c.pendingOut() == 0 &&
                          !c.awaitingAck();
    if (!reported && now < w.giveUpAt) {
        w.waitingForReport = true;
        return std::nullopt;
    }
    w.counter->setDoorOpen(false);
    WalkSummary s;
    s.address = c.address();
    s.way = w.way;
    s.passes = w.passes;
    s.tally = Since(c.passes(w.way), w.before);
    s.reported = reported;
    w.over = true;
    return s;
}

void Walker::advance(Time now) {
    std::vector<WalkSummary> ended;
    for (Walk& w : walks_)
        if (auto s = step(w, now)) ended.push_back(*s);
    // Ended walks are removed before onDone runs, so a walk started from onDone can use the same
    // door.
    std::erase_if(walks_, [](const Walk& w) { return w.over; });
    // Told only now: onDone may start the next walk.
    if (onDone)
        for (const WalkSummary& s : ended) onDone(s);
}

std::optional<Walker::Time> Walker::nextEvent() const {
    std::optional<Time> next;
    for (const Walk& w : walks_) {
        // The same times step waits for.
        const Time t = w.done < w.passes ? w.started + kStep * (w.done + 1) : w.waitingForReport ? w.giveUpAt : w.closeAt;
        if (!next || t < *next) next = t;
    }
    return next;
}

std::string DescribeWalk(const WalkSummary& s) {
    std::ostringstream o;
    o << "walk done address " << unsigned(s.address) << " way " << (s.way == Way::In ? "in" : "out") << " passes "
      << s.passes << " missed " << s.tally.missed << " doubled " << s.tally.doubled << " turned " << s.tally.turned
      << " counted " << s.tally.countedRightWay() << " wrong_way " << s.tally.countedWrongWay()
      << (s.reported ? "" : " unreported");
    return o.str();
}

}  // namespace sim
