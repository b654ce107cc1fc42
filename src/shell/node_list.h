// The node list as the poller sees it: lines by zero-based index. The main
// window backs it with its list box; tests back it with a vector.
#pragma once

void NodeListAppend(const char* text);
void NodeListReplace(int index, const char* text);
void NodeListClear();
