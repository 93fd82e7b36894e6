// Runs a test under a fixed time zone. On POSIX the zone is set for the test and put back
// afterwards. Windows reads its zone from the system, which a test cannot change: there the
// zone only "matches" when the machine is in it (the Windows tests run under wine once with
// TZ=UTC and once more, for the zone tests, in other zones).
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "datetime/calendar.h"

class ScopedZone {
public:
#if defined(_WIN32)
    explicit ScopedZone(const char* zone)
    {
        static constexpr struct { const char* name; int hours; } kZones[] = {
            { "UTC", 0 }, { "EST5EDT", -5 }, { "IST-5:30", 5 },
        };
        matches_ = false;
        for (const auto& known : kZones)
            if (std::string(zone) == known.name)
                matches_ = localZoneOffsetHours() == known.hours;
    }
#else
    explicit ScopedZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
#endif
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

    bool matches() const { return matches_; }

private:
    std::optional<std::string> previous_;
    bool matches_ = true;
};

// Sets the zone for the rest of the test, or skips the test where that cannot be done.
#define REQUIRE_ZONE(zone)                                                                              \
    ScopedZone scopedZone(zone);                                                                         \
    if (!scopedZone.matches())                                                                           \
    GTEST_SKIP() << "the machine is not in zone " << (zone)
