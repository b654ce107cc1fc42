// The one-key actions on the selected node (drop now, drop after the call,
// offline, recycle, a broadcast message) and undo of the last write.
#pragma once

#include <string>

#include "platform/win/types.h"

// The command a typed character gives in the node list, or 0 for none.
USHORT NodeActionCommandForKey(ULONG flags, USHORT ch);

// A question that writes: No is its default. True for Yes.
bool AskYesNo(HWND client, const std::string& question);

// Runs an action or undo command; false when the command is none of them.
bool RunNodeActionCommand(HWND client, USHORT command);
