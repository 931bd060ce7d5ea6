#include "cli/ZoneOffset.h"

#include <cstdio>

namespace cli {

// Windows' %z is the zone's name, not its offset: the offset from the UTC fields instead.
std::string ZoneOffset(std::time_t t, const std::tm& local) {
    std::tm utc{};
    gmtime_s(&utc, &t);
    int days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
    const int offset = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', (offset < 0 ? -offset : offset) / 60 % 100,
                  (offset < 0 ? -offset : offset) % 60);
    return zone;
}

}  // namespace cli
