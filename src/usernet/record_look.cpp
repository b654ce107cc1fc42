#include "usernet/record_look.h"

#include <cstdint>

#include "platform/dos/doscalls.h"
#include "platform/little_endian.h"
#include "platform/tick_path.h"
#include "usernet/node_record.h"

TICK_PATH LONG SecondsOfDayNow() {
    DATETIME now{};
    if (DosGetDateTime(&now) != NO_ERROR) return -1;
    return now.hours * 3600 + now.minutes * 60 + now.seconds;
}

TICK_PATH DisplayClass ClassOfRecord(const unsigned char* bytes, LONG secondsOfDay,
                                     unsigned hungAfterMinutes) {
    if (secondsOfDay < 0) return DisplayClassOf(bytes[kStatusOffset]);
    return NodeDisplayClass(bytes[kStatusOffset],
                            TimeOfDayAge(ReadLongLe(bytes + kLastUpdateOffset), secondsOfDay),
                            hungAfterMinutes);
}

bool LookCanAge(const unsigned char* bytes, unsigned hungAfterMinutes) {
    // Its class when new against its class when as old as can be: the rules
    // of which classes age stay in one place.
    const std::optional<std::int64_t> fresh =
        TimeOfDayAge(ReadLongLe(bytes + kLastUpdateOffset), 0);
    if (!fresh) return false;
    const unsigned char code = bytes[kStatusOffset];
    return NodeDisplayClass(code, 0, hungAfterMinutes) !=
           NodeDisplayClass(code, std::int64_t{1} << 40, hungAfterMinutes);
}
