// The window system's procedure API, as the program calls it. The values of
// messages, styles and flags are this layer's own.
#pragma once

#include <memory>
#include <span>

#include "platform/win/display.h"
#include "platform/win/types.h"

// ---- Special windows -------------------------------------------------------
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// The client window's id inside its frame (WinWindowFromID(frame, FID_CLIENT)).
inline constexpr ULONG FID_CLIENT = 0x8008;

// ---- Messages --------------------------------------------------------------
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;  // mp1 control data, mp2 unused
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;  // mp1 old cx,cy; mp2 new cx,cy (MPFROM2SHORT)
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;  // mp1 other window, mp2 TRUE on gaining
inline constexpr ULONG WM_COMMAND =
    0x0020;  // mp1 MPFROMSHORT(cmd), mp2 MPFROM2SHORT(CMDSRC_*, pointer)
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;  // mp1 MPFROMSHORT(SC_*)
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;  // mp1 MPFROMSHORT(timer id)
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;  // mp1 MPFROM2SHORT(id, notify code), mp2 control data
inline constexpr ULONG WM_INITDLG = 0x003B;  // mp1 focus window, mp2 create params
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;  // mp1 MPFROM2SHORT(x, y) window pixels
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
// A scroll request: mp2 MPFROM2SHORT(0, SB_*). The mouse wheel sends lines.
inline constexpr ULONG WM_VSCROLL = 0x0031;
inline constexpr USHORT SB_LINEUP = 1;
inline constexpr USHORT SB_LINEDOWN = 2;
// mp1 MPFROMLONG(KC_* flags), mp2 MPFROM2SHORT(ch, vk); ch is the typed
// character's Unicode code point (0xFFFD outside the 16-bit range).
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_USER = 0x1000;

// ---- Keyboard --------------------------------------------------------------
inline constexpr ULONG KC_CHAR = 0x0001;
inline constexpr ULONG KC_VIRTUALKEY = 0x0002;
inline constexpr ULONG KC_SHIFT = 0x0008;
inline constexpr ULONG KC_CTRL = 0x0010;
inline constexpr ULONG KC_ALT = 0x0020;

// Virtual keys (the vk word of WM_CHAR, and accelerator keys with AF_VIRTUALKEY).
inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_BACKTAB = 0x07;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_SPACE = 0x10;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_INSERT = 0x1A;
inline constexpr USHORT VK_DELETE = 0x1B;
inline constexpr USHORT VK_ENTER = 0x1E;
inline constexpr USHORT VK_F1 = 0x20;  // VK_F1 + n - 1 is Fn, up to F12
inline constexpr USHORT VK_F3 = VK_F1 + 2;
inline constexpr USHORT VK_F10 = VK_F1 + 9;

// ---- Window styles (high word) and class styles (low word) -----------------
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;
inline constexpr ULONG WS_GROUP = 0x00010000;

inline constexpr ULONG FS_DLGBORDER = 0x0080;
inline constexpr ULONG FS_SCREENALIGN = 0x0200;

inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_DLGBORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_ICON = 0x00004000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;

inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_MNEMONIC = 0x2000;

inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG ES_SBCS = 0x1000;

inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
inline constexpr ULONG BS_RADIOBUTTON = 0x0003;
inline constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
inline constexpr ULONG BS_DEFAULT = 0x0400;

inline constexpr ULONG LS_MULTIPLESEL = 0x0001;
inline constexpr ULONG LS_HORZSCROLL = 0x0010;

// ---- Window classes of the layer --------------------------------------------
inline constexpr const char* WC_FRAME = "#1";
inline constexpr const char* WC_BUTTON = "#3";
inline constexpr const char* WC_MENU = "#4";
inline constexpr const char* WC_STATIC = "#5";
inline constexpr const char* WC_ENTRYFIELD = "#6";
inline constexpr const char* WC_LISTBOX = "#7";
inline constexpr const char* WC_TITLEBAR = "#9";

// ---- Control messages and notifications -------------------------------------
inline constexpr ULONG BM_CLICK = 0x0120;
inline constexpr ULONG BM_QUERYCHECK = 0x0124;  // replies 1 checked, 0 not
inline constexpr ULONG BM_SETCHECK = 0x0125;    // mp1 MPFROMSHORT(1 or 0)
inline constexpr USHORT BN_CLICKED = 1;

inline constexpr ULONG EM_QUERYCHANGED = 0x0140;
// mp1 MPFROMSHORT(limit). Without it a field takes 256 characters, room for
// a full path; text set or typed beyond the limit is cut or refused.
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;

inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;  // mp1 index or LIT_END, mp2 text; replies index
inline constexpr ULONG LM_DELETEITEM = 0x0162;  // mp1 index; replies the items left
inline constexpr ULONG LM_DELETEALL = 0x0163;
inline constexpr ULONG LM_SELECTITEM = 0x0164;      // mp1 index or LIT_NONE, mp2 TRUE/FALSE
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;  // mp1 LIT_FIRST; replies index or LIT_NONE
inline constexpr ULONG LM_SETITEMTEXT = 0x0166;     // mp1 index, mp2 text
inline constexpr ULONG LM_QUERYITEMTEXT =
    0x0168;  // mp1 MPFROM2SHORT(index, buffer size), mp2 buffer
inline constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;  // mp1 index
inline constexpr ULONG LM_SETTOPINDEX = 0x0169;          // mp1 index
inline constexpr ULONG LM_QUERYTOPINDEX = 0x016A;
// An item's style, as a classic list box keeps an item handle beside the text:
// mp1 index, mp2 the style, a number the program chose (0 the list's own
// look; see WinSetItemLooks). Only a line whose style changes is drawn again.
inline constexpr ULONG LM_SETITEMSTYLE = 0x016B;
// Many lines in one message, for a list of thousands: PM's LM_INSERTMULTITEMS,
// mp1 points to an LBOXINFO (where, or LIT_END, and how many), mp2 to that
// many texts; replies the index of the first. Ours beside it, LM_SETITEMSTYLES:
// mp1 points to an LBOXINFO (the first line and how many), mp2 the style.
struct LBOXINFO {
    LONG lItemIndex;
    ULONG ulItemCount;
    ULONG reserved;
    ULONG reserved2;
};
inline constexpr ULONG LM_SETITEMSTYLES = 0x016C;
inline constexpr ULONG LM_INSERTMULTITEMS = 0x0181;
// List indexes travel as LONG in mp1; 0xFFFF (MPFROMSHORT of -1) also means
// LIT_END / LIT_NONE / LIT_FIRST, so a list holds at most 65535 lines.
inline constexpr USHORT LN_SELECT = 1;
inline constexpr USHORT LN_ENTER = 5;
// Ours: the lines shown and their order, a view over the items that leaves
// every index as it is (LM_SETITEMTEXT, LM_QUERYSELECTION and LN_SELECT keep
// speaking of items). mp1 the number of lines, mp2 the item indexes in the
// order shown (copied); mp2 null shows every item in its own order again. The
// selection stays on its item while that is shown; otherwise it is cleared.
inline constexpr ULONG LM_SETVIEW = 0x016D;
// Ours: how many lines the view shows (every item without a view).
inline constexpr ULONG LM_QUERYVIEWCOUNT = 0x016E;
// Ours: a mark beside an item (mp1 index, mp2 TRUE or FALSE). While any item
// is marked, every line starts with a two-column gutter holding the mark.
inline constexpr ULONG LM_SETITEMMARK = 0x016F;
// Ours: clears every mark.
inline constexpr ULONG LM_CLEARMARKS = 0x0170;
// The entry field's text was changed by typing or a paste (WM_CONTROL).
inline constexpr USHORT EN_CHANGE = 4;

inline constexpr LONG LIT_END = -1;
inline constexpr LONG LIT_NONE = -1;
inline constexpr LONG LIT_FIRST = -1;

inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

inline constexpr ULONG DID_OK = 1;
inline constexpr ULONG DID_CANCEL = 2;
inline constexpr ULONG DID_ERROR = 0xFFFF;  // WinDlgBox: no such template

// System commands (frame system menu).
inline constexpr USHORT SC_MOVE = 0x8001;
inline constexpr USHORT SC_SIZE = 0x8002;
inline constexpr USHORT SC_MINIMIZE = 0x8003;
inline constexpr USHORT SC_MAXIMIZE = 0x8004;
inline constexpr USHORT SC_CLOSE = 0x8005;
inline constexpr USHORT SC_RESTORE = 0x8008;

// ---- Positioning ------------------------------------------------------------
// The SWP_* flags are with SWP itself, in types.h.

inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;

// ---- Message boxes ----------------------------------------------------------
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_YESNO = 0x0004;  // buttons Yes (the default) and No
// With MB_YESNO: No is the default and has the focus, so Enter answers No. A
// question box also drops the keys and clicks that came before it showed.
inline constexpr ULONG MB_DEFBUTTON2 = 0x0100;
inline constexpr ULONG MB_APPLMODAL = 0x0000;
inline constexpr ULONG MB_QUERY = 0x0010;  // a question mark beside the text
inline constexpr ULONG MB_WARNING = 0x0020;
inline constexpr ULONG MB_MOVEABLE = 0x4000;
inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_YES = 6;
inline constexpr ULONG MBID_NO = 7;  // also what Esc and closing the box give

// ---- Painting ---------------------------------------------------------------
// Colour indexes of the default palette.
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

inline constexpr LONG BM_DEFAULT = 0;
inline constexpr LONG BM_OVERPAINT = 2;
inline constexpr LONG BM_LEAVEALONE = 5;

inline constexpr ULONG PP_FOREGROUNDCOLOR = 1;
inline constexpr ULONG PP_BACKGROUNDCOLOR = 3;

// ---- Resources as data tables ----------------------------------------------
// A presentation parameter: PP_* id and its RGB value (0xRRGGBB).
struct PRESPARAM {
    ULONG id;
    ULONG rgb;
};

// WinCreateWindow's presParams argument points at one of these (or is null).
struct PRESPARAMS {
    ULONG count;
    const PRESPARAM* params;
};

struct DLGITEMTEMPLATE {
    const char* cls;  // WC_*
    ULONG id;
    const char* text;
    ULONG style;
    LONG x, y, cx, cy;  // dialog units, origin lower left of the dialog
    std::span<const PRESPARAM> presParams = {};
};

struct DLGTEMPLATE {
    ULONG id;
    const char* title;
    ULONG style;        // frame style: WS_*, FS_*
    ULONG frameFlags;   // FCF_*
    LONG x, y, cx, cy;  // dialog units, from the lower-left corner of the screen
    std::span<const DLGITEMTEMPLATE> items;  // template order = tab order
};

inline constexpr ULONG MIS_TEXT = 0x0001;
inline constexpr ULONG MIS_SEPARATOR = 0x0004;
inline constexpr ULONG MIS_SUBMENU = 0x0010;
inline constexpr ULONG MIA_DISABLED = 0x4000;

struct MENUITEMTEMPLATE {
    const char* text;  // "~Settings\tAlt+S": ~ marks the mnemonic, \t the accelerator text
    ULONG id;
    ULONG style;  // MIS_*
    ULONG attr;   // MIA_*
    std::span<const MENUITEMTEMPLATE> submenu = {};
};

struct MENUTEMPLATE {
    ULONG id;
    std::span<const MENUITEMTEMPLATE> items;  // the menu bar
};

inline constexpr USHORT AF_CHAR = 0x0001;
inline constexpr USHORT AF_VIRTUALKEY = 0x0002;
inline constexpr USHORT AF_SHIFT = 0x0008;
inline constexpr USHORT AF_CONTROL = 0x0010;
inline constexpr USHORT AF_ALT = 0x0020;

struct ACCEL {
    USHORT fs;   // AF_*
    USHORT key;  // character (AF_CHAR) or VK_* (AF_VIRTUALKEY)
    USHORT cmd;
};

struct ACCELTABLE {
    ULONG id;
    std::span<const ACCEL> accels;
};

// The stand-in for resources bound into the executable: the program registers
// its tables once, before it creates windows; the data must outlive the run.
void WinRegisterDialogTemplate(const DLGTEMPLATE& tmpl);
void WinRegisterMenuTemplate(const MENUTEMPLATE& menu);
void WinRegisterAccelTable(const ACCELTABLE& table);

// ---- Queue and loop ---------------------------------------------------------
struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
};

// Uses the display installed by WinUseDisplay, or else makes one with the
// factory of WinUseDisplayFactory. Gives 0 when there is neither or the factory
// fails (no usable terminal, say); WinInitFailureReason says why.
HAB WinInitialize(ULONG options);
const char* WinInitFailureReason();
BOOL WinTerminate(HAB hab);  // restores the terminal
// True from the moment SIGTERM, SIGHUP or SIGINT arrives, before the loop has
// taken it: for a wait outside the loop (a lock wait) to end at once.
BOOL WinTerminateRequested();
HMQ WinCreateMsgQueue(HAB hab, LONG queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);

// Installs the back end the next WinInitialize uses (tests: the headless one).
void WinUseDisplay(std::unique_ptr<win::Display> display);
// Names the back end every later WinInitialize makes when none is installed
// (the program: the terminal). Made only then, so that a run that never
// initialises the window system leaves the terminal alone.
void WinUseDisplayFactory(win::DisplayFactory factory);

BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Windows ----------------------------------------------------------------
BOOL WinRegisterClass(HAB hab, const char* className, PFNWP proc, ULONG classStyle,
                      ULONG windowDataBytes);
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, const char* clientClass,
                        const char* title, ULONG clientStyle, HMODULE resources, ULONG resourceId,
                        HWND* clientOut);
HWND WinCreateWindow(HWND parent, const char* cls, const char* text, ULONG style, LONG x, LONG y,
                     LONG cx, LONG cy, HWND owner, HWND insertBehind, ULONG id, void* ctlData,
                     void* presParams);
BOOL WinDestroyWindow(HWND hwnd);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
BOOL WinQueryWindowPos(HWND hwnd, SWP* swp);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect);
LONG WinQuerySysValue(HWND desktop, LONG index);
BOOL WinSetWindowText(HWND hwnd, const char* text);
// The frame's entry in the task list (the terminal's own title), apart from
// its title bar; nullptr or "" goes back to the frame's title.
BOOL WinSetSwitchTitle(HWND frame, const char* text);
// Ours: a note shown at the right end of the frame's menu bar, in the room
// its items leave (cut to fit); nullptr or "" shows none.
BOOL WinSetMenuBarNote(HWND frame, const char* text);
// Greys (or gives back) a command of the frame's pull-down menus.
BOOL WinEnableMenuItem(HWND frame, USHORT id, BOOL enable);
LONG WinQueryWindowText(HWND hwnd, LONG bufferLength, char* buffer);  // length counts the NUL
HWND WinWindowFromID(HWND parent, ULONG id);
ULONG WinQueryWindowId(HWND hwnd);
BOOL WinSetFocus(HWND desktop, HWND hwnd);
HWND WinQueryFocus(HWND desktop);
BOOL WinIsWindow(HAB hab, HWND hwnd);

// ---- Timers -----------------------------------------------------------------
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG timeoutMs);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG id);
// Milliseconds on the loop's clock (the one timers and message times use).
ULONG WinGetCurrentTime(HAB hab);

// ---- A descriptor the loop waits on ----------------------------------------
// Ours, not the original API's: the loop waits on one descriptor beside the
// input and the timers, and sends the window WM_DESCRIPTOR (mp1 the id) when it
// is readable. The window must read what is waiting, or the loop would find it
// readable again at once. fd < 0 stops the watch. One watch at a time: a second
// call replaces the first.
inline constexpr ULONG WM_DESCRIPTOR = 0x0F20;  // mp1 MPFROMSHORT(id)
BOOL WinWatchDescriptor(HAB hab, HWND hwnd, ULONG id, int fd);

// ---- Alarm ------------------------------------------------------------------
inline constexpr ULONG WA_WARNING = 0;
inline constexpr ULONG WA_NOTE = 1;
inline constexpr ULONG WA_ERROR = 2;
// Sounds the alarm: on a terminal, its bell.
BOOL WinAlarm(HWND desktop, ULONG type);

// The looks of the program's list item styles: looks[i] is style i + 1, and
// the list box refuses a style past them. Copied; each call replaces the
// last. Made before the windows that show them.
void WinSetItemLooks(std::span<const win::ItemLooks> looks);

// ---- Dialogs ----------------------------------------------------------------
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dlgProc, HMODULE resources, ULONG dlgId,
                void* createParams);
BOOL WinDismissDlg(HWND dlg, ULONG result);
MRESULT WinDefDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND dlg, ULONG id, const char* text);
LONG WinQueryDlgItemText(HWND dlg, ULONG id, LONG bufferLength, char* buffer);

ULONG WinMessageBox(HWND parent, HWND owner, const char* text, const char* title, ULONG windowId,
                    ULONG style);

// ---- Painting ---------------------------------------------------------------
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* updateRect);
BOOL WinEndPaint(HPS hps);
BOOL GpiErase(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
BOOL WinInvalidateRegion(HWND hwnd, ULONG region,
                         BOOL includeChildren);  // region 0: the whole window
// Paints what is invalid in hwnd and its children at once, outside the
// message loop (a program busy waiting shows it is), and puts the screen on
// the terminal.
BOOL WinUpdateWindow(HWND hwnd);
BOOL GpiSetColor(HPS hps, LONG color);
BOOL GpiSetBackColor(HPS hps, LONG color);
BOOL GpiSetBackMix(HPS hps, LONG mix);
LONG GpiCharStringAt(HPS hps, const POINTL* at, LONG count, const char* text);  // pixels, baseline
