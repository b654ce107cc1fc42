// The window system's own state: the window table, the queue, the timers and
// the screen. One thread uses it; nothing here is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/inline_first.h"
#include "platform/win/display.h"
#include "platform/win/surface.h"
#include "platform/win/tick_arena.h"
#include "platform/win/win.h"

namespace win {

inline constexpr int kCellHeightPx = 16;
inline constexpr HAB kTheAnchor = 1;
inline constexpr HMQ kTheQueue = 1;

// Messages the layer sends to its own window procedures.
inline constexpr ULONG WM_SETTEXT_INTERNAL = 0x0F01;  // mp1 const char* (CP437)

// What a window class keeps beside the common fields.
struct ClassData {
    virtual ~ClassData() = default;
};

struct Window {
    TICK_ARENA_PLACED;  // the first windows, the main client among them

    HWND hwnd = NULLHANDLE;
    std::string cls;
    PFNWP proc = nullptr;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    ULONG id = 0;
    ULONG style = 0;
    std::string text;  // CP437

    // Pixels relative to the parent's lower-left corner, y up.
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
    int minCols = 0;  // the smallest size the window is shown at
    int minRows = 0;

    std::vector<HWND> children;  // bottom of the z-order first
    Surface surface;
    CellRect invalid;  // window cells waiting for WM_PAINT
    std::optional<Rgb> fgParam;
    std::optional<Rgb> bgParam;
    std::unique_ptr<ClassData> data;

    template <typename T>
    T* Data() {
        return dynamic_cast<T*>(data.get());
    }
};

struct Timer {
    HWND hwnd = NULLHANDLE;
    ULONG id = 0;
    std::int64_t intervalMicros = 0;
    std::int64_t dueMicros = 0;
};

struct PresSpace {
    HWND hwnd = NULLHANDLE;
    LONG color = CLR_DEFAULT;
    LONG backColor = CLR_DEFAULT;
    LONG backMix = BM_LEAVEALONE;
    CellRect clip;
    bool fromBeginPaint = false;
};

struct Caret {
    HWND hwnd = NULLHANDLE;
    int col = 0;  // window cells
    int row = 0;
    bool visible = false;
};

struct WinState {
    TICK_ARENA_PLACED;

    std::unique_ptr<Display> display;
    int screenCols = 80;
    int screenRows = 25;
    int cellWidth = 6;  // pixels per column

    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    HWND nextHwnd = 0x1000;
    // The window Find found last (handles are never reused; forgotten when
    // it is destroyed): a tick finds the client window again without the
    // table's bucket and node, one more page of the heap each.
    HWND foundHwnd = NULLHANDLE;
    Window* foundWindow = nullptr;
    std::unordered_map<std::string, PFNWP> classes;

    std::deque<QMSG> posted;
    // Every tick reads the timers: the first few live inside the state.
    InlineFirstResource<8 * sizeof(Timer)> timerStore;
    std::pmr::vector<Timer> timers{&timerStore};
    // WinWatchDescriptor's: looked at once after each wait, and when it starts.
    HWND watchWindow = NULLHANDLE;
    ULONG watchId = 0;
    int watchFd = -1;
    bool watchLook = false;

    std::unordered_map<HPS, PresSpace> spaces;
    HPS nextHps = 1;

    HWND focus = NULLHANDLE;
    HWND capture = NULLHANDLE;
    HWND active = NULLHANDLE;      // the top-level window holding the focus
    std::vector<HWND> modal;       // dialogs and message boxes, innermost last
    std::vector<HWND> taskFrames;  // frames created with FCF_TASKLIST
    // A terminate request (SIGTERM, SIGHUP, the terminal hanging up) came:
    // the program is closing, and nobody may be there to answer a modal window.
    bool terminating = false;
    // False from a WM_TIMER until the loop next waits for input: a turn that
    // finds a timer due then looks for input and flushes before taking it.
    bool waitedSinceTimer = true;
    // Input was taken since the screen was last composed: what it changed is
    // drawn before the next tick starts.
    bool inputSinceDraw = false;
    // False once a look found no window to paint, until a window's cells are
    // invalidated or a window is shown: an idle turn then walks no windows.
    bool paintPending = true;
    std::unordered_map<HWND, HWND> savedFocus;  // per top-level window: where focus was

    // The screen as last sent to the display, and the window seen at each cell.
    std::vector<Cell> shown;
    std::vector<HWND> hit;
    bool screenDirty = true;
    // Surface::AnyChange() when the windows' changed cells were last taken.
    std::uint64_t damageTakenAt = 0;
    Caret caret;
    Caret shownCaret;
    std::string shownTitle;

    // Double click: the last press, by the loop clock.
    HWND lastPressWindow = NULLHANDLE;
    int lastPressRow = -1;
    std::int64_t lastPressMicros = 0;

    // Windows destroyed while a procedure may still be running on them.
    std::vector<std::unique_ptr<Window>> graveyard;
    int dispatchDepth = 0;
};

// The state of the running window system; null before WinInitialize.
WinState* State();
WinState& St();  // asserts it is running
void CreateState(std::unique_ptr<Display> display);
void DestroyState();

Window* Find(HWND hwnd);
Window* Desktop();
std::int64_t NowMicros();
void MarkScreenDirty();

// Sends a message straight to a window's procedure; 0 when the window is gone.
MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0);
// The window and all its ancestors are visible.
bool IsShowing(HWND hwnd);
bool IsAncestor(HWND ancestor, HWND hwnd);  // true also when equal
// The child of the desktop that holds hwnd.
HWND TopLevelOf(HWND hwnd);

}  // namespace win
