// A memory resource that serves one block at a time from a buffer of its own
// and anything more from the heap. A small std::pmr container given one keeps
// its elements inside the object that holds both, beside the data read with
// them, instead of on a page of the heap of their own: the idle tick reads a
// few such containers and should touch as few pages as it can.
#pragma once

#include <cstddef>
#include <memory_resource>

template <std::size_t Bytes>
class InlineFirstResource final : public std::pmr::memory_resource {
  public:
    InlineFirstResource() = default;
    // The containers given it hold its address.
    InlineFirstResource(const InlineFirstResource&) = delete;
    InlineFirstResource& operator=(const InlineFirstResource&) = delete;

  private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (!used_ && bytes <= Bytes && alignment <= alignof(std::max_align_t)) {
            used_ = true;
            return buffer_;
        }
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        if (p == buffer_) {
            used_ = false;
            return;
        }
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    alignas(std::max_align_t) std::byte buffer_[Bytes];
    bool used_ = false;
};
