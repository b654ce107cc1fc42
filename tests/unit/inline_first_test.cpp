// InlineFirstResource: one block at a time from its own buffer, the rest from
// the heap, and the buffer again once its block is given back.
#include "platform/inline_first.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Store = InlineFirstResource<64>;

bool Inside(const Store& store, const void* p) {
    const auto* begin = reinterpret_cast<const unsigned char*>(&store);
    const auto* at = static_cast<const unsigned char*>(p);
    return at >= begin && at < begin + sizeof store;
}

TEST(InlineFirstResource, ServesOneBlockThatFitsFromItsOwnBuffer) {
    struct Case {
        std::size_t elements;
        bool inside;
    };
    for (const Case c : {Case{1, true}, Case{64, true}, Case{65, false}}) {
        Store store;
        std::pmr::vector<unsigned char> v(c.elements, 7, &store);
        EXPECT_EQ(Inside(store, v.data()), c.inside) << c.elements << " bytes";
        EXPECT_EQ(v[c.elements - 1], 7);
    }
}

TEST(InlineFirstResource, ASecondBlockGoesToTheHeapAndTheBufferComesBack) {
    Store store;
    std::pmr::vector<std::uint32_t> first(4, 1, &store);
    std::pmr::vector<std::uint32_t> second(4, 2, &store);
    EXPECT_TRUE(Inside(store, first.data()));
    EXPECT_FALSE(Inside(store, second.data()));
    // Growing past the buffer moves the elements out and gives it back.
    first.assign(100, 3);
    EXPECT_FALSE(Inside(store, first.data()));
    EXPECT_EQ(first[99], 3u);
    std::pmr::vector<std::uint32_t> third(16, 4, &store);
    EXPECT_TRUE(Inside(store, third.data()));
    EXPECT_EQ(second[3], 2u);
    EXPECT_EQ(third[15], 4u);
}

}  // namespace
