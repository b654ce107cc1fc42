// The window system's arena: blocks in order while there is room, the heap
// after that, room again when the last block is given back or all are; and
// the state and the first windows of a running window system placed in it,
// again after the window system is ended and started anew.
#include "platform/win/tick_arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/window_state.h"
#include "support/win_test.h"

namespace {

using Arena = win::TickArena<256>;

TEST(TickArena, TakesBlocksInOrderThenFromTheHeap) {
    struct Case {
        std::vector<std::size_t> sizes;
        std::vector<bool> inside;
    };
    const Case cases[] = {
        {{1, 15, 16}, {true, true, true}},
        {{256}, {true}},
        {{257}, {false}},
        {{200, 64, 40}, {true, false, true}},  // the second does not fit, the third does
    };
    for (const Case& c : cases) {
        Arena arena;
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            blocks.push_back(arena.Allocate(c.sizes[i]));
            EXPECT_EQ(arena.Holds(blocks.back()), c.inside[i])
                << "block " << i << " of " << c.sizes[i];
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) arena.Release(blocks[i], c.sizes[i]);
    }
}

TEST(TickArena, RoomComesBackForTheLastBlockAndWhenAllAreGivenBack) {
    auto owned = std::make_unique<Arena>();
    Arena& arena = *owned;
    void* first = arena.Allocate(100);
    void* second = arena.Allocate(100);
    void* third = arena.Allocate(100);  // 3 x 112 bytes do not fit in 256
    EXPECT_FALSE(arena.Holds(third));
    arena.Release(third, 100);
    // The last block given back: its room is taken again at once.
    arena.Release(second, 100);
    void* again = arena.Allocate(100);
    EXPECT_EQ(again, second);
    // A block below the last waits until all are given back.
    arena.Release(first, 100);
    void* heap = arena.Allocate(100);
    EXPECT_FALSE(arena.Holds(heap));
    arena.Release(heap, 100);
    arena.Release(again, 100);
    void* fresh = arena.Allocate(100);
    EXPECT_EQ(fresh, first);
    arena.Release(fresh, 100);
}

class TickArenaWinTest : public WinTest {};

TEST_F(TickArenaWinTest, HoldsTheStateAndTheFirstWindowsEachTimeTheSystemStarts) {
    for (int start = 0; start < 2; ++start) {
        Start();
        EXPECT_TRUE(win::InTickArena(win::State())) << "start " << start;
        EXPECT_TRUE(win::InTickArena(win::Find(HWND_DESKTOP))) << "start " << start;
        const HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", WS_VISIBLE, 0, 0, 120, 64,
                                           NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        const HWND client = WinCreateWindow(frame, WC_STATIC, "", WS_VISIBLE, 0, 0, 60, 32,
                                            NULLHANDLE, HWND_TOP, 2, nullptr, nullptr);
        ASSERT_NE(client, NULLHANDLE);
        EXPECT_TRUE(win::InTickArena(win::Find(frame))) << "start " << start;
        EXPECT_TRUE(win::InTickArena(win::Find(client))) << "start " << start;
        WinTerminate(hab_);
        hab_ = NULLHANDLE;
    }
}

}  // namespace
