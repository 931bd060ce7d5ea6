#include "PassageModel.h"

namespace sim {

namespace {
bool Rate(double r) { return r >= 0.0 && r <= 1.0; }  // false for NaN too

// splitmix64: small, fast, and fully defined, so a seed gives the same walk everywhere.
uint64_t Next(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

bool CountingErrors::valid() const {
    // A hair of slack so that rates typed as 0.3, 0.3, 0.4 still add up.
    return Rate(miss) && Rate(doubled) && Rate(wrongWay) && miss + doubled + wrongWay <= 1.0 + 1e-9;
}

PassageModel::PassageModel(CountingErrors errors, uint64_t seed) : errors_(errors), seed_(seed), state_(seed) {}

PassOutcome PassageModel::next() {
    // 53 random bits: a uniform double in [0, 1).
    const double u = static_cast<double>(Next(state_) >> 11) * 0x1.0p-53;
    if (u < errors_.miss) return PassOutcome::Missed;
    if (u < errors_.miss + errors_.doubled) return PassOutcome::Doubled;
    if (u < errors_.miss + errors_.doubled + errors_.wrongWay) return PassOutcome::Turned;
    return PassOutcome::Counted;
}

}  // namespace sim
