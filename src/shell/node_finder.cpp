/*
 * Remembers the last class noted for each list line and finds lines by it. NodeFinderNote updates
 * the class and the paging count together, so the count needs no scan. The public functions share
 * one state, which starts empty.
 */
#include "shell/node_finder.h"

#include <cstddef>
#include <vector>

namespace {

struct FinderState {
    std::vector<DisplayClass> classes;  // by line; NotCurrent until a good read
    int paging = 0;
};

FinderState& State() {
    static FinderState state;
    return state;
}

// Searches forward from the line past `after`, wraps round and tries `after` itself last; -1 when
// nothing matches.
int NextOfClass(const std::vector<DisplayClass>& classes, int after, DisplayClass wanted) {
    const int count = static_cast<int>(classes.size());
    for (int step = 1; step <= count; ++step) {
        // Adding count keeps a negative remainder in range: with 5 lines, -2 becomes 3.
        const int at = ((after + step) % count + count) % count;
        if (classes[static_cast<std::size_t>(at)] == wanted) return at;
    }
    return -1;
}

}  // namespace

void NodeFinderNote(int index, DisplayClass displayClass) {
    FinderState& s = State();
    // A line that is not current keeps its last class and its place in the count.
    if (index < 0 || displayClass == DisplayClass::NotCurrent) return;
    const auto at = static_cast<std::size_t>(index);
    if (at >= s.classes.size()) s.classes.resize(at + 1, DisplayClass::NotCurrent);
    DisplayClass& was = s.classes[at];
    // Must run before the old class is overwritten: ActionPending to NeedsSysop adds 1, the way
    // back takes 1 off.
    s.paging += (displayClass == DisplayClass::NeedsSysop) - (was == DisplayClass::NeedsSysop);
    was = displayClass;
}

void NodeFinderClear() {
    State() = FinderState{};
}

DisplayClass NodeFinderClassOf(int index) {
    const FinderState& s = State();
    if (index < 0 || static_cast<std::size_t>(index) >= s.classes.size()) {
        return DisplayClass::NotCurrent;
    }
    return s.classes[static_cast<std::size_t>(index)];
}

int NodeFinderPagingCount() {
    return State().paging;
}

int NodeFinderNextNeedingSysop(int after) {
    const FinderState& s = State();
    if (s.classes.empty()) return -1;
    const int paging = NextOfClass(s.classes, after, DisplayClass::NeedsSysop);
    return paging >= 0 ? paging : NextOfClass(s.classes, after, DisplayClass::ActionPending);
}
