// Room on one page of the binary's own data for the few objects of the window
// system that every idle tick reads: the window system's state, the terminal
// back end and the first windows (the desktop, the main frame and its
// client). On the heap each sat on a page of its own, and a tick woken after
// a long sleep pays for every page it touches; side by side they are one.
//
// Blocks are taken in order while there is room, and from the heap after
// that. The room is taken from the start again once every block in it is
// given back (the window system ended), so a program that starts the window
// system more than once keeps using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace win {

// The heap's side, out of line: a block the arena did not give.
void ReleaseToHeap(void* block, std::size_t bytes) noexcept;

template <std::size_t Bytes>
class TickArena {
  public:
    void* Allocate(std::size_t bytes) {
        const std::size_t size = Rounded(bytes);
        if (size <= Bytes - used_) {
            void* block = bytes_ + used_;
            used_ += size;
            ++live_;
#if defined(__SANITIZE_ADDRESS__)
            ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
            return block;
        }
        return ::operator new(bytes);
    }

    void Release(void* block, std::size_t bytes) noexcept {
        if (block == nullptr) return;
        if (!Holds(block)) {
            ReleaseToHeap(block, bytes);
            return;
        }
        const std::size_t size = Rounded(bytes);
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(block, size);  // a use after this is caught, as on the heap
#endif
        // The last block taken makes room again at once; any other waits
        // until all are given back.
        const auto offset = static_cast<std::size_t>(static_cast<std::byte*>(block) - bytes_);
        if (offset + size == used_) used_ = offset;
        if (--live_ == 0) used_ = 0;
    }

    bool Holds(const void* block) const noexcept {
        const auto p = reinterpret_cast<std::uintptr_t>(block);
        const auto start = reinterpret_cast<std::uintptr_t>(bytes_);
        return p >= start && p < start + Bytes;
    }

  private:
    static std::size_t Rounded(std::size_t bytes) {
        constexpr std::size_t kAlign = alignof(std::max_align_t);
        return ((bytes == 0 ? 1 : bytes) + kAlign - 1) / kAlign * kAlign;
    }

    std::size_t used_ = 0;  // bytes taken from the start
    std::size_t live_ = 0;  // blocks not given back
    alignas(std::max_align_t) std::byte bytes_[Bytes];
};

// The window system's arena, beside the pointer to its state
// (window_state.cpp).
void* TickArenaAllocate(std::size_t bytes);
void TickArenaRelease(void* block, std::size_t bytes) noexcept;
bool InTickArena(const void* block) noexcept;

}  // namespace win

// Class-level allocation functions for a type whose objects should be placed
// in the window system's arena: `TICK_ARENA_PLACED;` in the class body.
#define TICK_ARENA_PLACED                                                  \
    static void* operator new(std::size_t bytes) {                         \
        return ::win::TickArenaAllocate(bytes);                            \
    }                                                                      \
    static void operator delete(void* block, std::size_t bytes) noexcept { \
        ::win::TickArenaRelease(block, bytes);                             \
    }                                                                      \
    static_assert(true)
