// Invalid regions, WM_PAINT, presentation spaces and text drawing.
#include "platform/win/paint.h"

#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/tick_path.h"
#include "platform/win/geometry.h"
#include "platform/win/loop.h"
#include "platform/win/palette.h"

namespace win {

// The part outside the surface is cut off first, and an empty rest changes nothing. A window holds
// a single invalid rectangle, so two distant areas grow into one that also spans the cells between
// them. paintPending must be set here, because TakePaint does not look at the windows without it.
void InvalidateCells(HWND hwnd, const CellRect& cells) {
    Window* w = Find(hwnd);
    if (w == nullptr) return;
    const CellRect r = Intersect(cells, w->surface.Bounds());
    if (r.Empty()) return;
    w->invalid = Union(w->invalid, r);
    St().paintPending = true;
}

void InvalidateWindow(HWND hwnd, bool includeChildren) {
    Window* w = Find(hwnd);
    if (w == nullptr) return;
    InvalidateCells(hwnd, w->surface.Bounds());
    if (!includeChildren) return;
    // The walk goes over a copy of the child handles; a handle that no longer resolves is skipped
    // by the check above.
    const std::vector<HWND> children = w->children;
    for (HWND child : children) InvalidateWindow(child, true);
}

namespace {

// Searches depth first and tests a window before its children, so a parent is painted before what
// lies on it. A hidden window ends the search of its whole branch, and invalid regions in there
// wait until it is visible.
HWND FirstInvalid(HWND hwnd) {
    const Window* w = Find(hwnd);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0) return NULLHANDLE;
    if (!w->invalid.Empty()) return hwnd;
    for (HWND child : w->children) {
        if (HWND found = FirstInvalid(child)) return found;
    }
    return NULLHANDLE;
}

PresSpace* FindSpace(HPS hps) {
    auto& spaces = St().spaces;
    auto it = spaces.find(hps);
    return it == spaces.end() ? nullptr : &it->second;
}

// Handles come from a running counter. fromBeginPaint records who ends the space: WinEndPaint for
// those made by WinBeginPaint, WinReleasePS for the others.
HPS NewSpace(HWND hwnd, const CellRect& clip, bool fromBeginPaint) {
    WinState& s = St();
    const HPS hps = s.nextHps++;
    PresSpace ps;
    ps.hwnd = hwnd;
    ps.clip = clip;
    ps.fromBeginPaint = fromBeginPaint;
    s.spaces.emplace(hps, ps);
    return hps;
}

}  // namespace

// Makes a WM_PAINT on demand instead of queueing one. The invalid region is left alone, so the
// same window is found again until its procedure validates it through Painter or WinBeginPaint.
// paintPending falls only when a search finds nothing, which spares later turns the walk.
TICK_PATH bool TakePaint(QMSG& qmsg) {
    WinState& s = St();
    if (!s.paintPending) return false;
    const HWND hwnd = FirstInvalid(HWND_DESKTOP);
    if (hwnd == NULLHANDLE) {
        s.paintPending = false;
        return false;
    }
    qmsg = QMSG{hwnd, WM_PAINT, 0, 0, static_cast<ULONG>(NowMicros() / 1000)};
    return true;
}

// Takes the invalid region and clears it at once, so cells invalidated during the paint are kept
// for the next one. A second Painter made in the same paint would therefore get an empty clip. Ask
// Ok() before Win(), Cols() or Rows(), which use the window unchecked; the drawing methods do
// nothing without one.
Painter::Painter(HWND hwnd) : window_(Find(hwnd)) {
    if (window_ == nullptr) return;
    clip_ = window_->invalid;
    window_->invalid = CellRect{};
}

Painter::~Painter() = default;

void Painter::Fill(const CellRect& area, Rgb fg, Rgb bg, char32_t ch, std::uint8_t attr) {
    if (window_ == nullptr) return;
    window_->surface.Fill(area, Cell{ch, fg, bg, attr}, clip_);
}

void Painter::Put(int col, int row, const Cell& cell) {
    if (window_ != nullptr) window_->surface.Put(col, row, cell, clip_);
}

void Painter::Text(int col, int row, std::string_view cp437, const TextStyle& style) {
    if (window_ != nullptr) DrawText(window_->surface, clip_, col, row, cp437, style);
}

void Painter::Label(int col, int row, const MnemonicText& label, const TextStyle& style) {
    if (window_ != nullptr) DrawMnemonicText(window_->surface, clip_, col, row, label, style);
}

}  // namespace win

using win::Find;

// Moves the invalid region into the clip of a space and validates the window. A known space passed
// in is pointed at this window but keeps its fromBeginPaint flag, so one from WinGetPS outlives
// WinEndPaint. With a null or unknown handle a new space is made.
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* updateRect) {
    win::Window* w = Find(hwnd);
    if (w == nullptr) return NULLHANDLE;
    const win::CellRect clip = w->invalid;
    w->invalid = win::CellRect{};
    if (updateRect != nullptr) *updateRect = win::CellsToPixelRect(*w, clip);
    if (win::PresSpace* ps = hps != NULLHANDLE ? win::FindSpace(hps) : nullptr) {
        ps->hwnd = hwnd;
        ps->clip = clip;
        return hps;
    }
    return win::NewSpace(hwnd, clip, true);
}

BOOL WinEndPaint(HPS hps) {
    win::PresSpace* ps = win::FindSpace(hps);
    if (ps == nullptr) return FALSE;
    if (ps->fromBeginPaint) win::St().spaces.erase(hps);
    return TRUE;
}

// For drawing outside WM_PAINT: the clip is the whole surface, and the invalid region stays as it
// is. The space lasts until WinReleasePS.
HPS WinGetPS(HWND hwnd) {
    win::Window* w = Find(hwnd);
    if (w == nullptr) return NULLHANDLE;
    return win::NewSpace(hwnd, w->surface.Bounds(), false);
}

BOOL WinReleasePS(HPS hps) {
    if (win::FindSpace(hps) == nullptr) return FALSE;
    win::St().spaces.erase(hps);
    return TRUE;
}

BOOL GpiErase(HPS hps) {
    win::PresSpace* ps = win::FindSpace(hps);
    win::Window* w = ps != nullptr ? Find(ps->hwnd) : nullptr;
    if (w == nullptr) return FALSE;
    // The blank takes the window's own colours, not those set on the space with GpiSetColor or
    // GpiSetBackColor.
    const win::Cell blank{U' ', win::WindowForeground(*w), win::WindowBackground(*w), 0};
    w->surface.Fill(w->surface.Bounds(), blank, ps->clip);
    return TRUE;
}

// A null window means the desktop, and a null rectangle the whole window. Invalidating the whole
// desktop takes its children along even when includeChildren is FALSE.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren) {
    const HWND target = hwnd == NULLHANDLE ? HWND_DESKTOP : hwnd;
    win::Window* w = Find(target);
    if (w == nullptr) return FALSE;
    if (rect == nullptr) {
        win::InvalidateWindow(target, includeChildren != FALSE || target == HWND_DESKTOP);
        return TRUE;
    }
    win::InvalidateCells(target, win::PixelRectToCells(*w, *rect));
    if (includeChildren != FALSE) {
        // Children are invalidated whole, even where the rectangle does not touch them.
        const std::vector<HWND> children = w->children;
        for (HWND child : children) win::InvalidateWindow(child, true);
    }
    return TRUE;
}

// The region is ignored and the whole window invalidated, which can repaint more than was asked
// but not less.
BOOL WinInvalidateRegion(HWND hwnd, ULONG, BOOL includeChildren) {
    return WinInvalidateRect(hwnd, nullptr, includeChildren);
}

BOOL WinUpdateWindow(HWND hwnd) {
    if (win::State() == nullptr || Find(hwnd) == nullptr) return FALSE;
    // Each window is asked once: one whose procedure leaves it invalid is
    // taken as painted rather than asked for ever.
    std::vector<HWND> asked;
    // Each turn searches again from the top, because a procedure may destroy windows or invalidate
    // others while it paints.
    for (HWND w = win::FirstInvalid(hwnd); w != NULLHANDLE; w = win::FirstInvalid(hwnd)) {
        if (std::find(asked.begin(), asked.end(), w) != asked.end()) {
            // Clearing the region lets the search move on; otherwise it would find this window at
            // every turn. FirstInvalid has just resolved the handle, so Find cannot give null
            // here.
            Find(w)->invalid = win::CellRect{};
            continue;
        }
        asked.push_back(w);
        win::Send(w, WM_PAINT, 0, 0);
    }
    // Composed and flushed even when nothing was invalid, so drawing done earlier through WinGetPS
    // reaches the screen too.
    win::ComposeAndFlush();
    return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG color) {
    win::PresSpace* ps = win::FindSpace(hps);
    if (ps == nullptr) return FALSE;
    // Kept as given and resolved in GpiCharStringAt, since an index such as CLR_DEFAULT depends on
    // the window.
    ps->color = color;
    return TRUE;
}

BOOL GpiSetBackColor(HPS hps, LONG color) {
    win::PresSpace* ps = win::FindSpace(hps);
    if (ps == nullptr) return FALSE;
    ps->backColor = color;
    return TRUE;
}

BOOL GpiSetBackMix(HPS hps, LONG mix) {
    win::PresSpace* ps = win::FindSpace(hps);
    if (ps == nullptr) return FALSE;
    ps->backMix = mix;
    return TRUE;
}

// Draws count bytes, one cell each, and needs no terminating zero; the caller must have that many
// bytes behind text. The clip of the space limits what is written.
LONG GpiCharStringAt(HPS hps, const POINTL* at, LONG count, const char* text) {
    win::PresSpace* ps = win::FindSpace(hps);
    win::Window* w = ps != nullptr ? Find(ps->hwnd) : nullptr;
    if (w == nullptr || at == nullptr || text == nullptr || count <= 0) return FALSE;
    // The text goes in the cells that hold its baseline's pixels.
    int col = 0;
    int row = 0;
    win::PixelToCell(*w, at->x, at->y, col, row);
    win::TextStyle style;
    style.fg = win::ResolveColor(ps->color, *w, false);
    style.bg = win::ResolveColor(ps->backColor, *w, true);
    // Only BM_OVERPAINT fills the cells behind the text with the back colour; any other mix keeps
    // their background.
    style.keepBackground = ps->backMix != BM_OVERPAINT;
    win::DrawText(w->surface, ps->clip, col, row,
                  std::string_view(text, static_cast<std::size_t>(count)), style);
    return TRUE;
}
