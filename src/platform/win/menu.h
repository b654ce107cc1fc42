// The frame's menu bar, its pull-down menus and the system menu. An open
// menu is a state of the layer, not a nested loop: timers keep running.
#pragma once

#include "platform/win/display.h"
#include "platform/win/paint.h"
#include "platform/win/window_state.h"

namespace win {

// Draws the menu bar of a frame on the given row of its surface.
void DrawMenuBar(Painter& painter, const Window& frame, int row);

// Highlights a menu bar item; with openPopup, its pull-down opens too.
void OpenMenuBar(HWND frame, int item, bool openPopup);
void OpenSystemMenu(HWND frame);
// A press on the menu bar at a column of the frame.
void MenuBarPress(HWND frame, int col);
bool MenuActive();
void CloseMenus();
void ResetMenus();  // forgets the menu state when the window system ends

// Keys and presses while a menu is open; true when the menu took them.
bool MenuKey(const KeyEvent& key);
bool MenuMousePress(int screenCol, int screenRow);

// The menu bar item whose ~mnemonic is the letter, or -1.
int MenuBarItemForMnemonic(const MENUTEMPLATE& menu, char letter);

}  // namespace win
