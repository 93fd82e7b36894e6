// The machine's local wall-clock time and its time zone's standard bias.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
    uint32_t year;
    uint32_t month;   // 1..12
    uint32_t day;     // 1..31
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

// The local date and time to the second; no zone conversion.
LocalTime localNow();

// The current date and time in GMT, to the second.
LocalTime gmtNow();

// The GMT date and time of a local wall-clock time, with the offset the zone has in force then
// (summer time and half-hour zones included); false when the system cannot tell.
bool localToGmt(const LocalTime& local, LocalTime& gmt);

// Minutes to add to standard local time to reach GMT (positive west of Greenwich); the
// daylight-saving bias is not included.
int32_t standardBiasMinutes();

}  // namespace platform
