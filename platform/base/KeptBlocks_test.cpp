#include "platform/base/KeptBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace {

template <size_t Bytes> struct Filler {
    std::array<char, Bytes> bytes {};
};

// A shared object of each kept size reuses the block the last one freed; one too large for every
// size goes to the allocator and is not kept.
template <class T> void checkReuse(bool kept)
{
    const keptblocks::Size size = keptblocks::Allocator<T>::kSize;
    const void* first = nullptr;
    size_t before = 0;
    {
        auto made = std::allocate_shared<T>(keptblocks::Allocator<T> {});
        first = made.get();
        before = keptblocks::keptOnThisThread(size);
    }
    // A thread that took more than it keeps from threads that ended shares what it frees.
    if (kept && before >= keptblocks::maxKeptPerThread())
        return;
    EXPECT_EQ(keptblocks::keptOnThisThread(size), before + (kept ? 1 : 0));
    if (!kept)
        return;
    auto again = std::allocate_shared<T>(keptblocks::Allocator<T> {});
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(keptblocks::keptOnThisThread(size), before);
}

} // namespace

TEST(KeptBlocks, SharedObjectsOfEachSizeReuseTheirBlocksAndLargerOnesAreNotKept)
{
    if (keptblocks::maxKeptPerThread() == 0)
        GTEST_SKIP() << "every block goes back to the allocator under the address sanitizer";
    // On a thread of its own, whose lists hold only what it takes from threads that ended.
    std::thread([] {
        checkReuse<Filler<8>>(true);
        checkReuse<Filler<60>>(true);
        checkReuse<Filler<100>>(true);
        checkReuse<Filler<400>>(false);
        EXPECT_EQ(keptblocks::Allocator<Filler<8>>::kSize, keptblocks::Size::Number);
        EXPECT_EQ(keptblocks::Allocator<Filler<60>>::kSize, keptblocks::Size::Small);
        EXPECT_EQ(keptblocks::Allocator<Filler<100>>::kSize, keptblocks::Size::Large);
    }).join();
}

TEST(KeptBlocks, BlocksFreedOnAnotherThreadAreKeptThereAndStayWhole)
{
    if (keptblocks::maxKeptPerThread() == 0)
        GTEST_SKIP() << "every block goes back to the allocator under the address sanitizer";
    std::vector<std::shared_ptr<Filler<100>>> made;
    for (int i = 0; i < 1000; ++i) {
        made.push_back(std::allocate_shared<Filler<100>>(keptblocks::Allocator<Filler<100>> {}));
        made.back()->bytes.fill(static_cast<char>(i));
    }
    std::thread([&] {
        size_t before = keptblocks::keptOnThisThread(keptblocks::Size::Large);
        for (size_t i = 0; i < made.size(); i += 2)
            made[i].reset();
        EXPECT_EQ(keptblocks::keptOnThisThread(keptblocks::Size::Large), before + 500);
    }).join();
    for (size_t i = 1; i < made.size(); i += 2)
        for (char c : made[i]->bytes)
            ASSERT_EQ(c, static_cast<char>(i));
}

TEST(KeptBlocks, WhatAThreadTookIsHandedOnWhenItEndsThoughItFreedNothing)
{
    if (keptblocks::maxKeptPerThread() == 0)
        GTEST_SKIP() << "every block goes back to the allocator under the address sanitizer";
    using Block = Filler<100>;
    // A thread frees 100 blocks and ends: they go to the shared list.
    std::thread([] {
        std::vector<std::shared_ptr<Block>> made;
        for (int i = 0; i < 100; ++i)
            made.push_back(std::allocate_shared<Block>(keptblocks::Allocator<Block> {}));
    }).join();
    // A thread that only makes one takes the shared list with it, and must hand it back.
    std::shared_ptr<Block> kept;
    std::thread([&] { kept = std::allocate_shared<Block>(keptblocks::Allocator<Block> {}); }).join();
    size_t found = 0;
    std::thread([&] {
        auto one = std::allocate_shared<Block>(keptblocks::Allocator<Block> {});
        found = keptblocks::keptOnThisThread(keptblocks::Size::Large);
    }).join();
    EXPECT_GE(found, 98u);
}
