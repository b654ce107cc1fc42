// How a record read whole is shown beside its text, judged at a time of day:
// its status's class, or probably hung once a caller's record is old enough.
#pragma once

#include "platform/basetypes.h"
#include "usernet/display_class.h"

// The local time of day in seconds since midnight; -1 when the clock cannot
// be read, and then no record is judged by its age.
LONG SecondsOfDayNow();

// The class of the record at `bytes` (kRecordSize of them) at that time of
// day, probably hung after hungAfterMinutes (NodeDisplayClass).
DisplayClass ClassOfRecord(const unsigned char* bytes, LONG secondsOfDay,
                           unsigned hungAfterMinutes);

// True when the record's look can change as it ages, with no write to it: a
// caller's record with a time of day, while ages are judged at all.
bool LookCanAge(const unsigned char* bytes, unsigned hungAfterMinutes);
