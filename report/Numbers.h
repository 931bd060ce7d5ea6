// Numbers as the report writes them: a point for the decimals whatever the locale (a window
// toolkit sets the user's), so a file reads the same wherever it was made.
#pragma once

#include <optional>
#include <string>

namespace report {

// "0.0722": a share to four decimals; "" for none.
std::string Share(std::optional<double> share);
// "7.2 %": a share as a percentage to one decimal; "–" for none.
std::string Percent(std::optional<double> share);
// "+2", "-1", "0": a signed count.
std::string Signed(long long n);
// A number with up to two decimals and no trailing zeros: "2", "2.5", "0.25".
std::string Plain(double v);

}  // namespace report
