#include "platform/win/window_state.h"

#include <cstdio>
#include <cstdlib>

#include "platform/tick_path.h"

namespace win {

namespace {

constexpr std::size_t kPageBytes = 4096;

// The pointer to the window system's state and the arena its state, the
// display and the first windows are placed in, on one page: a tick reads the
// pointer and the objects together. The arena comes first, so that the state
// is destroyed (at exit, without WinTerminate) before it.
struct alignas(kPageBytes) TickPage {
    TickArena<kPageBytes - 64> arena;
    std::unique_ptr<WinState> state;
};
static_assert(sizeof(TickPage) == kPageBytes);

TickPage g_page;
std::unique_ptr<WinState>& g_state = g_page.state;

}  // namespace

void ReleaseToHeap(void* block, std::size_t bytes) noexcept {
    ::operator delete(block, bytes);
}

void* TickArenaAllocate(std::size_t bytes) {
    return g_page.arena.Allocate(bytes);
}

void TickArenaRelease(void* block, std::size_t bytes) noexcept {
    g_page.arena.Release(block, bytes);
}

bool InTickArena(const void* block) noexcept {
    return g_page.arena.Holds(block);
}

TICK_PATH WinState* State() {
    return g_state.get();
}

TICK_PATH WinState& St() {
    if (!g_state) {
        std::fputs("window system used before WinInitialize\n", stderr);
        std::abort();
    }
    return *g_state;
}

void CreateState(std::unique_ptr<Display> display) {
    g_state = std::make_unique<WinState>();
    g_state->timers.reserve(8);  // in the state's own store
    g_state->display = std::move(display);
}

void DestroyState() {
    g_state.reset();
}

TICK_PATH Window* Find(HWND hwnd) {
    WinState* s = State();
    if (s == nullptr || hwnd == NULLHANDLE) return nullptr;
    if (hwnd == s->foundHwnd) return s->foundWindow;
    auto it = s->windows.find(hwnd);
    if (it == s->windows.end()) return nullptr;
    s->foundHwnd = hwnd;
    s->foundWindow = it->second.get();
    return s->foundWindow;
}

Window* Desktop() {
    return Find(HWND_DESKTOP);
}

TICK_PATH std::int64_t NowMicros() {
    return St().display->NowMicros();
}

void MarkScreenDirty() {
    if (WinState* s = State()) s->screenDirty = true;
}

TICK_PATH MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = Find(hwnd);
    if (w == nullptr || w->proc == nullptr) return 0;
    PFNWP proc = w->proc;
    // Counts nested sends: a procedure that sends again takes the depth from 1 to 2 and back to 1.
    // The graveyard is emptied only when the outermost send reaches 0, so no destroyed Window is
    // freed under a procedure still using it.
    ++St().dispatchDepth;
    MRESULT result = proc(hwnd, msg, mp1, mp2);
    // The procedure may have ended the window system (WinTerminate).
    if (WinState* s = State(); s != nullptr && --s->dispatchDepth == 0) s->graveyard.clear();
    return result;
}

bool IsShowing(HWND hwnd) {
    for (Window* w = Find(hwnd); w != nullptr; w = Find(w->parent)) {
        if ((w->style & WS_VISIBLE) == 0) return false;
        if (w->hwnd == HWND_DESKTOP) return true;
    }
    // The chain ended before the desktop, so the window is unknown or detached.
    return false;
}

bool IsAncestor(HWND ancestor, HWND hwnd) {
    for (Window* w = Find(hwnd); w != nullptr; w = Find(w->parent)) {
        if (w->hwnd == ancestor) return true;
    }
    return false;
}

HWND TopLevelOf(HWND hwnd) {
    for (Window* w = Find(hwnd); w != nullptr; w = Find(w->parent)) {
        if (w->parent == HWND_DESKTOP) return w->hwnd;
    }
    return NULLHANDLE;
}

}  // namespace win
