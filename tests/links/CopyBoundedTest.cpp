// Texts into the fixed buffers of the converter interface: cut, terminated, and no byte written
// where there is no room even for the terminator.
#include <gtest/gtest.h>

#include <string>

#include "links/CopyBounded.h"

namespace {

struct CopyCase {
    const char* text;
    size_t size;           // the buffer's size as passed
    const char* expected;  // the buffer afterwards, up to its first zero
};

class CopyBoundedCases : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyBoundedCases, CutsToTheBufferAndTerminates) {
    const CopyCase& c = GetParam();
    char buf[8];
    std::string(sizeof buf, '#').copy(buf, sizeof buf);
    links::CopyBounded(c.text, buf, c.size);
    EXPECT_STREQ(std::string(buf, sizeof buf).c_str(), c.expected);
    // Nothing past the size given is touched.
    for (size_t i = c.size; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyBoundedCases,
                         ::testing::Values(CopyCase{"FT0001", 8, "FT0001"}, CopyCase{"FT000123", 8, "FT00012"},
                                           CopyCase{"", 8, ""}, CopyCase{"FT0001", 1, ""},
                                           CopyCase{"FT0001", 0, "########"}));

TEST(CopyBounded, NoBufferIsLeftAlone) { links::CopyBounded("FT0001", nullptr, 16); }

}  // namespace
