// Numbers from the counter as every face shows them.
#pragma once

#include <string>

namespace proto {

// One digit after a decimal point, whatever locale the process runs in (a window toolkit sets
// the user's locale at start, and a "%.1f" would then print a comma in Russian); "?" for what
// cannot be written so.
std::string OneDecimal(float value);

}  // namespace proto
