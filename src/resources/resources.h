// The program's resources as data tables: the main menu and accelerator
// table, and the dialog templates.
#pragma once

#include <span>

#include "platform/win/win.h"
#include "resources/ids.h"

extern const MENUTEMPLATE kMainMenu;
extern const ACCELTABLE kMainAccelTable;
extern const DLGTEMPLATE kAboutDialogTemplate;
extern const DLGTEMPLATE kSettingsDialogTemplate;
extern const DLGTEMPLATE kNodeEditDialogTemplate;
extern const DLGTEMPLATE kBroadcastDialogTemplate;
extern const DLGTEMPLATE kGotoNodeDialogTemplate;
extern const DLGTEMPLATE kKeysWindowTemplate;

// Makes the tables known to the window system, as if bound into the executable.
void RegisterResources();

std::span<const DLGTEMPLATE* const> AllDialogTemplates();
