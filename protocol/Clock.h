// Time of day for log lines, injectable so tests can fix it.
#pragma once

#include <ctime>
#include <string>

namespace proto {

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimeOfDay now() const = 0;
};

class SystemClock : public Clock {
public:
    TimeOfDay now() const override;
};

// "hh:mm:ss", 24-hour clock.
std::string FormatTime(const TimeOfDay& t);

// The local time of t, thread-safe on every system (localtime_r, or localtime_s on Windows);
// each system's folder has it.
std::tm LocalTime(std::time_t t);

}  // namespace proto
