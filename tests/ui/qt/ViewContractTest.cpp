// The view contract on the Qt view, on the offscreen platform (or the X server asked for).
#include "tests/ui/ViewContract.h"
#include "tests/ui/qt/QtBench.h"

namespace view_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ViewContract, ::testing::Types<qt_test::QtBench>);
}  // namespace view_contract
