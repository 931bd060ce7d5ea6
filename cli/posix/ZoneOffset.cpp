/*
 * Formats the local time's UTC offset through strftime's %z, such as +0200.
 */
#include "cli/ZoneOffset.h"

namespace cli {

std::string ZoneOffset(std::time_t, const std::tm& local) {
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &local);
    return zone;
}

}  // namespace cli
