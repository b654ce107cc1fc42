/*
 * Turns one reading of the local clock into UTC seconds, a second of the day and a text with its
 * offset, then measures a record's time of day against that reading.
 */
#include "platform/dos/observed_time.h"

#include <cstdio>
#include <ctime>

#include "platform/dos/doscalls.h"

namespace {

constexpr LONG kSecondsPerDay = 86400;

}  // namespace

ObservedTime ObserveNow() {
    DATETIME dt{};
    ObservedTime observed;
    // Without a clock reading the caller gets zeros and an empty text.
    if (DosGetDateTime(&dt) != NO_ERROR) return observed;
    std::tm fields{};
    fields.tm_year = dt.year - 1900;
    fields.tm_mon = dt.month - 1;
    fields.tm_mday = dt.day;
    fields.tm_hour = dt.hours;
    fields.tm_min = dt.minutes;
    fields.tm_sec = dt.seconds;
    // The fields are local time; timezone is minutes west of UTC.
    observed.epochSeconds = static_cast<std::int64_t>(::timegm(&fields)) + dt.timezone * 60;
    observed.secondsOfDay = dt.hours * 3600 + dt.minutes * 60 + dt.seconds;
    // The sign is split off so that / and % work on a positive number: timezone -90 gives +01:30,
    // and 90 gives -01:30.
    const int east = -dt.timezone;
    const int offset = east < 0 ? -east : east;
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d",
                  static_cast<unsigned>(dt.year), static_cast<unsigned>(dt.month),
                  static_cast<unsigned>(dt.day), static_cast<unsigned>(dt.hours),
                  static_cast<unsigned>(dt.minutes), static_cast<unsigned>(dt.seconds),
                  east < 0 ? '-' : '+', offset / 60, offset % 60);
    observed.rfc3339 = text;
    return observed;
}

std::optional<std::int64_t> AgeSeconds(LONG lastUpdate, const ObservedTime& observed) {
    if (lastUpdate < 0 || lastUpdate >= kSecondsPerDay) return std::nullopt;
    LONG age = observed.secondsOfDay - lastUpdate;
    // A negative difference means the time belongs to the day before. Whole days are lost: a
    // record 25 hours old counts as one hour old.
    if (age < 0) age += kSecondsPerDay;
    return age;
}
