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

// Dialog templates.
inline constexpr ULONG IDD_ABOUT = 201;
inline constexpr ULONG IDD_SETTINGS = 301;
inline constexpr ULONG IDD_NODEEDIT = 426;

// The node list box, child of the client window.
inline constexpr ULONG ID_NODELIST = 10;

// About dialog.
inline constexpr ULONG IDC_ABOUT_OK = 202;
inline constexpr ULONG IDC_ABOUT_PRODUCT = 101;
inline constexpr ULONG IDC_ABOUT_REVISION = 107;
inline constexpr ULONG IDC_ABOUT_NOTICE1 = 103;
inline constexpr ULONG IDC_ABOUT_NOTICE2 = 104;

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
