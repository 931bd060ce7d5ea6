// The local zone's offset from UTC as ISO 8601 writes it ("+0300"), for time stamps in JSON.
// Each system's folder holds how it is found (cli/posix/, cli/windows/).
#pragma once

#include <ctime>
#include <string>

namespace cli {

// local is t in local time (proto::LocalTime).
std::string ZoneOffset(std::time_t t, const std::tm& local);

}  // namespace cli
