// The view contract on the Windows view, under wine on a virtual X server.
#include "tests/ui/ViewContract.h"
#include "tests/ui/win32/Win32Bench.h"

namespace view_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ViewContract, ::testing::Types<win32_test::Win32Bench>);
}  // namespace view_contract
