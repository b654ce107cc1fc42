// The one-line field on the node list's bottom row: a search (/) that moves
// the selection to the next node holding the text as the sysop types, or a
// text filter (\ or F) that the list follows as it is typed.
#pragma once

#include <string_view>

#include "platform/win/types.h"

enum class FindMode { Search, Filter };

// Whether the line at index holds the folded text; the local list's nodes by
// default, a remote host's where the lines are not the poller's.
using LineHoldsText = bool (*)(unsigned index, std::string_view foldedText);

void OpenFindField(HWND client, FindMode mode, LineHoldsText holds = nullptr);
bool FindFieldOpen();
// A key the field leaves to its owner while it is open (Enter, Esc, Up,
// Down and the rest): true, every key being the field's while it has the
// focus. A key from elsewhere (the list, clicked) closes the field, keeping
// what it found, and is not taken.
bool FindFieldKey(MPARAM mp1, MPARAM mp2);
// WM_CONTROL from a child of the client other than the list.
void FindFieldControl(USHORT id, USHORT code);
// The client changed size: the field stays on the list's bottom row.
void PlaceFindField();

// The next (or, with backwards, the previous) line in the order shown after
// the one at index whose node holds the folded text, round the end; -1 when
// none does. Counts the lines that do into matches, when given.
int NextNodeHolding(const std::string_view foldedText, int afterIndex, bool backwards,
                    unsigned* matches, LineHoldsText holds = nullptr);
