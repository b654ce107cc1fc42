// Entry fields: one line of CP437 text with a limit, a cursor, insert and
// overwrite, scrolling sideways to keep the cursor in view.
#include <algorithm>
#include <string>

#include "platform/text/cp437.h"
#include "platform/win/controls.h"
#include "platform/win/paint.h"
#include "platform/win/palette.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Room for a full 149-character path without the program asking for it.
constexpr std::size_t kDefaultLimit = 256;

// Editing state of one field; the text itself is in Window::text. Code page 437 has one byte per
// character, so cursor and scroll are byte indexes that also count columns. The cursor may equal
// the text's length, which is where typing appends.
struct EntryData : ClassData {
    std::size_t limit = kDefaultLimit;
    std::size_t cursor = 0;
    std::size_t scroll = 0;
    bool overwrite = false;
    bool changed = false;
};

// The shared last step after a change to text, cursor or focus: it pulls the cursor back inside
// the text, then moves scroll just far enough to show it. With 10 columns, scroll 0 and cursor 10,
// scroll becomes 10 - 10 + 1 = 1 and the caret stands in column 9.
void Refresh(HWND hwnd) {
    Window* w = Find(hwnd);
    EntryData* d = w != nullptr ? w->Data<EntryData>() : nullptr;
    if (d == nullptr) return;
    d->cursor = std::min(d->cursor, w->text.size());
    // At least 1, since a width of 0 would set scroll to cursor + 1 and the unsigned cursor -
    // scroll below would wrap.
    const std::size_t width = static_cast<std::size_t>(std::max(w->surface.Cols(), 1));
    if (d->cursor < d->scroll) d->scroll = d->cursor;
    if (d->cursor >= d->scroll + width) d->scroll = d->cursor - width + 1;
    InvalidateWindow(hwnd, false);
    SetCaret(hwnd, static_cast<int>(d->cursor - d->scroll), 0, HasFocus(hwnd));
}

void Refuse() {
    St().display->Bell();
}

void TypeChar(Window& w, EntryData& d, USHORT ch) {
    const int byte = UnicodeToCp437(ch);
    if (byte <= 0) {
        Refuse();  // code page 437 has no such character
        return;
    }
    const char c = static_cast<char>(byte);
    // Overwriting keeps the length, so it works in a full field too; at the end of the text there
    // is nothing to replace, and the character is inserted under the limit.
    if (d.overwrite && d.cursor < w.text.size()) {
        w.text[d.cursor] = c;
    } else if (w.text.size() < d.limit) {
        w.text.insert(d.cursor, 1, c);
    } else {
        Refuse();
        return;
    }
    ++d.cursor;
    d.changed = true;
}

// True when the key was an editing key of the field.
bool EditKey(Window& w, EntryData& d, USHORT vk) {
    switch (vk) {
        case VK_LEFT:
            // At the edge the key is still taken, so OnChar does not hand it to WinDefWindowProc.
            if (d.cursor > 0) --d.cursor;
            return true;
        case VK_RIGHT:
            if (d.cursor < w.text.size()) ++d.cursor;
            return true;
        case VK_HOME:
            d.cursor = 0;
            return true;
        case VK_END:
            d.cursor = w.text.size();
            return true;
        case VK_BACKSPACE:
            if (d.cursor > 0) {
                w.text.erase(--d.cursor, 1);
                d.changed = true;
            }
            return true;
        case VK_DELETE:
            if (d.cursor < w.text.size()) {
                w.text.erase(d.cursor, 1);
                d.changed = true;
            }
            return true;
        case VK_INSERT:
            d.overwrite = !d.overwrite;
            return true;
        default:
            return false;
    }
}

MRESULT OnChar(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    Window* w = Find(hwnd);
    EntryData* d = w->Data<EntryData>();
    const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
    const USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    if ((flags & (KC_ALT | KC_CTRL)) == 0) {
        // Kept to tell edits from cursor moves and refused characters, which are taken but send no
        // EN_CHANGE.
        const std::string before = w->text;
        bool taken = false;
        // A virtual key that does no editing goes on to WinDefWindowProc even when it carries a
        // character; the space is the exception and is typed.
        if ((flags & KC_VIRTUALKEY) != 0 && vk != VK_SPACE && EditKey(*w, *d, vk)) {
            taken = true;
        } else if ((flags & KC_CHAR) != 0 && ((flags & KC_VIRTUALKEY) == 0 || vk == VK_SPACE)) {
            TypeChar(*w, *d, ch);
            taken = true;
        }
        if (taken) {
            Refresh(hwnd);
            // The owner may follow the text as it is typed (a search).
            if (w->text != before) NotifyOwner(hwnd, EN_CHANGE);
            return TRUE;
        }
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

void PaintEntry(HWND hwnd) {
    Painter p(hwnd);
    if (!p.Ok()) return;
    Window& w = p.Win();
    const EntryData* d = w.Data<EntryData>();
    const Rgb fg = WindowForeground(w);
    const Rgb bg = WindowBackground(w);
    p.Fill(w.surface.Bounds(), fg, bg, U' ', kAttrField);
    // Scroll can equal the length, as in an empty field; substr would throw for a start beyond it.
    if (d == nullptr || d->scroll >= w.text.size()) return;
    const std::string_view shown = std::string_view(w.text).substr(d->scroll);
    p.Text(0, 0, shown.substr(0, static_cast<std::size_t>(p.Cols())),
           TextStyle{fg, bg, kAttrField});
}

}  // namespace

MRESULT EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    EntryData* d = w->Data<EntryData>();
    switch (msg) {
        case WM_CREATE:
            if (d == nullptr) w->data = std::make_unique<EntryData>();
            return 0;
        case WM_PAINT:
            PaintEntry(hwnd);
            return 0;
        case WM_SETTEXT_INTERNAL:
            w->text = reinterpret_cast<const char*>(mp1);
            if (w->text.size() > d->limit) w->text.resize(d->limit);
            d->cursor = 0;
            d->scroll = 0;
            // Text set by the program counts as a change too, until EM_QUERYCHANGED reads and
            // clears the flag.
            d->changed = true;
            Refresh(hwnd);
            return TRUE;
        case EM_SETTEXTLIMIT:
            d->limit = SHORT1FROMMP(mp1);
            if (w->text.size() > d->limit) w->text.resize(d->limit);
            Refresh(hwnd);
            return TRUE;
        case EM_QUERYCHANGED: {
            const bool changed = d->changed;
            d->changed = false;
            return changed ? TRUE : FALSE;
        }
        case WM_CHAR:
            return OnChar(hwnd, mp1, mp2);
        case WM_SETFOCUS:
            // TRUE in mp2 means the focus arrives, FALSE that it leaves; Refresh serves both, as
            // it takes the caret's visibility from HasFocus.
            if (mp2 != FALSE) d->cursor = w->text.size();  // ready to add or take back
            Refresh(hwnd);
            return 0;
        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK: {
            if (!IsEnabled(hwnd)) return TRUE;
            SetFocusTo(hwnd);
            const int col = SHORT1FROMMP(mp1) / St().cellWidth;
            // Looked up again because SetFocusTo sends messages, and a handler may have destroyed
            // the field.
            d = Find(hwnd) != nullptr ? Find(hwnd)->Data<EntryData>() : nullptr;
            if (d == nullptr) return TRUE;
            // Set after the focus change, which moves the cursor to the end. With scroll 5, a
            // click in column 3 gives 8, or the end of a shorter text.
            d->cursor = std::min(d->scroll + static_cast<std::size_t>(std::max(col, 0)),
                                 Find(hwnd)->text.size());
            Refresh(hwnd);
            return TRUE;
        }
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace win
