// The list box's item style for each display class: one mapping for the
// local node list and the host list, so a host's line looks as a node's does.
#pragma once

#include "platform/win/win.h"
#include "usernet/display_class.h"

ULONG ItemStyleOf(DisplayClass displayClass);
