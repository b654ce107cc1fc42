// What the node list shows of the nodes, and in what order: a filter by text
// or by class, a sort, and the tags. A view over the list box only: the
// poller still reads every node in its own order, and every line keeps its
// index (line i is node i + 1), as the selection and every write do.
#pragma once

#include <string>
#include <vector>

enum class ClassFilter { None, Callers, NeedsSysop, Down };
enum class NodeOrder { Number, NeedsSysopFirst, OldestUpdate, CallerName };

// The text filter as typed (code page 437); a leading ! shows the nodes
// without the text. "" shows every node.
void NodeViewSetText(const std::string& typed);
const std::string& NodeViewText();
// The same class again shows every class.
void NodeViewToggleClass(ClassFilter filter);
ClassFilter NodeViewClass();
bool NodeViewFiltering();
void NodeViewClearFilters();

// Node number, needs the sysop first, oldest update first, caller name; and
// round again.
void NodeViewNextOrder();
void NodeViewReverse();
NodeOrder NodeViewOrder();
bool NodeViewReversed();

// Every node shown in node order, no tags, our line empty (a new run's list).
void NodeViewReset();

// A line's text or class changed: the view is made again at the next refresh.
void NodeViewLineChanged();
// Lines came or went (the list filled anew): the tags go, the view is made again.
void NodeViewLinesReplaced();
// Makes the view again when a line changed since the last time (each tick). The
// selected node stays shown even when it no longer matches, so that a node
// being asked about or edited does not vanish from under the sysop.
void RefreshNodeView();

// The lines shown, in order: their count, the index at a place, and the place
// of an index (-1 when it is not shown).
unsigned NodeViewShownCount();
int NodeViewIndexAt(unsigned place);
int NodeViewPlaceOf(int index);

// N in the order shown: the next line after the one at index (round the
// end) whose node pages the sysop, or failing that whose drop is pending; -1
// when no line shown does.
int NodeViewNextNeedingSysop(int afterIndex);

// Tags, by line index; the list marks each tagged line.
void NodeViewToggleTag(int index);
void NodeViewTagShown();
void NodeViewClearTags();
unsigned NodeViewTagCount();
// The tagged nodes (numbers, 1-based), lowest first.
std::vector<unsigned> NodeViewTaggedNodes();
