/*
 * std::to_chars ignores the process locale, so the decimal separator stays a point even after a
 * window toolkit sets a comma locale.
 */
#include "NumberText.h"

#include <charconv>

namespace proto {

std::string OneDecimal(float value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace proto
