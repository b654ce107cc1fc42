// Frame windows: the border, title bar, system menu, min/max buttons and
// menu bar around a client window, or around a dialog's controls.
#pragma once

#include <string>
#include <vector>

#include "platform/win/window_state.h"

namespace win {

enum class FrameShape { Normal, Minimized, Maximized };

struct FrameData : ClassData {
    ULONG flags = 0;  // FCF_*
    const MENUTEMPLATE* menu = nullptr;
    const ACCELTABLE* accel = nullptr;
    HWND client = NULLHANDLE;
    FrameShape shape = FrameShape::Normal;
    RECTL restore{};  // pixels of the normal shape while minimised or maximised
    // The normal size last set for the frame (pixels; 0 until first placed). A
    // screen too small for it shrinks the frame for the while; a larger one
    // gives the size back.
    LONG chosenCx = 0;
    LONG chosenCy = 0;
    std::string switchTitle;           // CP437; the task list's text when not empty
    std::string barNote;               // CP437; shown at the right of the menu bar
    std::vector<ULONG> disabledItems;  // menu commands greyed at run time

    // Dialogs and message boxes.
    bool isDialog = false;
    bool isMessageBox = false;
    bool dismissed = false;
    ULONG result = 0;
    bool moveable = true;
};

FrameData* FrameOf(HWND hwnd);

// Rows of the frame parts, from the top of the frame.
inline constexpr int kTitleRow = 0;
int MenuBarRow(const Window& frame);  // -1 without a menu bar
// The cells inside the border (and below title and menu bar).
CellRect FrameInterior(const Window& frame);

// Puts the client inside the frame; WM_SIZE when the client's size changed.
void LayoutFrame(HWND frame);
// Moves a top-level window so that it lies on the screen; a sizeable frame
// larger than the screen is made to fit, anything else is clipped.
void FitOnScreen(Window& w);
// Applies a changed position or size: surfaces, frame layout, WM_SIZE.
void GeometryChanged(HWND hwnd, LONG oldCx, LONG oldCy);
// SWP_MINIMIZE / SWP_MAXIMIZE / SWP_RESTORE.
void SetFrameShape(HWND frame, FrameShape shape);
// The terminal changed size.
void ScreenResized(int cols, int rows);

// Mouse handling of the frame: moving by the title bar, sizing by the border,
// the system menu and the min/max buttons. True when the press was taken.
bool FrameMousePress(HWND frame, int col, int row, bool doubleClick);
void FrameMouseMove(HWND frame, int screenCol, int screenRow);
void FrameMouseRelease(HWND frame);
// Keyboard moving and sizing from the system menu.
void StartKeyboardTracking(HWND frame, bool size);
bool KeyboardTrackingKey(const KeyEvent& key);  // true while tracking takes keys
bool KeyboardTracking();
void ResetTracking();  // forgets any tracking when the window system ends

// The fewest rows a frame in its normal shape is shown with.
int NormalMinRows(const FrameData& fd);

// The frame's title for the task list (the terminal's title).
void UpdateTerminalTitle();

}  // namespace win
