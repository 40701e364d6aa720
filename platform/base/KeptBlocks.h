// Small blocks of a few fixed sizes for what is made and freed by the million: number objects and
// the shared storages of script arrays and maps.
//
// Each size lives in an address range of its own, apart from the allocator's other blocks, and a
// freed block is kept for the next one of its size instead of going back:
// - A script array of a million numbers freed and made again reuses the same blocks, where the
//   allocator merged a million small free blocks and split them up again at its next large
//   request, which cost more than making the numbers.
// - Kept blocks never sit between the allocator's other blocks. Kept among them, they stopped the
//   blocks freed around them from merging: a parsed document freed and parsed again then took
//   twice as long, the allocator searching its lists of small pieces.
// A freed block goes to the freeing thread's list, up to a bound, else to a list all threads share;
// a thread's list joins the shared one when the thread ends, and a thread whose list is empty takes
// the shared one. The memory held is that of the most blocks alive at once. Past its range, a size
// comes from the allocator and goes back to it.
//
// Under the address sanitizer every block comes from the allocator and goes back at once, so a use
// after free is still caught.
#pragma once

#include <cstddef>
#include <new>

namespace keptblocks {

enum class Size : unsigned { Number, Small, Large };
inline constexpr unsigned kSizes = 3;

constexpr size_t bytesOf(Size size)
{
    constexpr size_t bytes[kSizes] = { 40, 80, 128 };
    return bytes[static_cast<unsigned>(size)];
}

void* allocate(Size size);
void deallocate(Size size, void* block);
// How many freed blocks of a size this thread keeps now, and at most (0 when none is kept).
size_t keptOnThisThread(Size size);
size_t maxKeptPerThread();

// A standard allocator over the kept sizes, for std::allocate_shared: single objects that fit a
// size take a block of the smallest that holds them; anything else goes to the allocator.
template <class T> struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) noexcept { }

    // Blocks are 8-byte aligned.
    static constexpr bool kKept = sizeof(T) <= bytesOf(Size::Large) && alignof(T) <= 8;
    static constexpr Size kSize = sizeof(T) <= bytesOf(Size::Number) ? Size::Number
        : sizeof(T) <= bytesOf(Size::Small)                          ? Size::Small
                                                                     : Size::Large;

    T* allocate(size_t n)
    {
        if (kKept && n == 1)
            return static_cast<T*>(keptblocks::allocate(kSize));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (kKept && n == 1)
            keptblocks::deallocate(kSize, p);
        else
            ::operator delete(p, n * sizeof(T));
    }
    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace keptblocks
