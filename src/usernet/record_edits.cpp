/*
 * Changes a decoded record in memory and stamps it with the time of day; encoding and writing it
 * are left to the callers.
 */
#include "usernet/record_edits.h"

#include "platform/dos/doscalls.h"

std::string Capitals(std::string text) {
    for (char& c : text) {
        // For 'k', 107 - 97 + 65 = 75, which is 'K'; bytes above 127 fall outside the range.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

LONG TimeOfDayNow(LONG fallback) {
    DATETIME now{};
    if (DosGetDateTime(&now) != NO_ERROR) return fallback;
    // 13:05:09 gives 46800 + 300 + 9 = 47109; the count restarts at midnight.
    return now.hours * 3600 + now.minutes * 60 + now.seconds;
}

void ApplyEdits(NodeRecord& record, const NodeEdits& edits) {
    StoreFieldText(record.name, sizeof record.name, Capitals(edits.name));
    StoreFieldText(record.city, sizeof record.city, Capitals(edits.city));
    StoreFieldText(record.operation, sizeof record.operation, Capitals(edits.operation));
    // The field holds 80 characters, but the monitor writes at most 79.
    StoreFieldText(record.message, kMessageMax + 1, edits.message);
    // A flag already set in the record is never cleared here.
    if (edits.mailWaiting) record.mailWaiting = 1;
    record.lastUpdate = TimeOfDayNow(record.lastUpdate);
    if (edits.hasStatus) record.status = edits.status;
}

void ApplyAction(NodeRecord& record, unsigned char status, const std::string* message) {
    if (message != nullptr) StoreFieldText(record.message, kMessageMax + 1, *message);
    record.lastUpdate = TimeOfDayNow(record.lastUpdate);
    record.status = status;
}
