// When the feed saw a record, and how old the record's own time of day is.
// Both come from the control program's clock, so a test can pin it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/basetypes.h"

struct ObservedTime {
    std::int64_t epochSeconds = 0;  // seconds since 1970, UTC
    LONG secondsOfDay = 0;          // local time of day, 0 to 86399
    std::string rfc3339;            // local time with its offset, e.g. 2026-12-22T07:30:05+01:00
};

// Now, by the clock DosGetDateTime reads.
ObservedTime ObserveNow();

// Seconds from lastUpdate to the moment observed, taking lastUpdate as the
// most recent such time of day that is not in the future: 23:59:50 seen at
// 00:00:10 is 20 seconds old. None when lastUpdate is not a time of day
// (below 0 or from 24:00:00 on).
std::optional<std::int64_t> AgeSeconds(LONG lastUpdate, const ObservedTime& observed);
