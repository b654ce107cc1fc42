// Dialog templates of the tests' own, shaped like the program's: labels with
// fields beside them, a radio group, a check box, OK and Cancel.
#pragma once

#include "platform/win/win.h"

inline constexpr ULONG kFormDialogId = 500;
inline constexpr ULONG kTextDialogId = 501;

inline constexpr ULONG IDC_NAME = 201;
inline constexpr ULONG IDC_CITY = 202;
inline constexpr ULONG IDC_RED = 301;
inline constexpr ULONG IDC_GREEN = 302;
inline constexpr ULONG IDC_BLUE = 303;
inline constexpr ULONG IDC_MAIL = 401;
inline constexpr ULONG IDC_NAME_LABEL = 101;

// A form: two labelled fields, three radio buttons, a check box, OK, Cancel.
extern const DLGTEMPLATE kFormDialog;
// A dialog with only static text and OK, for drawing on.
extern const DLGTEMPLATE kTextDialog;

void RegisterTestTemplates();
