#include "platform/local_time.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace platform {

#if defined(_WIN32)

LocalTime localNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime { now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond };
}

int32_t standardBiasMinutes()
{
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return 0;
    return int32_t(zone.Bias);
}

#else

LocalTime localNow()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return LocalTime { uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday),
        uint32_t(local.tm_hour), uint32_t(local.tm_min), uint32_t(local.tm_sec) };
}

int32_t standardBiasMinutes()
{
    // The C library's zone data: `timezone` holds the standard zone's seconds west of GMT.
    tzset();
    return int32_t(timezone / 60);
}

#endif

}  // namespace platform
