/*
 * Breaks a time_t into local calendar fields with Windows' localtime_s.
 */
#include "protocol/Clock.h"

namespace proto {

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace proto
