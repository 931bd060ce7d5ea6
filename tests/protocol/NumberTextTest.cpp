#include <gtest/gtest.h>

#include <limits>

#include "protocol/NumberText.h"

namespace {

// The float as the counter sent it, rounded once: 23.95f is a hair above 23.95 and shows 24.0.
TEST(OneDecimal, RoundsTheFloatAsSentToOneDigitWithAPoint) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {24.0f, "24.0"}, {24.06f, "24.1"}, {23.95f, "24.0"}, {0.0f, "0.0"},
        {-0.04f, "-0.0"}, {1e6f, "1000000.0"}, {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(proto::OneDecimal(c.value), c.text) << c.value;
}

}  // namespace
