/*
 * Runs the menu bar and its pull-downs for one frame at a time, and draws both in character cells.
 * Keys, bar presses and open requests change the single g_menu state, and the drawing code reads
 * it to light the current item. Opening builds a list of entries from a template and creates a
 * popup window sized to them. Choosing an entry closes the menus first and then posts a command
 * message, so the receiver runs with no menu open. CloseMenus wipes the whole state, so callers
 * read what they need before calling it and set the new frame after it.
 */
#include "platform/win/menu.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/win/frame.h"
#include "platform/win/geometry.h"
#include "platform/win/loop.h"
#include "platform/win/palette.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// One menu line in the form the popup and the bar draw it, built by EntryOf from a template item.
// A separator is also marked disabled, so stepping and choosing need only test that one flag.
struct MenuEntry {
    MnemonicText label;
    std::string accelText;  // shown right-aligned
    ULONG id = 0;
    bool separator = false;
    bool disabled = false;
    std::span<const MENUITEMTEMPLATE> submenu;
};

// The one menu that may be active. A frame of NULLHANDLE means none is. With a frame set and no
// popup, the bar has the keys but nothing is pulled down. For a system menu barItem stays -1, as
// it belongs to no bar item; popupItem is -1 when the popup has no enabled entry.
struct MenuState {
    HWND frame = NULLHANDLE;
    bool system = false;
    int barItem = -1;
    HWND popup = NULLHANDLE;
    std::vector<MenuEntry> items;
    int popupItem = -1;
};

MenuState g_menu;

constexpr MENUITEMTEMPLATE kSystemItems[] = {
    {"~Restore", SC_RESTORE, MIS_TEXT, 0},     {"~Move", SC_MOVE, MIS_TEXT, 0},
    {"~Size", SC_SIZE, MIS_TEXT, 0},           {"Mi~nimize", SC_MINIMIZE, MIS_TEXT, 0},
    {"Ma~ximize", SC_MAXIMIZE, MIS_TEXT, 0},   {"", 0, MIS_SEPARATOR, 0},
    {"~Close\tAlt+F4", SC_CLOSE, MIS_TEXT, 0},
};

// Splits the text at the first tab: "~Close\tAlt+F4" has it at index 6, giving the label source
// "~Close" and the accelerator "Alt+F4". Without a tab, find returns npos and substr(0, npos)
// takes the whole text. A null text counts as empty.
MenuEntry EntryOf(const MENUITEMTEMPLATE& item) {
    MenuEntry e;
    e.id = item.id;
    e.separator = (item.style & MIS_SEPARATOR) != 0;
    e.disabled = e.separator || (item.attr & MIA_DISABLED) != 0;
    e.submenu = item.submenu;
    const std::string_view text = item.text != nullptr ? item.text : "";
    const std::size_t tab = text.find('\t');
    e.label = ParseMnemonic(text.substr(0, tab));
    if (tab != std::string_view::npos) e.accelText = std::string(text.substr(tab + 1));
    return e;
}

std::vector<MenuEntry> EntriesOf(std::span<const MENUITEMTEMPLATE> items) {
    std::vector<MenuEntry> entries;
    for (const MENUITEMTEMPLATE& item : items) entries.push_back(EntryOf(item));
    return entries;
}

// Greys the entries that do not fit the frame's present shape and flags. A maximized frame, for
// example, gets Restore enabled but Size and Maximize disabled. Close and the separator fall to
// the default case and keep what EntryOf gave them. The frame must have frame data, which
// OpenSystemMenu checks before calling.
std::vector<MenuEntry> SystemEntries(HWND frame) {
    std::vector<MenuEntry> entries = EntriesOf(kSystemItems);
    const FrameData* fd = FrameOf(frame);
    const bool normal = fd->shape == FrameShape::Normal;
    for (MenuEntry& e : entries) {
        switch (e.id) {
            case SC_RESTORE:
                e.disabled = normal;
                break;
            case SC_MOVE:
                e.disabled = !fd->moveable || (fd->flags & FCF_TITLEBAR) == 0;
                break;
            case SC_SIZE:
                e.disabled = !normal || (fd->flags & FCF_SIZEBORDER) == 0;
                break;
            case SC_MINIMIZE:
                e.disabled = (fd->flags & FCF_MINBUTTON) == 0 || fd->shape == FrameShape::Minimized;
                break;
            case SC_MAXIMIZE:
                e.disabled = (fd->flags & FCF_MAXBUTTON) == 0 || fd->shape == FrameShape::Maximized;
                break;
            default:
                break;
        }
    }
    return entries;
}

const MENUTEMPLATE* BarOf(HWND frame) {
    const FrameData* fd = FrameOf(frame);
    return fd != nullptr ? fd->menu : nullptr;
}

// The first column of each menu bar item in the frame, and one past the last.
std::vector<int> BarColumns(const MENUTEMPLATE& menu) {
    std::vector<int> cols;
    // Each item takes its label plus one blank on either side. Labels of 4 and 4 cells give 2, 8
    // and 14, where 14 is the end mark that lets callers compute a width as cols[i + 1] - cols[i]
    // for the last item too.
    int col = 2;
    for (const MENUITEMTEMPLATE& item : menu.items) {
        cols.push_back(col);
        col += static_cast<int>(EntryOf(item).label.text.size()) + 2;
    }
    cols.push_back(col);
    return cols;
}

void InvalidateBar(HWND frame) {
    const Window* w = Find(frame);
    if (w == nullptr) return;
    const int row = MenuBarRow(*w);
    if (row >= 0) InvalidateCells(frame, {0, row, w->surface.Cols(), 1});
}

// Drops the pull-down but leaves frame and barItem alone, so the bar stays active. The window is
// destroyed only while the window system's state exists; the fields are cleared either way.
void ClosePopup() {
    if (g_menu.popup != NULLHANDLE && State() != nullptr) DestroyWindowInternal(g_menu.popup);
    g_menu.popup = NULLHANDLE;
    g_menu.items.clear();
    g_menu.popupItem = -1;
}

// Finds the next enabled entry in the given direction, wrapping at both ends, or -1 if there is
// none. The extra "+ n" is needed because % keeps the sign in C++: with 7 entries, going up from 0
// gives -1 % 7 = -1, then (-1 + 7) % 7 = 6. The count runs to n, so the starting entry itself is
// tried last.
int Step(int from, int delta) {
    const int n = static_cast<int>(g_menu.items.size());
    for (int i = 1; i <= n; ++i) {
        const int at = ((from + delta * i) % n + n) % n;
        if (!g_menu.items[static_cast<std::size_t>(at)].disabled) return at;
    }
    return -1;
}

// Opens a pull-down with its top-left corner at a screen cell.
void OpenPopup(std::vector<MenuEntry> items, int screenCol, int screenRow) {
    ClosePopup();
    g_menu.items = std::move(items);
    int width = 4;
    for (const MenuEntry& e : g_menu.items) {
        int w = static_cast<int>(e.label.text.size());
        if (!e.accelText.empty()) w += 3 + static_cast<int>(e.accelText.size());
        // The 4 covers a border and a blank on each side, and the 3 is the gap before the
        // accelerator. A 5-cell label with "Alt+F4" needs 5 + 3 + 6 + 4 = 18 columns.
        width = std::max(width, w + 4);
    }
    const int rows = static_cast<int>(g_menu.items.size()) + 2;
    const WinState& s = St();
    CreateParams params;
    params.cls = WC_MENU;
    params.style = WS_VISIBLE;
    params.x = screenCol * s.cellWidth;
    // Window y counts up from the bottom of the screen while cell rows count down from the top. On
    // 25 rows, a 9-row popup at row 2 has 25 - 2 - 9 = 14 rows below it.
    params.y = (s.screenRows - screenRow - rows) * kCellHeightPx;
    params.cx = width * s.cellWidth;
    params.cy = rows * kCellHeightPx;
    g_menu.popup = CreateWindowInternal(std::move(params));
    if (Window* w = Find(g_menu.popup)) {
        FitOnScreen(*w);
        SyncSurface(*w);
    }
    // Starting from -1 makes entry 0 the first one tried, so the first enabled entry is lit.
    g_menu.popupItem = Step(-1, 1);
}

void OpenBarPopup() {
    const MENUTEMPLATE* menu = BarOf(g_menu.frame);
    const Window* frame = Find(g_menu.frame);
    // A system menu has barItem -1 and stops here. Otherwise the index is within the bar, because
    // the code that sets it clamps, range-checks or wraps it.
    if (menu == nullptr || frame == nullptr || g_menu.barItem < 0) return;
    const MENUITEMTEMPLATE& item = menu->items[static_cast<std::size_t>(g_menu.barItem)];
    if (item.submenu.empty()) return;
    const CellRect fr = ScreenCells(*frame);
    const int col = BarColumns(*menu)[static_cast<std::size_t>(g_menu.barItem)];
    std::vector<MenuEntry> entries = EntriesOf(item.submenu);
    // Items switched off by WinEnableMenuItem are matched by id here, on top of those the template
    // disables. The list is read at each opening, so a change shows the next time the pull-down
    // opens.
    if (const FrameData* fd = FrameOf(g_menu.frame)) {
        for (MenuEntry& e : entries) {
            if (std::find(fd->disabledItems.begin(), fd->disabledItems.end(), e.id) !=
                fd->disabledItems.end()) {
                e.disabled = true;
            }
        }
    }
    // The -1 lines the labels up. An item at column 2 draws its label at 3; the popup then starts
    // at frame column 1 and draws its labels two cells in, also at 3.
    OpenPopup(std::move(entries), fr.col + col - 1, fr.row + MenuBarRow(*frame) + 1);
}

// Takes a copy: closing the menu drops the entries.
void Choose(const MenuEntry entry) {
    // A disabled entry or a separator does nothing, and the menu stays open.
    if (entry.disabled) return;
    // Both values are saved first because CloseMenus resets g_menu.
    const HWND frame = g_menu.frame;
    const bool system = g_menu.system;
    CloseMenus();
    if (system) {
        WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(static_cast<USHORT>(entry.id)),
                   MPFROM2SHORT(CMDSRC_MENU, FALSE));
        return;
    }
    const FrameData* fd = FrameOf(frame);
    // Commands go to the client window when the frame has one, else to the frame itself. System
    // commands above always go to the frame.
    const HWND target = fd != nullptr && fd->client != NULLHANDLE ? fd->client : frame;
    WinPostMsg(target, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(entry.id)),
               MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

// The bar item was picked: its pull-down opens, or a plain item is chosen.
void PickBarItem(int item) {
    const MENUTEMPLATE* menu = BarOf(g_menu.frame);
    // An index of -1, as a failed mnemonic lookup returns, ends here without changing the menu.
    if (menu == nullptr || item < 0 || item >= static_cast<int>(menu->items.size())) return;
    g_menu.barItem = item;
    InvalidateBar(g_menu.frame);
    const MENUITEMTEMPLATE& tmpl = menu->items[static_cast<std::size_t>(item)];
    if (tmpl.submenu.empty()) {
        ClosePopup();
        Choose(EntryOf(tmpl));
        return;
    }
    OpenBarPopup();
}

// Expects a lower-case letter; MenuKey converts it. The return right after Choose matters, since
// Choose may have emptied the list being looped over.
bool ChooseByMnemonic(char letter) {
    for (const MenuEntry& e : g_menu.items) {
        if (!e.disabled && e.label.Mnemonic() == letter) {
            Choose(e);
            return true;
        }
    }
    return false;
}

// Moves along the bar with wrap-around and keeps a pull-down open if one was. A system menu has no
// neighbours to move to, so the arrow closes it.
void MoveOnBar(int delta) {
    const MENUTEMPLATE* menu = BarOf(g_menu.frame);
    if (menu == nullptr || g_menu.system || menu->items.empty()) {
        CloseMenus();
        return;
    }
    const int n = static_cast<int>(menu->items.size());
    // Must be read before ClosePopup clears the handle.
    const bool wasOpen = g_menu.popup != NULLHANDLE;
    g_menu.barItem = ((g_menu.barItem + delta) % n + n) % n;
    InvalidateBar(g_menu.frame);
    ClosePopup();
    if (wasOpen) OpenBarPopup();
}

void PaintPopup(HWND hwnd) {
    Painter p(hwnd);
    if (!p.Ok()) return;
    const int cols = p.Cols();
    const int rows = p.Rows();
    const Rgb fg = theme::kBlack;
    const Rgb bg = theme::kDialog;
    p.Fill(p.Win().surface.Bounds(), fg, bg);
    for (int c = 1; c < cols - 1; ++c) {
        p.Put(c, 0, {U'─', fg, bg, 0});
        p.Put(c, rows - 1, {U'─', fg, bg, 0});
    }
    for (int r = 1; r < rows - 1; ++r) {
        p.Put(0, r, {U'│', fg, bg, 0});
        p.Put(cols - 1, r, {U'│', fg, bg, 0});
    }
    p.Put(0, 0, {U'┌', fg, bg, 0});
    p.Put(cols - 1, 0, {U'┐', fg, bg, 0});
    p.Put(0, rows - 1, {U'└', fg, bg, 0});
    p.Put(cols - 1, rows - 1, {U'┘', fg, bg, 0});
    for (std::size_t i = 0; i < g_menu.items.size(); ++i) {
        const MenuEntry& e = g_menu.items[i];
        const int row = static_cast<int>(i) + 1;
        if (e.separator) {
            p.Put(0, row, {U'├', fg, bg, 0});
            for (int c = 1; c < cols - 1; ++c) p.Put(c, row, {U'─', fg, bg, 0});
            p.Put(cols - 1, row, {U'┤', fg, bg, 0});
            continue;
        }
        const bool lit = static_cast<int>(i) == g_menu.popupItem;
        TextStyle style{e.disabled ? theme::kDarkGray : fg, bg, kAttrNone};
        if (lit) style = TextStyle{theme::kHighlightFg, theme::kHighlightBg, kAttrNone};
        p.Fill({1, row, cols - 2, 1}, style.fg, style.bg);
        p.Label(2, row, e.label, style);
        if (!e.accelText.empty()) {
            // Right-aligned with one blank before the border: in 18 columns "Alt+F4" starts at 18
            // - 2 - 6 = 10 and ends at 15.
            p.Text(cols - 2 - static_cast<int>(e.accelText.size()), row, e.accelText, style);
        }
    }
}

}  // namespace

int MenuBarItemForMnemonic(const MENUTEMPLATE& menu, char letter) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const MenuEntry e = EntryOf(menu.items[i]);
        if (!e.disabled && e.label.Mnemonic() == lower) return static_cast<int>(i);
    }
    return -1;
}

void DrawMenuBar(Painter& painter, const Window& frame, int row) {
    const MENUTEMPLATE* menu = BarOf(frame.hwnd);
    if (menu == nullptr) return;
    const Rgb fg = theme::kBlack;
    const Rgb bg = theme::kDialog;
    painter.Fill({1, row, painter.Cols() - 2, 1}, fg, bg);
    const std::vector<int> cols = BarColumns(*menu);
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuEntry e = EntryOf(menu->items[i]);
        const bool lit =
            g_menu.frame == frame.hwnd && !g_menu.system && g_menu.barItem == static_cast<int>(i);
        TextStyle style{e.disabled ? theme::kDarkGray : fg, bg, kAttrNone};
        if (lit) style = TextStyle{theme::kHighlightFg, theme::kHighlightBg, kAttrNone};
        const int width = cols[i + 1] - cols[i];
        painter.Fill({cols[i], row, width, 1}, style.fg, style.bg);
        painter.Label(cols[i] + 1, row, e.label, style);
    }
    // The note ends a column before the border; it never covers an item.
    const FrameData* fd = FrameOf(frame.hwnd);
    if (fd == nullptr || fd->barNote.empty()) return;
    const int from = cols.back() + 1;
    // With 40 columns and items ending at 14, the note may use 40 - 2 - 15 = 23 cells. A longer
    // one loses its tail and starts at column 15.
    const int room = painter.Cols() - 2 - from;
    if (room <= 0) return;
    const std::string_view note =
        std::string_view(fd->barNote).substr(0, static_cast<std::size_t>(room));
    painter.Text(painter.Cols() - 2 - static_cast<int>(note.size()), row, note,
                 TextStyle{fg, bg, kAttrNone});
}

// Also tidies up: if the frame was destroyed while its menu was open, the menu is closed here and
// the answer is false.
bool MenuActive() {
    if (g_menu.frame != NULLHANDLE && Find(g_menu.frame) == nullptr) CloseMenus();
    return g_menu.frame != NULLHANDLE;
}

void CloseMenus() {
    ClosePopup();
    const HWND frame = g_menu.frame;
    // Resets the state before the bar is marked for repaint, so the next drawing shows no lit
    // item. The frame may be gone by now, hence the Find.
    g_menu = MenuState{};
    if (WinState* s = State(); s != nullptr && Find(frame) != nullptr) InvalidateBar(frame);
}

// Forgets the menu without destroying the popup window or repainting, unlike CloseMenus.
void ResetMenus() {
    g_menu = MenuState{};
}

void OpenMenuBar(HWND frame, int item, bool openPopup) {
    const MENUTEMPLATE* menu = BarOf(frame);
    if (menu == nullptr || menu->items.empty()) return;
    CloseMenus();
    g_menu.frame = frame;
    // clamp needs a non-empty range, which the check for an empty bar above ensures.
    g_menu.barItem = std::clamp(item, 0, static_cast<int>(menu->items.size()) - 1);
    InvalidateBar(frame);
    if (openPopup) OpenBarPopup();
}

void OpenSystemMenu(HWND frame) {
    const Window* w = Find(frame);
    if (w == nullptr || FrameOf(frame) == nullptr) return;
    CloseMenus();
    g_menu.frame = frame;
    g_menu.system = true;
    const CellRect r = ScreenCells(*w);
    OpenPopup(SystemEntries(frame), r.col, r.row + 1);
}

void MenuBarPress(HWND frame, int col) {
    const MENUTEMPLATE* menu = BarOf(frame);
    if (menu == nullptr) return;
    const std::vector<int> cols = BarColumns(*menu);
    for (std::size_t i = 0; i + 1 < cols.size(); ++i) {
        if (col < cols[i] || col >= cols[i + 1]) continue;
        // Worked out before CloseMenus wipes the state. A press on the item whose pull-down is
        // already open closes it; a press on another item switches to that one.
        const bool same = g_menu.frame == frame && !g_menu.system &&
                          g_menu.barItem == static_cast<int>(i) && g_menu.popup != NULLHANDLE;
        if (same) {
            CloseMenus();
            return;
        }
        CloseMenus();
        g_menu.frame = frame;
        PickBarItem(static_cast<int>(i));
        return;
    }
    CloseMenus();
}

// While a menu is active every key is reported as used, even one that does nothing, so none
// reaches the window beneath.
bool MenuKey(const KeyEvent& key) {
    if (!MenuActive()) return false;
    const bool popupOpen = g_menu.popup != NULLHANDLE;
    switch (key.key) {
        case Key::Escape:
            // Escape backs out in two steps on the bar: first the pull-down, then the bar itself.
            // A system menu has no bar to fall back to and closes at once.
            if (popupOpen && !g_menu.system) {
                ClosePopup();
            } else {
                CloseMenus();
            }
            return true;
        case Key::F10:
            CloseMenus();
            return true;
        case Key::Left:
            MoveOnBar(-1);
            return true;
        case Key::Right:
            MoveOnBar(1);
            return true;
        case Key::Up:
        case Key::Down:
            if (!popupOpen) {
                PickBarItem(g_menu.barItem);
            } else if (int next = Step(g_menu.popupItem, key.key == Key::Up ? -1 : 1); next >= 0) {
                g_menu.popupItem = next;
                InvalidateWindow(g_menu.popup, false);
            }
            return true;
        case Key::Enter:
            if (!popupOpen) {
                PickBarItem(g_menu.barItem);
            } else if (g_menu.popupItem >= 0) {
                Choose(g_menu.items[static_cast<std::size_t>(g_menu.popupItem)]);
            }
            return true;
        case Key::None: {
            // Tested before the cast, which would otherwise cut a wider character down to some
            // unrelated byte.
            if (key.ch >= 0x80) return true;
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(key.ch)));
            if (popupOpen) {
                ChooseByMnemonic(letter);
            } else if (const MENUTEMPLATE* menu = BarOf(g_menu.frame)) {
                PickBarItem(MenuBarItemForMnemonic(*menu, letter));
            }
            return true;
        }
        default:
            return true;
    }
}

// Returns false when the press should go on to its target: the pull-down, or the bar of the same
// frame, where MenuBarPress needs the menu still open to tell a second press on an item. A press
// elsewhere closes the menu and returns true.
bool MenuMousePress(int screenCol, int screenRow) {
    if (!MenuActive()) return false;
    const HWND target = WindowAtCell(screenCol, screenRow);
    if (target == g_menu.popup && target != NULLHANDLE) return false;  // the pull-down takes it
    if (target == g_menu.frame && !g_menu.system) {
        const Window* frame = Find(g_menu.frame);
        const CellRect r = ScreenCells(*frame);
        if (screenRow - r.row == MenuBarRow(*frame)) return false;  // the frame's menu bar
    }
    CloseMenus();
    return true;
}

MRESULT MenuPopupWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_PAINT:
            // g_menu.items describes only the current popup, so another window of this class must
            // not be drawn from it.
            if (hwnd == g_menu.popup) {
                PaintPopup(hwnd);
            } else {
                Painter p(hwnd);
            }
            return 0;
        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK: {
            const Window* w = Find(hwnd);
            if (w == nullptr || hwnd != g_menu.popup) return TRUE;
            int col = 0;
            int row = 0;
            PixelToCell(*w, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                        static_cast<SHORT>(SHORT2FROMMP(mp1)), col, row);
            // Row 0 is the top border. With 7 entries, rows 1 to 7 give items 0 to 6; the borders
            // give -1 and 7 and are ignored.
            const int item = row - 1;
            if (item >= 0 && item < static_cast<int>(g_menu.items.size())) {
                // Choosing an enabled entry destroys this very window, so w must not be used
                // afterwards.
                Choose(g_menu.items[static_cast<std::size_t>(item)]);
            }
            return TRUE;
        }
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace win

BOOL WinSetMenuBarNote(HWND frame, const char* text) {
    win::FrameData* fd = win::FrameOf(frame);
    if (fd == nullptr) return FALSE;
    const std::string note = text != nullptr ? text : "";
    // An unchanged note skips the repaint, so callers may set it repeatedly at little cost.
    if (note == fd->barNote) return TRUE;
    fd->barNote = note;
    win::InvalidateBar(frame);
    return TRUE;
}

BOOL WinEnableMenuItem(HWND frame, USHORT id, BOOL enable) {
    win::FrameData* fd = win::FrameOf(frame);
    if (fd == nullptr) return FALSE;
    // Erasing first keeps an id in the list at most once, however often it is disabled, so a
    // single enable is enough to undo it.
    std::erase(fd->disabledItems, ULONG{id});
    if (enable == FALSE) fd->disabledItems.push_back(id);
    return TRUE;
}
