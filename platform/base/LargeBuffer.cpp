#include "platform/base/LargeBuffer.h"

#include <cstdint>
#include <sys/mman.h>

namespace largebuffer {

namespace {
constexpr uintptr_t kHugePage = 2u * 1024 * 1024;
// Below this a buffer holds too few huge pages for the advice to matter.
constexpr size_t kSmallest = 4 * kHugePage;
} // namespace

void adviseHugePages(void* data, size_t size)
{
    if (!data || size < kSmallest)
        return;
    auto begin = reinterpret_cast<uintptr_t>(data);
    uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last <= first)
        return;
#ifdef MADV_HUGEPAGE
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

std::vector<uint8_t> zeroedBytes(size_t size)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    adviseHugePages(bytes.data(), size);
    bytes.resize(size);
    return bytes;
}

} // namespace largebuffer
