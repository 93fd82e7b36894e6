/*
 * Reads the machine's clock as local or GMT fields, converts a local wall-clock time to GMT, and
 * reports the standard zone bias. Windows uses the Win32 time calls, other systems the C library's
 * time functions. Both branches fill the same LocalTime fields, with the year in full and months
 * counted from 1.
 */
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

LocalTime gmtNow()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return LocalTime { now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond };
}

bool localToGmt(const LocalTime& local, LocalTime& gmt)
{
    // This is SYSTEMTIME's year range; outside it the conversion is not tried.
    if (local.year < 1601 || local.year > 30827)
        return false;
    SYSTEMTIME wall {};
    wall.wYear = WORD(local.year);
    wall.wMonth = WORD(local.month);
    wall.wDay = WORD(local.day);
    wall.wHour = WORD(local.hour);
    wall.wMinute = WORD(local.minute);
    wall.wSecond = WORD(local.second);
    SYSTEMTIME universal;
    // A null zone means the zone currently in force on the machine, whose rules decide summer time
    // for that date.
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &wall, &universal))
        return false;
    gmt = LocalTime { universal.wYear, universal.wMonth, universal.wDay, universal.wHour, universal.wMinute,
        universal.wSecond };
    return true;
}

int32_t standardBiasMinutes()
{
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return 0;
    // Bias is in minutes, with GMT = local + bias: a zone one hour east of Greenwich gives -60.
    return int32_t(zone.Bias);
}

#else

LocalTime localNow()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // struct tm counts years from 1900 and months from 0, hence the corrections.
    return LocalTime { uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday),
        uint32_t(local.tm_hour), uint32_t(local.tm_min), uint32_t(local.tm_sec) };
}

namespace {
LocalTime fromTm(const struct tm& fields)
{
    return LocalTime { uint32_t(fields.tm_year + 1900), uint32_t(fields.tm_mon + 1), uint32_t(fields.tm_mday),
        uint32_t(fields.tm_hour), uint32_t(fields.tm_min), uint32_t(fields.tm_sec) };
}
}  // namespace

LocalTime gmtNow()
{
    const time_t now = time(nullptr);
    struct tm universal;
    gmtime_r(&now, &universal);
    return fromTm(universal);
}

bool localToGmt(const LocalTime& local, LocalTime& gmt)
{
    // Outside these years the call fails before mktime is asked.
    if (local.year < 1900 || local.year > 9999)
        return false;
    struct tm wall {};
    wall.tm_year = int(local.year) - 1900;
    wall.tm_mon = int(local.month) - 1;
    wall.tm_mday = int(local.day);
    wall.tm_hour = int(local.hour);
    wall.tm_min = int(local.minute);
    wall.tm_sec = int(local.second);
    wall.tm_isdst = -1;  // the zone's rules say whether summer time is in force
    // mktime reads the fields as local time and normalises them; -1 signals a time it cannot
    // represent.
    const time_t instant = mktime(&wall);
    struct tm universal;
    if (instant == time_t(-1) || gmtime_r(&instant, &universal) == nullptr)
        return false;
    gmt = fromTm(universal);
    return true;
}

int32_t standardBiasMinutes()
{
    // The C library's zone data: `timezone` holds the standard zone's seconds west of GMT.
    tzset();
    // Example: a standard zone five hours west of Greenwich has timezone 18000, giving 300.
    return int32_t(timezone / 60);
}

#endif

}  // namespace platform
