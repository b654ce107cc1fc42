// The list box's item style for each display class, and each class's look:
// one mapping for the local node list and the host list, so a host's line
// looks as a node's does. The window system names no class; the shell hands
// it these looks (RegisterItemLooks) and each line's style.
#pragma once

#include "platform/win/win.h"
#include "usernet/display_class.h"

// The style of a class's lines: its place in kDisplayClasses, from 1.
ULONG ItemStyleOf(DisplayClass displayClass);

// A class's look on a terminal.
const win::ItemLooks& ItemLooksOf(DisplayClass displayClass);

// Gives the window system the look of every class's style.
void RegisterItemLooks();
