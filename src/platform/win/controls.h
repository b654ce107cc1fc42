// What the built-in controls share: telling the owner, the caret, groups.
#pragma once

#include <vector>

#include "platform/win/window_state.h"

namespace win {

// WM_CONTROL to the owner: mp1 = (id, code), mp2 = the control.
MRESULT NotifyOwner(HWND control, USHORT code);
HWND OwnerOf(HWND control);
bool HasFocus(HWND hwnd);
bool IsEnabled(HWND hwnd);

// The terminal cursor, shown at a cell of the window while it has the focus.
void SetCaret(HWND hwnd, int col, int row, bool visible);

// The controls of the group the control belongs to, in template order: from
// the nearest sibling with WS_GROUP before it to the next one.
std::vector<HWND> GroupOf(HWND control);

// Button kinds, from the low bits of the style.
inline constexpr ULONG kButtonKindMask = 0x000F;
bool IsPushButton(HWND hwnd);
bool IsRadioButton(HWND hwnd);
bool IsStatic(HWND hwnd);

}  // namespace win
