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

// Minutes to add to standard local time to reach GMT (positive west of Greenwich); the
// daylight-saving bias is not included.
int32_t standardBiasMinutes();

}  // namespace platform
