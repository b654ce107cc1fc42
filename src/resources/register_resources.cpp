/*
 * Registers the menu, accelerators and dialog templates with the window system once per process;
 * repeated calls return at once.
 */
#include "resources/resources.h"

namespace {

constexpr const DLGTEMPLATE* kDialogs[] = {
    &kAboutDialogTemplate,     &kSettingsDialogTemplate, &kNodeEditDialogTemplate,
    &kBroadcastDialogTemplate, &kGotoNodeDialogTemplate, &kKeysWindowTemplate,
};

}  // namespace

void RegisterResources() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    WinRegisterMenuTemplate(kMainMenu);
    WinRegisterAccelTable(kMainAccelTable);
    for (const DLGTEMPLATE* dialog : kDialogs) WinRegisterDialogTemplate(*dialog);
}

std::span<const DLGTEMPLATE* const> AllDialogTemplates() {
    // The span views a static array, so it stays valid throughout the run.
    return kDialogs;
}
