// What a write changes in a record: Node Edit's edits and the one-key actions
// (a status, and for a broadcast the message), each stamped with the time of
// day as Node Edit stamps it.
#pragma once

#include <string>

#include "usernet/node_record.h"

struct NodeEdits {
    bool hasStatus = false;  // false: keep the status that was read
    unsigned char status = 0;
    bool mailWaiting = false;  // false: keep the flag that was read
    std::string name, city, operation, message;
};

// Only the letters a to z become capitals; other bytes stay.
std::string Capitals(std::string text);

// The local time of day in seconds, or fallback when the clock cannot be read.
LONG TimeOfDayNow(LONG fallback);

// Node Edit's edits: name, city and operation in capitals, the message as
// typed, the flag set only when checked, the status only when chosen.
void ApplyEdits(NodeRecord& record, const NodeEdits& edits);

// An action: the status, and the message when one is given; nothing else but
// the time of day.
void ApplyAction(NodeRecord& record, unsigned char status, const std::string* message);
