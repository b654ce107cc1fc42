// Our own line of the main window, in the room the menu bar leaves: what the
// list shows (filter, order, tags), the search's matches, and a watch-only
// screen. The frame's title and the list stay as they are.
#pragma once

#include <string>

enum class NoteItem { Search, Filter, Order, Tags, WatchOnly, Count };

// Sets one item ("" for none) and shows the items that have text, in the
// order above, apart by two spaces.
void SetNoteItem(NoteItem item, std::string text);
// The whole note as shown.
std::string NoteText();
void ClearNoteItems();
