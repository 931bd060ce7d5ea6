/*
 * Formats report numbers with std::to_chars, so the locale never changes the decimal point; each
 * function taking a double turns an absent or non-finite value into a fixed mark before
 * formatting.
 */
#include "report/Numbers.h"

#include <charconv>
#include <cmath>

namespace report {

namespace {

std::string Fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

}  // namespace

std::string Share(std::optional<double> share) {
    if (!share || !std::isfinite(*share)) return "";
    return Fixed(*share, 4);
}

std::string Percent(std::optional<double> share) {
    if (!share || !std::isfinite(*share)) return "\u2013";
    // 0.0722 becomes "7.2" followed by a no-break space and a percent sign.
    return Fixed(*share * 100.0, 1) + "\u00a0%";
}

std::string Signed(long long n) {
    std::string s = n > 0 ? "+" : "";
    s += std::to_string(n);
    return s;
}

// Rounds to hundredths, then trims trailing zeros and a bare point: 2.499 gives "2.50" and then
// "2.5"; 2.0 gives "2".
std::string Plain(double v) {
    if (!std::isfinite(v)) return "?";
    std::string s = Fixed(std::round(v * 100.0) / 100.0, 2);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace report
