// A one-key action on every tagged node, and undo of such a batch: one
// question that names how many and the first few, then each node its own
// commit under its own lock, each on the trail. A node whose record changed
// since the question is left alone and named.
#pragma once

#include "platform/win/types.h"

struct TaggedAction {
    const char* question;  // before " 3 tagged nodes" and after it
    const char* questionEnd;
    unsigned char status;
    bool broadcast;  // asks for the message first
};

void RunTaggedAction(HWND client, const TaggedAction& action);
// Takes back every write of the last batch, each where it still holds what
// was written.
void RunTaggedUndo(HWND client);
