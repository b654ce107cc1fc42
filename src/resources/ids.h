// Resource and control identifiers of the program.
#pragma once

#include "platform/basetypes.h"

// Menu, accelerator table and icon of the main frame.
inline constexpr ULONG ID_MAINFRAME = 12;
inline constexpr ULONG IDM_OPTIONS = 15;

// Commands.
inline constexpr USHORT IDM_QUIT = 14;
inline constexpr USHORT IDM_HELP = 100;
inline constexpr USHORT IDM_ABOUT = 200;
inline constexpr USHORT IDM_SETTINGS = 300;

// The one-key node actions and undo, also offered in the menu: action i of
// kNodeActions (usernet/node_action_table.h) is IDM_NODE_ACTION_FIRST + i.
inline constexpr USHORT IDM_UNDO = 500;
inline constexpr USHORT IDM_NODE_ACTION_FIRST = 501;

// Timers of the main window: the update timer, and the one that brings in
// the lines a --scan turn left for later.
inline constexpr ULONG TID_UPDATE = 0;
inline constexpr ULONG TID_SCAN_LINES = 1;

// Dialog templates.
inline constexpr ULONG IDD_ABOUT = 201;
inline constexpr ULONG IDD_SETTINGS = 301;
inline constexpr ULONG IDD_NODEEDIT = 426;
inline constexpr ULONG IDD_BROADCAST = 450;
inline constexpr ULONG IDD_GOTONODE = 520;  // the prompt for a node number
inline constexpr ULONG IDD_KEYS = 530;      // the Keys window

// The node list box, child of the client window.
inline constexpr ULONG ID_NODELIST = 10;

// About dialog.
inline constexpr ULONG IDC_ABOUT_OK = 202;
inline constexpr ULONG IDC_ABOUT_PRODUCT = 101;
inline constexpr ULONG IDC_ABOUT_REVISION = 107;
inline constexpr ULONG IDC_ABOUT_NOTICE1 = 103;
inline constexpr ULONG IDC_ABOUT_NOTICE2 = 104;

// Keys window.
inline constexpr ULONG IDC_KEYS_LIST = 531;

// The one-line search and filter field under the node list, and its label.
inline constexpr ULONG ID_FINDFIELD = 11;
inline constexpr ULONG ID_FINDLABEL = 13;

// Go to Node prompt.
inline constexpr ULONG IDC_GOTO_NUMBER = 521;

// Settings dialog.
inline constexpr ULONG IDC_SET_PATH = 302;
inline constexpr ULONG IDC_SET_PRIORITY = 303;
inline constexpr ULONG IDC_SET_INTERVAL = 304;

// Node Edit dialog.
inline constexpr ULONG IDC_NE_NAME = 401;
inline constexpr ULONG IDC_NE_CITY = 402;
inline constexpr ULONG IDC_NE_OPERATION = 403;
inline constexpr ULONG IDC_NE_MESSAGE = 404;
inline constexpr ULONG IDC_NE_MAILWAITING = 430;
inline constexpr ULONG IDC_NE_LASTUPDATE = 105;

// Node Edit's status radio buttons, one per named status code.
inline constexpr ULONG IDC_NE_AVAILABLE = 405;
inline constexpr ULONG IDC_NE_OUTTODOS = 406;
inline constexpr ULONG IDC_NE_SYSOPCHAT = 407;
inline constexpr ULONG IDC_NE_INDOOR = 408;
inline constexpr ULONG IDC_NE_ENTERMSG = 409;
inline constexpr ULONG IDC_NE_FILEVIEW = 410;
inline constexpr ULONG IDC_NE_GROUPCHAT = 411;
inline constexpr ULONG IDC_NE_LOGOFF = 412;
inline constexpr ULONG IDC_NE_BROADCAST = 413;
inline constexpr ULONG IDC_NE_EVENT = 414;
inline constexpr ULONG IDC_NE_LOGON = 415;
inline constexpr ULONG IDC_NE_PAGED = 416;
inline constexpr ULONG IDC_NE_RECYCLE = 417;
inline constexpr ULONG IDC_NE_SCRIPT = 418;
inline constexpr ULONG IDC_NE_FILEXFER = 419;
inline constexpr ULONG IDC_NE_NOCHAT = 420;
inline constexpr ULONG IDC_NE_MAIL = 421;
inline constexpr ULONG IDC_NE_DTDWAIT = 422;
inline constexpr ULONG IDC_NE_DTDNOW = 423;
inline constexpr ULONG IDC_NE_NOCALLER = 424;
inline constexpr ULONG IDC_NE_OFFLINE = 425;

// Broadcast message dialog.
inline constexpr ULONG IDC_BC_PROMPT = 451;
inline constexpr ULONG IDC_BC_MESSAGE = 452;
