// The list box: lines of CP437 text, one selected at most, with a vertical
// scroll bar and, with LS_HORZSCROLL, a horizontal one. Replacing a line costs
// O(1) and repaints only that line when it shows; a paint costs the lines in
// view, whatever the length of the list. A view (LM_SETVIEW) shows some of the
// items in an order of the owner's; top and cursor count lines shown, the
// selection and every message's index count items.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/geometry.h"
#include "platform/win/item_looks.h"
#include "platform/win/paint.h"
#include "platform/win/palette.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Keeps the highest item index at 65534, so that 0xFFFF stays free to mean LIT_END in IndexArg.
constexpr LONG kMaxItems = 65535;
// The answer to an insertion that is refused, and to a text length asked of an item that does not
// exist.
constexpr LONG kListError = -3;

// One list's state, hung on its window at WM_CREATE. Items, styles, marks and the selection go by
// item index; cursor and top go by line shown, and the two differ as soon as there is a view.
struct ListData : ClassData {
    std::vector<std::string> items;
    std::vector<ItemStyle> styles;  // beside items, one each
    LONG selected = LIT_NONE;       // an item
    LONG cursor = 0;                // a line shown
    LONG top = 0;                   // a line shown
    // The view: the items shown, in order, and where each item is shown
    // (-1 hidden). Without one, line i shows item i.
    bool hasView = false;
    // view and lineOf are each other's inverse: with five items and view {4, 1}, lineOf is {-1, 1,
    // -1, -1, 0}. SetView builds both together.
    std::vector<LONG> view;
    std::vector<LONG> lineOf;
    // Marks beside items, and how many there are: with none, no gutter.
    std::vector<unsigned char> marks;
    LONG markCount = 0;
    // Characters skipped at the left of each line's text; the gutter does not scroll with them.
    int hscroll = 0;
    std::size_t widest = 0;  // grows with the lines; shrinks only when all go

    // What each text row of the surface shows since the last paint, while the
    // surface is as that paint left it: a whole-list repaint (the owner
    // invalidates the list on every timer tick) draws only the rows that differ.
    struct ShownRow {
        // Set when a paint drew the row over its full text width; a row drawn in part stays
        // unknown and is drawn again by the next paint that reaches it.
        bool known = false;
        bool lit = false;
        ItemStyle style = kPlainItemStyle;
        Rgb fg = 0;
        Rgb bg = 0;
        // The text as put on the surface: scrolled, cut to the width and with the gutter in front,
        // so that a change in any of these shows as a difference.
        std::string text;
    };
    std::vector<ShownRow> shownRows;
    int shownCols = -1;
    // The surface's version at the end of the last paint. Another version means that shownRows no
    // longer describes the surface.
    std::uint64_t paintedVersion = 0;

    // What the last paint drew from, so that a paint with nothing new returns
    // at once: the owner invalidates the whole list on every tick.
    bool changedSincePaint = true;
    LONG paintedTop = -1;
    LONG paintedSelected = LIT_NONE;
    int paintedHScroll = -1;
    Rgb paintedFg = 0;
    Rgb paintedBg = 0;
};

// A list's window, data and text area, worked out afresh by ViewOf for each operation. The
// pointers are borrowed: fetch a new one after a call that may have destroyed or resized the
// window, as Press does after moving the focus.
struct ListView {
    Window* w = nullptr;
    ListData* d = nullptr;
    bool horzBar = false;
    int textCols = 0;
    int textRows = 0;
    LONG Count() const { return static_cast<LONG>(d->items.size()); }  // items
    // The number of lines there are to scroll through; hidden items do not count.
    LONG Shown() const { return d->hasView ? static_cast<LONG>(d->view.size()) : Count(); }
    // The item a line shows, and the line an item is shown on (-1: hidden).
    LONG ItemAt(LONG line) const {
        // The line is not checked here: callers first make sure that it is below Shown().
        return d->hasView ? d->view[static_cast<std::size_t>(line)] : line;
    }
    // An index outside the list gives -1 just as a hidden item does, so callers need a single test
    // for both.
    LONG LineOf(LONG item) const {
        if (item < 0 || item >= Count()) return -1;
        return d->hasView ? d->lineOf[static_cast<std::size_t>(item)] : item;
    }
    int Gutter() const { return d->markCount > 0 ? 2 : 0; }
};

// Gives an empty ListView, with w null, when the window is gone or holds no list data. The last
// column goes to the vertical bar and the last row to the horizontal one: a 20 by 10 surface with
// LS_HORZSCROLL leaves 19 by 9 for text. A surface a single cell wide or high keeps that cell for
// text.
ListView ViewOf(HWND hwnd) {
    ListView v;
    v.w = Find(hwnd);
    if (v.w == nullptr || (v.d = v.w->Data<ListData>()) == nullptr) return ListView{};
    const int cols = v.w->surface.Cols();
    const int rows = v.w->surface.Rows();
    v.horzBar = (v.w->style & LS_HORZSCROLL) != 0 && rows >= 2;
    v.textCols = cols >= 2 ? cols - 1 : cols;
    v.textRows = v.horzBar ? rows - 1 : rows;
    return v;
}

// An index that was passed as a 16-bit -1 arrives as 65535 and is turned into LIT_END here.
LONG IndexArg(MPARAM mp) {
    const LONG v = LONGFROMMP(mp);
    return v == 0xFFFF ? LIT_END : v;
}

// The gutter takes its columns from the text, so it adds to the range: widest 30, a gutter of 2
// and 20 text columns give 12. A widest line that has since been shortened still counts.
int MaxHScroll(const ListView& v) {
    return std::max(static_cast<int>(v.d->widest) + v.Gutter() - v.textCols, 0);
}

// Takes an item, not a line. The changed flag is set even when the item is hidden or scrolled off;
// the price is one paint that compares its rows instead of returning at once.
void InvalidateLine(const ListView& v, LONG item) {
    v.d->changedSincePaint = true;
    const LONG index = v.LineOf(item);
    if (index < 0 || index < v.d->top || index >= v.d->top + v.textRows) return;
    InvalidateCells(v.w->hwnd, {0, static_cast<int>(index - v.d->top), v.textCols, 1});
}

// Every cell is invalidated, but PaintList still skips the rows whose content turns out the same.
void InvalidateAll(const ListView& v) {
    v.d->changedSincePaint = true;
    InvalidateWindow(v.w->hwnd, false);
}

// Lines one notch of the mouse wheel scrolls, as most terminals' programs do.
constexpr LONG kWheelLines = 3;

// Scrolls to a line, held within the range that keeps the view full: 100 lines in 10 rows stop at
// top 90, and a list shorter than the view stays at 0. Callers also pass the present top, to bring
// it back into range after a size or count has changed.
void SetTop(const ListView& v, LONG top) {
    const LONG maxTop = std::max<LONG>(v.Shown() - v.textRows, 0);
    top = std::clamp<LONG>(top, 0, maxTop);
    if (top == v.d->top) return;
    v.d->top = top;
    InvalidateAll(v);
}

void EnsureVisible(const ListView& v, LONG index) {
    if (v.textRows <= 0) return;
    if (index < v.d->top) SetTop(v, index);
    if (index >= v.d->top + v.textRows) SetTop(v, index - v.textRows + 1);
}

// Moves the selection to an item, or clears it with LIT_NONE. Clearing leaves the cursor where it
// was, and ListKey goes on from there. Choosing the item already selected does nothing and sends
// no LN_SELECT.
void Select(HWND hwnd, LONG index, bool notify) {
    ListView v = ViewOf(hwnd);
    if (v.w == nullptr) return;
    if (index != LIT_NONE && v.LineOf(index) < 0) return;  // no such item, or not shown
    if (index == v.d->selected) return;
    // Must come before the assignment below, while selected still names the line that loses its
    // highlight.
    InvalidateLine(v, v.d->selected);
    v.d->selected = index;
    if (index != LIT_NONE) {
        v.d->cursor = v.LineOf(index);
        EnsureVisible(v, v.d->cursor);
        InvalidateLine(v, index);
    }
    // Last, when the list's state is complete: the owner may send the list further messages while
    // it handles this one, and v is not used afterwards.
    if (notify) NotifyOwner(hwnd, LN_SELECT);
}

// Takes the wanted offset rather than a step, and clamps it; WM_SIZE passes the present one to
// have it checked against the new width.
void HScroll(const ListView& v, int to) {
    to = std::clamp(to, 0, MaxHScroll(v));
    if (to == v.d->hscroll) return;
    v.d->hscroll = to;
    InvalidateAll(v);
}

// Items coming or going end the view and the marks: their indexes move.
void DropViewAndMarks(const ListView& v) {
    if (!v.d->hasView && v.d->markCount == 0) return;
    v.d->hasView = false;
    v.d->view.clear();
    v.d->lineOf.clear();
    v.d->marks.clear();
    v.d->markCount = 0;
    // The cursor was a line of the view; without one, lines and items are the same. With view {7,
    // 3} and item 3 selected, it goes from 1 to 3.
    v.d->cursor = v.d->selected != LIT_NONE ? v.d->selected : 0;
    InvalidateAll(v);
}

// Gives the index at which the item ended up, or kListError when the list is full. A null text
// makes an empty line.
MRESULT Insert(HWND hwnd, LONG index, const char* text) {
    ListView v = ViewOf(hwnd);
    DropViewAndMarks(v);
    if (v.Count() >= kMaxItems) return kListError;
    // LIT_END and any other index out of range mean the end of the list.
    if (index < 0 || index > v.Count()) index = v.Count();
    std::string line = text != nullptr ? text : "";
    // Measured before the next statement moves the string away.
    v.d->widest = std::max(v.d->widest, line.size());
    v.d->items.insert(v.d->items.begin() + index, std::move(line));
    // At the same place as the text, since styles are found by item index.
    v.d->styles.insert(v.d->styles.begin() + index, kPlainItemStyle);
    // The selection stays with its item: with item 5 selected, an insertion at 5 makes it 6.
    if (v.d->selected != LIT_NONE && v.d->selected >= index) ++v.d->selected;
    if (index < v.d->top + v.textRows) InvalidateAll(v);
    return index;
}

// Inserts a batch with one shift of the items behind it and one repaint. Gives the index of the
// first new item, or kListError.
MRESULT InsertMany(HWND hwnd, const LBOXINFO* info, const char* const* texts) {
    ListView v = ViewOf(hwnd);
    // A null array of texts is accepted just for a batch of no items.
    if (info == nullptr || (texts == nullptr && info->ulItemCount > 0)) return kListError;
    DropViewAndMarks(v);
    const LONG room = kMaxItems - v.Count();
    // With 65530 items there is room for 5, so a batch of 6 is refused as a whole, not cut short.
    if (static_cast<LONG>(info->ulItemCount) > room) return kListError;
    const auto count = static_cast<LONG>(info->ulItemCount);
    LONG index = info->lItemIndex;
    if (index < 0 || index > v.Count()) index = v.Count();
    std::vector<std::string>& items = v.d->items;
    if (index == v.Count()) {
        // At the end, as a list is filled: each line made in its place.
        const std::size_t needed = items.size() + static_cast<std::size_t>(count);
        // Reserving exactly what is needed would reallocate on every small batch. At least
        // doubling avoids that: from a capacity of 100, a need for 101 reserves 200, and a need
        // for 500 reserves 500.
        if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
        for (LONG i = 0; i < count; ++i) {
            items.emplace_back(texts[i] != nullptr ? texts[i] : "");
            v.d->widest = std::max(v.d->widest, items.back().size());
        }
    } else {
        // In the middle of the list the new lines are made aside first, so that the items behind
        // them shift once and not once per line.
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(count));
        for (LONG i = 0; i < count; ++i) {
            lines.emplace_back(texts[i] != nullptr ? texts[i] : "");
            v.d->widest = std::max(v.d->widest, lines.back().size());
        }
        items.insert(items.begin() + index, std::make_move_iterator(lines.begin()),
                     std::make_move_iterator(lines.end()));
    }
    v.d->styles.insert(v.d->styles.begin() + index, static_cast<std::size_t>(count),
                       kPlainItemStyle);
    // As in Insert, by the whole batch: item 5 selected and three items inserted at 2 give 8.
    if (v.d->selected != LIT_NONE && v.d->selected >= index) v.d->selected += count;
    if (count > 0 && index < v.d->top + v.textRows) InvalidateAll(v);
    return index;
}

// Styles a run of items. The run and the style are checked before anything changes, so a refused
// call leaves each item as it was.
MRESULT SetStyles(HWND hwnd, const LBOXINFO* info, ULONG style) {
    ListView v = ViewOf(hwnd);
    // The end of the run is worked out in 64 bits, where a large count cannot wrap round and pass.
    // A style may be as high as the number of registered looks, since the first look is style 1.
    if (info == nullptr || info->lItemIndex < 0 ||
        static_cast<std::uint64_t>(info->lItemIndex) + info->ulItemCount >
            static_cast<std::uint64_t>(v.Count()) ||
        style > RegisteredItemLooks().size()) {
        return FALSE;
    }
    const auto wanted = static_cast<ItemStyle>(style);
    const LONG end = info->lItemIndex + static_cast<LONG>(info->ulItemCount);
    for (LONG index = info->lItemIndex; index < end; ++index) {
        ItemStyle& now = v.d->styles[static_cast<std::size_t>(index)];
        // An item that has the style already costs no repaint.
        if (now == wanted) continue;
        now = wanted;
        InvalidateLine(v, index);
    }
    return TRUE;
}

MRESULT SetText(HWND hwnd, LONG index, const char* text) {
    ListView v = ViewOf(hwnd);
    if (index < 0 || index >= v.Count()) return FALSE;
    std::string& line = v.d->items[static_cast<std::size_t>(index)];
    // A view of the caller's text, so that comparing it with the line allocates nothing.
    const std::string_view wanted = text != nullptr ? text : "";
    if (line == wanted) return TRUE;  // the same text: nothing to draw
    line = wanted;
    if (line.size() > v.d->widest) {
        v.d->widest = line.size();
        // A new widest line lengthens the horizontal range, so the thumb may have to move: the
        // bar's row is repainted too.
        if (v.horzBar) InvalidateCells(hwnd, {0, v.textRows, v.w->surface.Cols(), 1});
    }
    // This also sets changedSincePaint, without which PaintList could return before it redraws the
    // bar invalidated above.
    InvalidateLine(v, index);
    return TRUE;
}

// Styles one item; FALSE for an index or a style that does not exist.
MRESULT SetStyle(HWND hwnd, LONG index, ULONG style) {
    ListView v = ViewOf(hwnd);
    if (index < 0 || index >= v.Count() || style > RegisteredItemLooks().size()) {
        return FALSE;
    }
    ItemStyle& now = v.d->styles[static_cast<std::size_t>(index)];
    const auto wanted = static_cast<ItemStyle>(style);
    if (now == wanted) return TRUE;  // the usual case on a tick: nothing to draw
    now = wanted;
    InvalidateLine(v, index);
    return TRUE;
}

// Gives the number of items left, which for a bad index is the unchanged count.
MRESULT Delete(HWND hwnd, LONG index) {
    ListView v = ViewOf(hwnd);
    if (index < 0 || index >= v.Count()) return v.Count();
    DropViewAndMarks(v);
    v.d->items.erase(v.d->items.begin() + index);
    v.d->styles.erase(v.d->styles.begin() + index);
    // Deleting the selected item leaves nothing selected and sends no LN_SELECT. An item further
    // down keeps its selection under its new index: with 5 selected, deleting 2 makes it 4.
    if (v.d->selected == index) v.d->selected = LIT_NONE;
    if (v.d->selected > index) --v.d->selected;
    v.d->cursor = std::clamp<LONG>(v.d->cursor, 0, std::max<LONG>(v.Count() - 1, 0));
    // The same top, clamped again: 20 items in 10 rows at top 10 become 19, and the top goes to 9.
    SetTop(v, v.d->top);
    InvalidateAll(v);
    return v.Count();
}

void DeleteAll(HWND hwnd) {
    ListView v = ViewOf(hwnd);
    DropViewAndMarks(v);
    v.d->items.clear();
    v.d->styles.clear();
    v.d->selected = LIT_NONE;
    v.d->cursor = 0;
    v.d->top = 0;
    v.d->hscroll = 0;
    // The one place where widest goes back: with no lines left, it can start again from nothing.
    v.d->widest = 0;
    InvalidateAll(v);
}

// Shows the given items in the given order. A null array ends the view, while an array with a
// count of 0 is a view that shows nothing. Indexes out of range and repeated ones are skipped, so
// the view may be shorter than count.
MRESULT SetView(HWND hwnd, ULONG count, const LONG* items) {
    ListView v = ViewOf(hwnd);
    ListData& d = *v.d;
    // Looked up in the old view, before it is cleared below.
    const LONG selectedLine = d.selected != LIT_NONE ? v.LineOf(d.selected) : -1;
    const LONG offset = selectedLine >= 0 ? selectedLine - d.top : 0;  // its row on screen
    d.hasView = items != nullptr;
    d.view.clear();
    d.lineOf.clear();
    if (d.hasView) {
        // The -1 also tells that an item has not been placed yet: {4, 1, 4} gives view {4, 1}, as
        // the second 4 finds its line set.
        d.lineOf.assign(d.items.size(), -1);
        d.view.reserve(count);
        for (ULONG i = 0; i < count; ++i) {
            const LONG item = items[i];
            if (item < 0 || item >= v.Count() || d.lineOf[static_cast<std::size_t>(item)] >= 0) {
                continue;  // not an item, or one shown already
            }
            // Set before the push, while the view's size is still the number of the line to be
            // added.
            d.lineOf[static_cast<std::size_t>(item)] = static_cast<LONG>(d.view.size());
            d.view.push_back(item);
        }
    }
    // Needed even where the top stays the same, because the rows now show other items.
    InvalidateAll(v);
    const LONG line = d.selected != LIT_NONE ? v.LineOf(d.selected) : -1;
    if (d.selected != LIT_NONE && line < 0) {
        // Its item is no longer shown: nothing is selected, as the owner hears.
        d.selected = LIT_NONE;
        d.cursor = 0;
        SetTop(v, 0);
        NotifyOwner(hwnd, LN_SELECT);
        return TRUE;
    }
    d.cursor = line >= 0 ? line : 0;
    // The selected line stays where it was on screen, where it can.
    SetTop(v, line >= 0 ? line - offset : d.top);
    // Scrolls when the selected line was off the screen before, or when clamping the top has moved
    // it out of view.
    if (line >= 0) EnsureVisible(v, line);
    return TRUE;
}

// Sets or takes away an item's mark; FALSE for an index out of range.
MRESULT SetMark(HWND hwnd, LONG index, bool mark) {
    ListView v = ViewOf(hwnd);
    ListData& d = *v.d;
    if (index < 0 || index >= v.Count()) return FALSE;
    // The marks get their room at first use: a list that has none keeps the vector empty.
    if (d.marks.size() < d.items.size()) d.marks.resize(d.items.size(), 0);
    unsigned char& now = d.marks[static_cast<std::size_t>(index)];
    // Marking twice must not count twice, since markCount decides whether there is a gutter.
    if ((now != 0) == mark) return TRUE;
    now = mark ? 1 : 0;
    d.markCount += mark ? 1 : -1;
    // The first mark and the last one bring and take the gutter on every line.
    if (d.markCount == (mark ? 1 : 0)) {
        InvalidateAll(v);
    } else {
        InvalidateLine(v, index);
    }
    return TRUE;
}

void ClearMarks(HWND hwnd) {
    ListView v = ViewOf(hwnd);
    if (v.d->markCount == 0) return;
    // An empty vector is allowed: PaintList checks its size before reading a mark, and SetMark
    // fills it again.
    v.d->marks.clear();
    v.d->markCount = 0;
    InvalidateAll(v);
}

// The low half of mp1 is the item and the high half the buffer's size, with room for the final
// NUL. A longer text is cut: "HELLO" into 4 bytes gives "HEL" and returns 3.
MRESULT QueryText(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    ListView v = ViewOf(hwnd);
    const LONG index = SHORT1FROMMP(mp1);
    const std::size_t size = SHORT2FROMMP(mp1);
    char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
    if (index >= v.Count() || buffer == nullptr || size == 0) return 0;
    const std::string& line = v.d->items[static_cast<std::size_t>(index)];
    const std::size_t n = std::min(line.size(), size - 1);
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
    return static_cast<MRESULT>(n);
}

// Moves the selection by a key; true when the key was a list key.
bool ListKey(HWND hwnd, USHORT vk) {
    ListView v = ViewOf(hwnd);
    // A page is one line less than the view, so that a line stays in sight from page to page: 9
    // for 10 rows, and at least 1.
    const LONG page = std::max(v.textRows - 1, 1);
    // Before anything is selected, the first move selects the line with the cursor.
    const bool none = v.d->selected == LIT_NONE;
    // The cursor is a line shown, so the keys follow the view's order and step over hidden items.
    const LONG at = v.d->cursor;
    LONG to = at;
    switch (vk) {
        case VK_UP:
            to = none ? at : at - 1;
            break;
        case VK_DOWN:
            to = none ? at : at + 1;
            break;
        case VK_PAGEUP:
            to = at - page;
            break;
        case VK_PAGEDOWN:
            to = at + page;
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = v.Shown() - 1;
            break;
        case VK_LEFT:
        case VK_RIGHT:
            // Without a horizontal bar these keys are not the list's, and they go on to the
            // default procedure.
            if (!v.horzBar) return false;
            HScroll(v, v.d->hscroll + (vk == VK_LEFT ? -1 : 1));
            return true;
        case VK_NEWLINE:
        case VK_ENTER:
            NotifyOwner(hwnd, LN_ENTER);
            return true;
        default:
            return false;
    }
    // The line is clamped first and then turned into an item, so going past either end stops at
    // the first or last line. In an empty list the key is taken but selects nothing.
    if (v.Shown() > 0) Select(hwnd, v.ItemAt(std::clamp<LONG>(to, 0, v.Shown() - 1)), true);
    return true;
}

// A press on a scroll bar: the arrows step, the track pages.
void ScrollBarPress(const ListView& v, int col, int row) {
    if (v.horzBar && row == v.textRows) {
        // The corner beside the right arrow counts as part of it: with 19 text columns, both
        // column 18 and column 19 step right.
        const int step = col == 0 ? -1 : col >= v.textCols - 1 ? 1 : 0;
        if (step != 0) {
            HScroll(v, v.d->hscroll + step);
        } else {
            // The half of the bar that was pressed decides the direction, not the side of the
            // thumb.
            HScroll(v, v.d->hscroll + (col < v.textCols / 2 ? -v.textCols : v.textCols));
        }
        return;
    }
    const LONG page = std::max(v.textRows - 1, 1);
    // With 10 rows, row 0 goes up a line and row 9 down a line; rows 1 to 4 page up and rows 5 to
    // 8 page down. The selection does not move.
    if (row == 0) {
        SetTop(v, v.d->top - 1);
    } else if (row >= v.textRows - 1) {
        SetTop(v, v.d->top + 1);
    } else {
        SetTop(v, v.d->top + (row < v.textRows / 2 ? -page : page));
    }
}

void Press(HWND hwnd, MPARAM mp1, bool twice) {
    ListView v = ViewOf(hwnd);
    int col = 0;
    int row = 0;
    // The halves are read as signed numbers, so a position left of or below the window's origin
    // stays negative.
    PixelToCell(*v.w, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)),
                col, row);
    SetFocusTo(hwnd);
    // The window may be gone after the focus has moved, so the view is fetched again and checked.
    v = ViewOf(hwnd);
    if (v.w == nullptr) return;
    if (col >= v.textCols || row >= v.textRows) {
        ScrollBarPress(v, col, row);
        return;
    }
    const LONG line = v.d->top + row;
    // A press below the last line moves the focus but leaves the selection alone.
    if (line >= v.Shown()) return;
    Select(hwnd, v.ItemAt(line), true);
    // The owner may have destroyed the list when Select notified it, hence the second look for the
    // window.
    if (twice && Find(hwnd) != nullptr) NotifyOwner(hwnd, LN_ENTER);
}

// Maps 0 to range onto the track's cells, rounding down, so the last cell is reached just at the
// end of the range: position 45 of 90 on 8 cells is 45 * 7 / 90, which is cell 3. The product is
// made in 64 bits.
int ThumbAt(LONG pos, LONG range, int trackLen) {
    if (range <= 0 || trackLen <= 1) return 0;
    return static_cast<int>((static_cast<long long>(pos) * (trackLen - 1)) / range);
}

// Each cell of the bars is put once, with its final glyph, so that a repaint
// that changes nothing changes no cell.
void PaintScrollBars(Painter& p, const ListView& v) {
    const Rgb fg = theme::kDarkGray;
    const Rgb bg = theme::kPaleGray;
    const Cell track{U'░', fg, bg, 0};
    const int cols = p.Cols();
    if (cols >= 2) {
        const int col = cols - 1;
        int thumb = -1;
        const LONG range = v.Shown() - v.textRows;
        // The track lies between the arrows: two rows shorter than the bar and starting at row 1.
        // When nothing can scroll, thumb stays -1 and matches no row.
        if (v.textRows >= 3 && range > 0) thumb = 1 + ThumbAt(v.d->top, range, v.textRows - 2);
        for (int row = 0; row < v.textRows; ++row) {
            Cell cell = track;
            if (v.textRows >= 2 && row == 0) cell = {U'▲', theme::kBlack, bg, 0};
            if (v.textRows >= 2 && row == v.textRows - 1) cell = {U'▼', theme::kBlack, bg, 0};
            if (row == thumb) cell = {U'█', fg, bg, 0};
            p.Put(col, row, cell);
        }
    }
    if (!v.horzBar) return;
    const int row = v.textRows;
    int thumb = -1;
    const int range = MaxHScroll(v);
    if (v.textCols >= 3 && range > 0) thumb = 1 + ThumbAt(v.d->hscroll, range, v.textCols - 2);
    for (int col = 0; col < cols; ++col) {
        Cell cell = track;
        // The corner under the vertical bar belongs to neither bar and is left blank.
        if (cols >= 2 && col == cols - 1) cell = {U' ', fg, bg, 0};
        if (v.textCols >= 2 && col == 0) cell = {U'◄', theme::kBlack, bg, 0};
        if (v.textCols >= 2 && col == v.textCols - 1) cell = {U'►', theme::kBlack, bg, 0};
        if (col == thumb) cell = {U'█', fg, bg, 0};
        p.Put(col, row, cell);
    }
}

// Draws in three stages: returns at once if nothing has changed, then compares each row in the
// clip with what it last showed and draws those that differ, then draws the bars if the clip
// reaches them. What it drew is noted for the next paint.
void PaintList(HWND hwnd) {
    Painter p(hwnd);
    ListView v = ViewOf(hwnd);
    if (!p.Ok() || v.w == nullptr) return;
    const Rgb fg = WindowForeground(*v.w);
    const Rgb bg = WindowBackground(*v.w);
    const CellRect clip = p.Clip();
    ListData& d = *v.d;
    auto& shown = d.shownRows;
    // Whether the surface and its size are as the last paint left them.
    const bool shownValid = d.paintedVersion == p.Win().surface.Version() &&
                            d.shownCols == v.textCols &&
                            shown.size() == static_cast<std::size_t>(std::max(v.textRows, 0));
    if (shownValid && !d.changedSincePaint && d.paintedTop == d.top &&
        d.paintedSelected == d.selected && d.paintedHScroll == d.hscroll && d.paintedFg == fg &&
        d.paintedBg == bg) {
        return;  // every cell already shows what it would be drawn with
    }
    const int firstRow = std::max(clip.row, 0);
    const int lastRow = std::min(clip.row + clip.rows, v.textRows);
    if (!shownValid) {
        // What the rows show is no longer known, so each is marked unknown and will be drawn.
        shown.assign(static_cast<std::size_t>(std::max(v.textRows, 0)), ListData::ShownRow{});
        d.shownCols = v.textCols;
    }
    // A row drawn inside a narrower clip may still show old cells beside it, so it is not recorded
    // as known.
    const bool wholeRows = clip.col <= 0 && clip.col + clip.cols >= v.textCols;
    bool allRowsDrawn = wholeRows && firstRow == 0 && lastRow == v.textRows;
    const int gutter = v.Gutter();
    std::string marked;  // a line with its gutter
    for (int r = firstRow; r < lastRow; ++r) {
        const LONG shownLine = d.top + r;
        const LONG index = shownLine < v.Shown() ? v.ItemAt(shownLine) : -1;
        const bool lit = index >= 0 && index == d.selected;
        TextStyle style = lit ? TextStyle{theme::kHighlightFg, theme::kHighlightBg, kAttrSelected}
                              : TextStyle{fg, bg, 0};
        std::string_view text;
        if (index >= 0) {
            const std::string& line = d.items[static_cast<std::size_t>(index)];
            style.itemStyle = d.styles[static_cast<std::size_t>(index)];
            const std::size_t from = static_cast<std::size_t>(d.hscroll);
            const auto room = static_cast<std::size_t>(std::max(v.textCols - gutter, 0));
            // The gutter stays in place while the text scrolls behind it: a marked "ABCDEF"
            // scrolled by 2 shows "* CDEF". In a text area one column wide, the gutter itself is
            // cut.
            if (gutter > 0) {
                const bool mark = static_cast<std::size_t>(index) < d.marks.size() &&
                                  d.marks[static_cast<std::size_t>(index)] != 0;
                marked.assign(mark ? "* " : "  ");
                if (from < line.size()) marked += std::string_view(line).substr(from, room);
                text = std::string_view(marked).substr(0, static_cast<std::size_t>(v.textCols));
            } else if (from < line.size()) {
                text = std::string_view(line).substr(from, static_cast<std::size_t>(v.textCols));
            }
        }
        ListData::ShownRow& row = shown[static_cast<std::size_t>(r)];
        if (row.known && row.lit == lit && row.style == style.itemStyle && row.fg == style.fg &&
            row.bg == style.bg && row.text == text) {
            continue;
        }
        // The whole width in the item's style, so a styled line is one bar.
        const Cell blank{U' ', style.fg, style.bg, style.attr, style.itemStyle};
        // The blanks start where the text ends, one byte of text being one cell, so that no cell
        // is put twice.
        for (int col = static_cast<int>(text.size()); col < v.textCols; ++col) p.Put(col, r, blank);
        if (!text.empty()) p.Text(0, r, text, style);
        row = ListData::ShownRow{wholeRows, lit,      style.itemStyle,
                                 style.fg,  style.bg, std::string(text)};
    }
    const bool bars = clip.col + clip.cols > v.textCols || clip.row + clip.rows > v.textRows;
    if (bars) PaintScrollBars(p, v);
    // Read after the drawing, so that this paint's own cells do not make the next paint distrust
    // shownRows.
    d.paintedVersion = p.Win().surface.Version();
    // Only a paint that covered every row and the bars knows the whole list is drawn.
    allRowsDrawn = allRowsDrawn && bars;
    // After a paint of a single line the flag stays set: the next paint compares its rows instead
    // of returning at once, until one paint has covered the whole list.
    d.changedSincePaint = !allRowsDrawn;
    d.paintedTop = d.top;
    d.paintedSelected = d.selected;
    d.paintedHScroll = d.hscroll;
    d.paintedFg = fg;
    d.paintedBg = bg;
}

}  // namespace

MRESULT ListBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    if (msg == WM_CREATE) {
        // Data that is already there is kept.
        if (w->Data<ListData>() == nullptr) w->data = std::make_unique<ListData>();
        return 0;
    }
    // This check is what lets the handlers below use ViewOf(hwnd).d without testing it for null.
    if (w->Data<ListData>() == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
        case WM_PAINT:
            PaintList(hwnd);
            return 0;
        case WM_SIZE: {
            ListView v = ViewOf(hwnd);
            // A taller list may have to scroll back to stay full: 100 lines at top 90 go to top 80
            // when 10 rows become 20. The selected line is brought into view after that.
            SetTop(v, v.d->top);
            if (v.d->selected != LIT_NONE && v.LineOf(v.d->selected) >= 0) {
                EnsureVisible(v, v.LineOf(v.d->selected));
            }
            HScroll(v, v.d->hscroll);
            InvalidateAll(v);
            return 0;
        }
        case LM_INSERTITEM:
            return Insert(hwnd, IndexArg(mp1), static_cast<const char*>(PVOIDFROMMP(mp2)));
        case LM_INSERTMULTITEMS:
            return InsertMany(hwnd, static_cast<const LBOXINFO*>(PVOIDFROMMP(mp1)),
                              static_cast<const char* const*>(PVOIDFROMMP(mp2)));
        case LM_SETITEMSTYLES:
            return SetStyles(hwnd, static_cast<const LBOXINFO*>(PVOIDFROMMP(mp1)),
                             static_cast<ULONG>(LONGFROMMP(mp2)));
        case LM_SETITEMTEXT:
            return SetText(hwnd, IndexArg(mp1), static_cast<const char*>(PVOIDFROMMP(mp2)));
        case LM_SETITEMSTYLE:
            return SetStyle(hwnd, IndexArg(mp1), static_cast<ULONG>(LONGFROMMP(mp2)));
        case LM_DELETEITEM:
            return Delete(hwnd, IndexArg(mp1));
        case LM_DELETEALL:
            DeleteAll(hwnd);
            return TRUE;
        case LM_QUERYITEMCOUNT:
            return ViewOf(hwnd).Count();
        case LM_SELECTITEM: {
            const LONG index = IndexArg(mp1);
            const LONG selected = ViewOf(hwnd).d->selected;
            // A FALSE mp2 clears the selection just when it names the selected item; for another
            // item it changes nothing. LIT_NONE clears whatever is selected.
            if (index == LIT_NONE || (mp2 == FALSE && index == selected)) {
                Select(hwnd, LIT_NONE, true);
            } else if (mp2 != FALSE) {
                Select(hwnd, index, true);
            }
            return TRUE;
        }
        case LM_QUERYSELECTION: {
            const LONG after = IndexArg(mp1);
            const LONG selected = ViewOf(hwnd).d->selected;
            // Lets a caller loop over selected items: with item 4 selected, LIT_FIRST gives 4, and
            // asking again after 4 gives LIT_NONE, which ends the loop.
            if (after == LIT_FIRST || selected > after) return selected;
            return LIT_NONE;
        }
        case LM_QUERYITEMTEXT:
            return QueryText(hwnd, mp1, mp2);
        case LM_QUERYITEMTEXTLENGTH: {
            ListView v = ViewOf(hwnd);
            const LONG index = IndexArg(mp1);
            if (index < 0 || index >= v.Count()) return kListError;
            // The length leaves out the final NUL, so a buffer for LM_QUERYITEMTEXT needs one byte
            // more.
            return static_cast<MRESULT>(v.d->items[static_cast<std::size_t>(index)].size());
        }
        case LM_QUERYTOPINDEX: {
            ListView v = ViewOf(hwnd);
            // Gives an item, not a line. In an empty list or view there is no item to look up, and
            // the top line's own number is given.
            return v.d->top < v.Shown() ? v.ItemAt(v.d->top) : v.d->top;
        }
        case LM_SETTOPINDEX: {
            ListView v = ViewOf(hwnd);
            // The index is an item; one that is hidden or does not exist leaves the list where it
            // is.
            const LONG line = v.LineOf(IndexArg(mp1));
            if (line >= 0) SetTop(v, line);
            return TRUE;
        }
        case LM_SETVIEW:
            return SetView(hwnd, static_cast<ULONG>(LONGFROMMP(mp1)),
                           static_cast<const LONG*>(PVOIDFROMMP(mp2)));
        case LM_QUERYVIEWCOUNT:
            return ViewOf(hwnd).Shown();
        case LM_SETITEMMARK:
            return SetMark(hwnd, IndexArg(mp1), mp2 != FALSE);
        case LM_CLEARMARKS:
            ClearMarks(hwnd);
            return TRUE;
        case WM_CHAR: {
            const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
            // Keys with Alt or Ctrl, plain characters and keys that ListKey does not know go to
            // the default procedure.
            if ((flags & KC_VIRTUALKEY) != 0 && (flags & (KC_ALT | KC_CTRL)) == 0 &&
                ListKey(hwnd, SHORT2FROMMP(mp2))) {
                return TRUE;
            }
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        case WM_VSCROLL: {
            const USHORT code = SHORT2FROMMP(mp2);
            if (code != SB_LINEUP && code != SB_LINEDOWN) return 0;
            ListView v = ViewOf(hwnd);
            // Each notch arrives as one of these codes. It scrolls the lines without touching the
            // selection or the cursor, and SetTop stops it at either end.
            SetTop(v, v.d->top + (code == SB_LINEUP ? -kWheelLines : kWheelLines));
            return TRUE;
        }
        case WM_BUTTON1DOWN:
            Press(hwnd, mp1, false);
            return TRUE;
        case WM_BUTTON1DBLCLK:
            Press(hwnd, mp1, true);
            return TRUE;
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace win
