// The registered menu, accelerator and dialog tables, by resource id. They
// outlive WinTerminate, as resources bound into an executable would.
#pragma once

#include "platform/win/win.h"

namespace win {

const DLGTEMPLATE* FindDialogTemplate(ULONG id);
const MENUTEMPLATE* FindMenuTemplate(ULONG id);
const ACCELTABLE* FindAccelTable(ULONG id);

}  // namespace win
