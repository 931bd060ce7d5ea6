/*
 * Reads the local time into a TimeOfDay and formats one as zero-padded hh:mm:ss.
 */
#include "Clock.h"

#include <cstdio>
#include <ctime>

namespace proto {

TimeOfDay SystemClock::now() const {
    const std::time_t t = std::time(nullptr);
    const std::tm tm = LocalTime(t);
    return {tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string FormatTime(const TimeOfDay& t) {
    char buf[16];
    // Taking each field modulo 100 keeps it at two digits, so the text always fits buf.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
    return buf;
}

}  // namespace proto
