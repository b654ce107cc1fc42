/*
 * Decides which lines of the node list are shown and in what order, and keeps the sysop's tags.
 * The filter, order and tags live in g_view; a change by the sysop remakes the view at once
 * through Apply, while changes from a poll only set a flag that RefreshNodeView acts on later.
 * Apply tests each line, sorts those that pass and hands their indexes to the list box, whose
 * lines themselves do not move. Callers therefore deal with two numbers, a line's fixed index and
 * its place in the view, and must convert between them.
 */
#include "shell/node_view.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/app_state.h"
#include "platform/text/cp437.h"
#include "platform/text/decimal.h"
#include "platform/tick_path.h"
#include "platform/win/win.h"
#include "shell/node_finder.h"
#include "shell/node_match.h"
#include "shell/status_note.h"
#include "usernet/display_class.h"
#include "usernet/record_look.h"

namespace {

// shown and placeOf are inverses and must change together: with five lines and shown {4, 1},
// placeOf is {-1, 1, -1, -1, 0}.
struct ViewState {
    std::string typed;   // the text filter as typed
    std::string folded;  // its text, ! taken off, folded
    bool inverted = false;
    ClassFilter byClass = ClassFilter::None;
    NodeOrder order = NodeOrder::Number;
    bool reversed = false;

    // While this is false, place and index are the same number, and shown and placeOf are not
    // consulted.
    bool listHasView = false;  // the list box holds a view of ours
    bool changed = false;      // a line changed since the view was made
    std::vector<LONG> shown;   // the view's indexes, while there is one
    std::vector<int> placeOf;  // by index, -1 hidden; empty without a view
    // By line index, nonzero when tagged. It is sized at the first tag, so it can be shorter than
    // the list and needs a bounds check before a read.
    std::vector<unsigned char> tags;
    unsigned tagCount = 0;
};

ViewState g_view;

bool Active() {
    // Reversal counts by itself: plain node order turned round still needs a view.
    return !g_view.typed.empty() || g_view.byClass != ClassFilter::None ||
           g_view.order != NodeOrder::Number || g_view.reversed;
}

unsigned Lines() {
    if (g_app.hwndList == NULLHANDLE) return 0;
    return static_cast<unsigned>(LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYITEMCOUNT, 0, 0)));
}

bool ClassMatches(DisplayClass c) {
    switch (g_view.byClass) {
        case ClassFilter::None:
            return true;
        case ClassFilter::Callers:
            return HasCaller(c) || c == DisplayClass::ProbablyHung;
        case ClassFilter::NeedsSysop:
            // Wider than the jump in NodeViewNextNeedingSysop, which does not stop at a node that
            // is probably hung.
            return c == DisplayClass::NeedsSysop || c == DisplayClass::ActionPending ||
                   c == DisplayClass::ProbablyHung;
        case ClassFilter::Down:
            return c == DisplayClass::Down;
    }
    return true;
}

bool Matches(unsigned index) {
    if (!ClassMatches(NodeFinderClassOf(static_cast<int>(index)))) return false;
    if (g_view.typed.empty()) return true;
    // The inequality turns the answer round for a leading !: with "!bob", a line holding bob gives
    // true != true and is hidden.
    return NodeHoldsText(index, g_view.folded) != g_view.inverted;
}

// Lower first: a page, a drop waiting, a node probably hung, the rest.
int SysopRank(unsigned index) {
    switch (NodeFinderClassOf(static_cast<int>(index))) {
        case DisplayClass::NeedsSysop:
            return 0;
        case DisplayClass::ActionPending:
            return 1;
        case DisplayClass::ProbablyHung:
            return 2;
        default:
            return 3;
    }
}

void Sort(std::vector<LONG>& lines) {
    switch (g_view.order) {
        case NodeOrder::Number:
            break;
        case NodeOrder::NeedsSysopFirst: {
            std::stable_sort(lines.begin(), lines.end(), [](LONG a, LONG b) {
                return SysopRank(static_cast<unsigned>(a)) < SysopRank(static_cast<unsigned>(b));
            });
            break;
        }
        case NodeOrder::OldestUpdate: {
            // The oldest first; a record not read, or with no time of day, last.
            const std::int32_t now = SecondsOfDayNow();
            // Indexed by line, not by place. Working the ages out beforehand, against one reading
            // of the clock, keeps the comparisons consistent throughout the sort; -1 falls behind
            // an age of zero or more.
            std::vector<std::int64_t> age(Lines(), -1);
            for (const LONG i : lines) {
                age[static_cast<std::size_t>(i)] =
                    NodeUpdateAge(static_cast<unsigned>(i), now).value_or(-1);
            }
            std::stable_sort(lines.begin(), lines.end(), [&age](LONG a, LONG b) {
                return age[static_cast<std::size_t>(a)] > age[static_cast<std::size_t>(b)];
            });
            break;
        }
        case NodeOrder::CallerName: {
            // By name; lines with no caller after every caller.
            std::vector<std::string> name(Lines());
            for (const LONG i : lines) {
                name[static_cast<std::size_t>(i)] = NodeCallerFolded(static_cast<unsigned>(i));
            }
            std::stable_sort(lines.begin(), lines.end(), [&name](LONG a, LONG b) {
                const std::string& x = name[static_cast<std::size_t>(a)];
                const std::string& y = name[static_cast<std::size_t>(b)];
                // When just one name is empty, the line that has a name goes first; a plain
                // comparison would put the empty one in front.
                if (x.empty() != y.empty()) return y.empty();
                return x < y;
            });
            break;
        }
    }
    if (g_view.reversed) std::reverse(lines.begin(), lines.end());
}

const char* ClassName(ClassFilter filter) {
    switch (filter) {
        case ClassFilter::Callers:
            return "callers";
        case ClassFilter::NeedsSysop:
            return "needs the sysop";
        case ClassFilter::Down:
            return "down";
        case ClassFilter::None:
            break;
    }
    return "";
}

const char* OrderName(NodeOrder order) {
    switch (order) {
        case NodeOrder::NeedsSysopFirst:
            return "needs the sysop first";
        case NodeOrder::OldestUpdate:
            return "oldest update first";
        case NodeOrder::CallerName:
            return "by caller";
        case NodeOrder::Number:
            break;
    }
    return "by node";
}

// With class and text both set, the filter part reads like: filter: callers, "bob" 3/40. Both
// items are set on each call, with an empty string for a part not in force.
void ShowNote(unsigned matching, unsigned total) {
    std::string filter;
    if (g_view.byClass != ClassFilter::None || !g_view.typed.empty()) {
        filter = "filter: ";
        if (g_view.byClass != ClassFilter::None) filter += ClassName(g_view.byClass);
        if (!g_view.typed.empty()) {
            if (g_view.byClass != ClassFilter::None) filter += ", ";
            filter += "\"" + g_view.typed + "\"";
        }
        filter += " " + FormatDecimal(static_cast<LONG>(matching)) + "/" +
                  FormatDecimal(static_cast<LONG>(total));
    }
    SetNoteItem(NoteItem::Filter, filter);
    std::string order;
    if (g_view.order != NodeOrder::Number || g_view.reversed) {
        order = std::string("sort: ") + OrderName(g_view.order);
        if (g_view.reversed) order += ", turned round";
    }
    SetNoteItem(NoteItem::Order, order);
}

// Makes the view and gives it to the list. A change the sysop made moves the
// selection to the first line shown when its node is hidden by it.
void Apply(bool bySysop) {
    // Cleared even when there is no list yet: the filter and order stay in g_view, and
    // NodeViewLinesReplaced sets the flag again once lines are added.
    g_view.changed = false;
    const unsigned total = Lines();
    if (g_app.hwndList == NULLHANDLE) return;
    if (!Active()) {
        g_view.shown.clear();
        g_view.placeOf.clear();
        if (g_view.listHasView) WinSendMsg(g_app.hwndList, LM_SETVIEW, 0, 0);
        g_view.listHasView = false;
        ShowNote(total, total);
        return;
    }
    // Becomes -1 when no node is selected, which equals no line index below.
    const int selected = static_cast<int>(g_app.selectedNode) - 1;
    std::vector<LONG> lines;
    lines.reserve(total);
    unsigned matching = 0;
    for (unsigned i = 0; i < total; ++i) {
        const bool match = Matches(i);
        // A selected line kept only for the sysop's sake is not counted, so four lines may be
        // shown while the note says 3/40.
        matching += match ? 1 : 0;
        if (match || (!bySysop && static_cast<int>(i) == selected)) {
            lines.push_back(static_cast<LONG>(i));
        }
    }
    Sort(lines);
    g_view.shown = std::move(lines);
    g_view.placeOf.assign(total, -1);
    for (std::size_t p = 0; p < g_view.shown.size(); ++p) {
        g_view.placeOf[static_cast<std::size_t>(g_view.shown[p])] = static_cast<int>(p);
    }
    // An empty view is a view of nothing, never "no view": its pointer is not null.
    static const LONG kNoLine = -1;
    WinSendMsg(g_app.hwndList, LM_SETVIEW, MPFROMLONG(static_cast<LONG>(g_view.shown.size())),
               MPFROMP(g_view.shown.empty() ? &kNoLine : g_view.shown.data()));
    // Must be set before NodeViewPlaceOf is asked below; without it, that function would go by the
    // line count alone and report a hidden selection as shown.
    g_view.listHasView = true;
    if (bySysop && !g_view.shown.empty()) {
        // A new filter or order is seen from its top, the selection kept by
        // its node where it is shown, else on the first line.
        WinSendMsg(g_app.hwndList, LM_SETTOPINDEX, MPFROMLONG(g_view.shown.front()), 0);
        const LONG keep = NodeViewPlaceOf(selected) >= 0 ? selected : g_view.shown.front();
        WinSendMsg(g_app.hwndList, LM_SELECTITEM, MPFROMLONG(LIT_NONE), 0);
        WinSendMsg(g_app.hwndList, LM_SELECTITEM, MPFROMLONG(keep), MPFROMLONG(TRUE));
    }
    ShowNote(matching, total);
}

void ShowTagCount() {
    SetNoteItem(NoteItem::Tags, g_view.tagCount > 0
                                    ? FormatDecimal(static_cast<LONG>(g_view.tagCount)) + " tagged"
                                    : std::string());
}

void SetTag(int index, bool tag) {
    if (index < 0) return;
    const auto at = static_cast<std::size_t>(index);
    // If the index is still out of range after growing to the line count, the next test drops the
    // request.
    if (at >= g_view.tags.size()) g_view.tags.resize(Lines(), 0);
    // Leaving when the tag already stands as asked keeps tagCount equal to the number of nonzero
    // entries.
    if (at >= g_view.tags.size() || (g_view.tags[at] != 0) == tag) return;
    g_view.tags[at] = tag ? 1 : 0;
    // Adding unsigned -1 wraps round and so takes one away: a count of 3 becomes 2.
    g_view.tagCount += tag ? 1 : static_cast<unsigned>(-1);
    WinSendMsg(g_app.hwndList, LM_SETITEMMARK, MPFROMLONG(index), MPFROMLONG(tag ? TRUE : FALSE));
}

}  // namespace

void NodeViewSetText(const std::string& typed) {
    // Kept with its ! because the note and NodeViewText give it back as typed; only the folded
    // copy loses the mark.
    g_view.typed = typed;
    g_view.inverted = !typed.empty() && typed[0] == '!';
    g_view.folded = Cp437Folded(g_view.inverted ? typed.substr(1) : typed);
    Apply(true);
}

const std::string& NodeViewText() {
    return g_view.typed;
}

void NodeViewToggleClass(ClassFilter filter) {
    g_view.byClass = g_view.byClass == filter ? ClassFilter::None : filter;
    Apply(true);
}

ClassFilter NodeViewClass() {
    return g_view.byClass;
}

bool NodeViewFiltering() {
    return !g_view.typed.empty() || g_view.byClass != ClassFilter::None;
}

void NodeViewClearFilters() {
    // Order and reversal are left alone, so the list may still have a view afterwards.
    g_view.typed.clear();
    g_view.folded.clear();
    g_view.inverted = false;
    g_view.byClass = ClassFilter::None;
    Apply(true);
}

void NodeViewNextOrder() {
    // The 4 must match the number of NodeOrder values, which run from 0: CallerName, 3, goes to (3
    // + 1) % 4 = 0, Number. Reversal carries over to the new order.
    g_view.order = static_cast<NodeOrder>((static_cast<int>(g_view.order) + 1) % 4);
    Apply(true);
}

void NodeViewReverse() {
    g_view.reversed = !g_view.reversed;
    Apply(true);
}

NodeOrder NodeViewOrder() {
    return g_view.order;
}

bool NodeViewReversed() {
    return g_view.reversed;
}

void NodeViewReset() {
    // Sends nothing to the list box, so a view or marks it already holds are not taken off here.
    g_view = ViewState{};
    ClearNoteItems();
}

void NodeViewLineChanged() {
    // Only a flag, so a poll that changes many lines costs one remake at the next refresh rather
    // than one for each line.
    g_view.changed = true;
}

void NodeViewLinesReplaced() {
    // The list box has dropped its view and its marks with the lines.
    g_view.listHasView = false;
    // Filter and order survive the new lines, and this flag has them applied again at the next
    // refresh. Tags go because they are held by index, which may now belong to a different node.
    g_view.changed = true;
    g_view.tags.clear();
    g_view.tagCount = 0;
    g_view.shown.clear();
    g_view.placeOf.clear();
    ShowTagCount();
}

TICK_PATH void RefreshNodeView() {
    if (!g_view.changed) return;
    // With nothing to filter or sort and no view to take off, the list box already shows the lines
    // as they are.
    if (!Active() && !g_view.listHasView) {
        g_view.changed = false;
        return;
    }
    Apply(false);
}

unsigned NodeViewShownCount() {
    return g_view.listHasView ? static_cast<unsigned>(g_view.shown.size()) : Lines();
}

int NodeViewIndexAt(unsigned place) {
    // Without a view the place comes back unchecked; the caller keeps it below NodeViewShownCount.
    // With one, a place past the end gives -1.
    if (!g_view.listHasView) return static_cast<int>(place);
    return place < g_view.shown.size() ? static_cast<int>(g_view.shown[place]) : -1;
}

int NodeViewPlaceOf(int index) {
    if (index < 0) return -1;
    if (!g_view.listHasView) return index < static_cast<int>(Lines()) ? index : -1;
    return static_cast<std::size_t>(index) < g_view.placeOf.size()
               ? g_view.placeOf[static_cast<std::size_t>(index)]
               : -1;
}

int NodeViewNextNeedingSysop(int afterIndex) {
    if (!g_view.listHasView) return NodeFinderNextNeedingSysop(afterIndex);
    // Signed, because from can be -1 and is used in the sum below.
    const long count = static_cast<long>(g_view.shown.size());
    if (count == 0) return -1;
    const long from = NodeViewPlaceOf(afterIndex);  // -1: from the top
    // The whole round is made for pages before any pending drop is considered, so a page at the
    // far end wins over a drop on the very next line.
    for (const DisplayClass wanted : {DisplayClass::NeedsSysop, DisplayClass::ActionPending}) {
        for (long step = 1; step <= count; ++step) {
            // With five lines shown and from at 3, the steps visit places 4, 0, 1, 2 and 3, so the
            // starting line comes last and is found again if it is the only one. From -1 the first
            // step is place 0.
            const long at = ((from + step) % count + count) % count;
            const LONG index = g_view.shown[static_cast<std::size_t>(at)];
            if (NodeFinderClassOf(static_cast<int>(index)) == wanted)
                return static_cast<int>(index);
        }
    }
    return -1;
}

void NodeViewToggleTag(int index) {
    // A line beyond the end of tags counts as untagged, so toggling it sets the tag; SetTag turns
    // away a negative index.
    const bool tagged = index >= 0 && static_cast<std::size_t>(index) < g_view.tags.size() &&
                        g_view.tags[static_cast<std::size_t>(index)] != 0;
    SetTag(index, !tagged);
    ShowTagCount();
}

void NodeViewTagShown() {
    const unsigned shown = NodeViewShownCount();
    // Tags are added to those already set, and tagged lines hidden by the filter keep theirs.
    // SetTag does not alter the view, so the places hold still during the loop.
    for (unsigned p = 0; p < shown; ++p) SetTag(NodeViewIndexAt(p), true);
    ShowTagCount();
}

void NodeViewClearTags() {
    g_view.tags.clear();
    g_view.tagCount = 0;
    // One message takes all the marks off; emptying tags alone would leave them showing in the
    // list.
    if (g_app.hwndList != NULLHANDLE) WinSendMsg(g_app.hwndList, LM_CLEARMARKS, 0, 0);
    ShowTagCount();
}

unsigned NodeViewTagCount() {
    return g_view.tagCount;
}

std::vector<unsigned> NodeViewTaggedNodes() {
    std::vector<unsigned> nodes;
    for (std::size_t i = 0; i < g_view.tags.size(); ++i) {
        // Turns indexes into node numbers: tags at indexes 0 and 4 give nodes 1 and 5, whether or
        // not the filter shows them.
        if (g_view.tags[i] != 0) nodes.push_back(static_cast<unsigned>(i) + 1);
    }
    return nodes;
}
