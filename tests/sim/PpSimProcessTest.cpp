// The real pp_sim binary on its own; the tool's exchanges with it are in tests/e2e.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SimProcess.h"

namespace {

using testing_support::SimProcess;

TEST(PpSimProcess, RefusesBadOptions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--address", "256"}, {"--framing", "sideways"}, {"--serial"}, {"--bogus"}}) {
        SimProcess sim(args);
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.waitExit(), 2) << args[0];
    }
}

}  // namespace
