#include "platform/base/KeptBlocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZYL_KEEP_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYL_KEEP_BLOCKS 0
#endif
#endif
#ifndef ZYL_KEEP_BLOCKS
#define ZYL_KEEP_BLOCKS 1
#endif

namespace keptblocks {

#if ZYL_KEEP_BLOCKS

namespace {

constexpr uint32_t kKeptPerThread = 1u << 20;
// Address space only: pages are touched as blocks are first used.
constexpr size_t kRangeBytes = size_t { 1 } << 29;
// What a thread takes of a range at a time.
constexpr size_t kChunkBytes = 64 << 10;

struct FreedBlock {
    FreedBlock* next;
};

struct Range {
    char* first { nullptr };
    char* last { nullptr };
    std::atomic<size_t> used { 0 };
    std::mutex lock;
    // Blocks freed past a thread's bound or left by threads that ended.
    FreedBlock* sharedHead { nullptr };
    FreedBlock* sharedTail { nullptr };
    size_t sharedCount { 0 };

    Range()
    {
        void* memory = ::mmap(
            nullptr, kRangeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory != MAP_FAILED) {
            first = static_cast<char*>(memory);
            last = first + kRangeBytes;
        }
    }
    bool holds(const void* memory) const
    {
        auto* at = static_cast<const char*>(memory);
        return at >= first && at < last;
    }
    void share(FreedBlock* head, FreedBlock* tail, size_t count)
    {
        std::lock_guard guard { lock };
        tail->next = sharedHead;
        if (!sharedHead)
            sharedTail = tail;
        sharedHead = head;
        sharedCount += count;
    }
};

// Made on first use and never destroyed: blocks may be freed while the program ends.
Range& rangeOf(Size size)
{
    static Range* ranges[kSizes] = { new Range, new Range, new Range };
    return *ranges[static_cast<unsigned>(size)];
}

// Set once a size's range exists; a block from elsewhere came from the allocator.
std::atomic<const Range*> g_ranges[kSizes] {};

// Plain data, so reaching it costs no initialisation check. `keeping` is set once ThreadEnd
// watches the thread and cleared when it ran; after that, frees go to the shared lists.
struct ThreadBlocks {
    FreedBlock* head;
    FreedBlock* tail;
    uint32_t count;
    char* chunkNext;
    char* chunkEnd;
};
struct ThreadState {
    ThreadBlocks sizes[kSizes];
    bool keeping;
    bool ended;
};
// Initial-exec: the platform's libraries are linked with the program, never loaded later, so the
// lists are reached without a call into the dynamic linker.
thread_local ThreadState t_state __attribute__((tls_model("initial-exec")));

struct ThreadEnd {
    ~ThreadEnd()
    {
        auto& state = t_state;
        state.keeping = false;
        state.ended = true;
        for (unsigned i = 0; i < kSizes; ++i) {
            auto& blocks = state.sizes[i];
            if (blocks.head)
                rangeOf(static_cast<Size>(i)).share(blocks.head, blocks.tail, blocks.count);
            // The rest of the thread's chunk is not reused: at most one chunk a thread.
            blocks = {};
        }
    }
};

void keep(ThreadBlocks& blocks, void* memory)
{
    auto* block = static_cast<FreedBlock*>(memory);
    block->next = blocks.head;
    if (!blocks.head)
        blocks.tail = block;
    blocks.head = block;
    ++blocks.count;
}

void* take(ThreadBlocks& blocks)
{
    FreedBlock* block = blocks.head;
    blocks.head = block->next;
    if (!blocks.head)
        blocks.tail = nullptr;
    --blocks.count;
    return block;
}

// Makes sure what the thread holds goes to the shared lists when it ends, also for a thread that
// takes blocks and never frees one.
void watchThreadEnd(ThreadState& state)
{
    if (state.keeping || state.ended)
        return;
    thread_local ThreadEnd end;
    (void)end;
    state.keeping = true;
}

// A thread's first block of a size, and every one made while its list and chunk are empty.
__attribute__((noinline)) void* makeBlock(Size size)
{
    auto& state = t_state;
    // A thread past its end would keep what it takes for no one.
    if (state.ended)
        return ::operator new(bytesOf(size));
    watchThreadEnd(state);
    auto& blocks = state.sizes[static_cast<unsigned>(size)];
    auto& range = rangeOf(size);
    g_ranges[static_cast<unsigned>(size)].store(&range, std::memory_order_release);
    {
        std::lock_guard guard { range.lock };
        if (range.sharedHead) {
            blocks.head = range.sharedHead;
            blocks.tail = range.sharedTail;
            blocks.count = static_cast<uint32_t>(std::min<size_t>(range.sharedCount, UINT32_MAX));
            range.sharedHead = range.sharedTail = nullptr;
            range.sharedCount = 0;
        }
    }
    if (blocks.head)
        return take(blocks);
    if (range.first) {
        size_t at = range.used.fetch_add(kChunkBytes, std::memory_order_relaxed);
        if (at + kChunkBytes <= kRangeBytes) {
            blocks.chunkNext = range.first + at;
            blocks.chunkEnd = blocks.chunkNext + kChunkBytes / bytesOf(size) * bytesOf(size);
            void* block = blocks.chunkNext;
            blocks.chunkNext += bytesOf(size);
            return block;
        }
    }
    return ::operator new(bytesOf(size));
}

// The first free of a thread, and every free once the thread's list is full or handed on.
__attribute__((noinline)) void keepOrFree(Size size, void* memory)
{
    auto& state = t_state;
    const Range* range = g_ranges[static_cast<unsigned>(size)].load(std::memory_order_acquire);
    if (!range || !range->holds(memory)) {
        ::operator delete(memory, bytesOf(size));
        return;
    }
    watchThreadEnd(state);
    auto& blocks = state.sizes[static_cast<unsigned>(size)];
    if (state.keeping && blocks.count < kKeptPerThread) {
        keep(blocks, memory);
        return;
    }
    auto* block = static_cast<FreedBlock*>(memory);
    rangeOf(size).share(block, block, 1);
}

} // namespace

void* allocate(Size size)
{
    auto& blocks = t_state.sizes[static_cast<unsigned>(size)];
    if (blocks.head)
        return take(blocks);
    if (blocks.chunkNext != blocks.chunkEnd) {
        void* block = blocks.chunkNext;
        blocks.chunkNext += bytesOf(size);
        return block;
    }
    return makeBlock(size);
}

void deallocate(Size size, void* block)
{
    auto& state = t_state;
    auto& blocks = state.sizes[static_cast<unsigned>(size)];
    if (state.keeping && blocks.count < kKeptPerThread) {
        const Range* range = g_ranges[static_cast<unsigned>(size)].load(std::memory_order_relaxed);
        if (range && range->holds(block)) {
            keep(blocks, block);
            return;
        }
    }
    keepOrFree(size, block);
}

size_t keptOnThisThread(Size size)
{
    return t_state.sizes[static_cast<unsigned>(size)].count;
}

size_t maxKeptPerThread()
{
    return kKeptPerThread;
}

#else

void* allocate(Size size)
{
    return ::operator new(bytesOf(size));
}

void deallocate(Size size, void* block)
{
    ::operator delete(block, bytesOf(size));
}

size_t keptOnThisThread(Size)
{
    return 0;
}

size_t maxKeptPerThread()
{
    return 0;
}

#endif

} // namespace keptblocks
