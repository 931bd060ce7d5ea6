// How a counter gets a person's pass through the door wrong, at chosen rates and repeatably
// from a seed: the simulated counter counts like a real one, and a test can compare what the
// tool measured with what the simulator knows it did.
#pragma once

#include <cstdint>

namespace sim {

enum class Way { In, Out };

// The share of passes, each 0..1 and together at most 1, that are missed (counted not at
// all), doubled (counted twice, the right way) or turned (counted once, the wrong way).
struct CountingErrors {
    double miss = 0, doubled = 0, wrongWay = 0;

    bool valid() const;
};

enum class PassOutcome { Counted, Missed, Doubled, Turned };

// One direction's passes and what became of them.
struct WayTally {
    unsigned passed = 0, missed = 0, doubled = 0, turned = 0;

    // Counts the counter made in the pass's direction and in the other.
    unsigned countedRightWay() const { return passed - missed - turned + doubled; }
    unsigned countedWrongWay() const { return turned; }
};

class PassageModel {
public:
    explicit PassageModel(CountingErrors errors = {}, uint64_t seed = 1);

    const CountingErrors& errors() const { return errors_; }
    uint64_t seed() const { return seed_; }

    // What becomes of the next pass: one draw, the same sequence for the same seed on every
    // system (the standard distributions are not the same across libraries).
    PassOutcome next();

private:
    CountingErrors errors_;
    uint64_t seed_;
    uint64_t state_;
};

}  // namespace sim
