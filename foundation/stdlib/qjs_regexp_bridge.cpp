// The bounded door to libregexp; see the header for the contract.
//
// Time: the engine calls out only to grow its backtracking stack, so a pattern that backtracks
// forever on a small stack never calls out at all. Instead every attempt is announced in a record
// of its thread (a sequence number that is odd while an attempt runs), and one watchdog thread
// looks at the records a few times per limit. When it sees the same attempt running longer than
// the limit it sends the thread a signal whose handler leaves the engine by `siglongjmp` back into
// `qjs_re_exec`, which frees the stack the engine held and reports the attempt as out of time.
// Inside `lre_realloc` (the allocator may hold its own locks) the handler does nothing, and the
// watchdog sends again on its next look.
#include "foundation/stdlib/qjs_regexp_bridge.h"

extern "C" {
#include "third_party/quickjs/libregexp.h"
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// ---- memory ------------------------------------------------------------------------------------

// What one compilation or one attempt may hold; handed to the engine as its opaque value.
struct Budget {
    size_t used { 0 };
    size_t limit { 0 };
    bool exceeded { false };
    void* lastBlock { nullptr }; // the block the engine got last (during an attempt: its stack)
    uintptr_t stackLimit { 0 }; // the lowest stack address compilation may reach
};

std::atomic<size_t> g_memoryLimit { size_t(256) << 20 };
std::atomic<int64_t> g_timeLimitMs { 3000 };

// Every block carries its size in front, so the budget knows what a reallocation gives back.
constexpr size_t kHeader = 16;

void releaseBlock(void* block)
{
    if (block)
        std::free(static_cast<char*>(block) - kHeader);
}

size_t blockSize(void* block)
{
    size_t size = 0;
    std::memcpy(&size, static_cast<char*>(block) - kHeader, sizeof size);
    return size;
}

// ---- the time watchdog ---------------------------------------------------------------------------

// One per thread that ran an attempt; the watchdog reads it, the thread and its handler write it.
struct AttemptRecord {
    pthread_t thread {};
    std::atomic<uint64_t> sequence { 0 }; // odd while an attempt runs
    std::atomic<uint64_t> doomed { 0 }; // the attempt the watchdog signalled
    volatile sig_atomic_t armed { 0 }; // the engine runs and `jump` is set
    volatile sig_atomic_t inAllocator { 0 };
    sigjmp_buf jump;
    // The watchdog's own view.
    uint64_t seenSequence { 0 };
    std::chrono::steady_clock::time_point seenSince {};
};

struct Watchdog {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<AttemptRecord*> records;
    bool started { false };
};

Watchdog& watchdog()
{
    static auto* instance = new Watchdog; // lives for the process, as its thread does
    return *instance;
}

int timeoutSignal()
{
    return SIGRTMIN + 7;
}

thread_local AttemptRecord* t_record = nullptr;

void onTimeoutSignal(int)
{
    AttemptRecord* record = t_record;
    if (!record || !record->armed || record->inAllocator)
        return;
    if (record->doomed.load(std::memory_order_relaxed) != record->sequence.load(std::memory_order_relaxed))
        return; // a signal meant for an attempt that has ended already
    record->armed = 0;
    siglongjmp(record->jump, 1);
}

void watchdogLoop()
{
    Watchdog& w = watchdog();
    std::unique_lock<std::mutex> guard(w.lock);
    for (;;) {
        int64_t limit = g_timeLimitMs.load();
        auto period = std::chrono::milliseconds(limit > 0 ? std::clamp<int64_t>(limit / 4, 5, 250) : 250);
        w.wake.wait_for(guard, period);
        limit = g_timeLimitMs.load();
        if (limit <= 0)
            continue;
        auto now = std::chrono::steady_clock::now();
        for (AttemptRecord* record : w.records) {
            uint64_t sequence = record->sequence.load(std::memory_order_acquire);
            if (!(sequence & 1)) {
                record->seenSequence = sequence;
                continue;
            }
            if (sequence != record->seenSequence) {
                record->seenSequence = sequence;
                record->seenSince = now;
                continue;
            }
            if (now - record->seenSince >= std::chrono::milliseconds(limit)) {
                record->doomed.store(sequence, std::memory_order_relaxed);
                pthread_kill(record->thread, timeoutSignal());
            }
        }
    }
}

void startWatchdog()
{
    Watchdog& w = watchdog();
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.started)
        return;
    struct sigaction action { };
    action.sa_handler = onTimeoutSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(timeoutSignal(), &action, nullptr);
    std::thread(watchdogLoop).detach();
    w.started = true;
}

// Removes the thread's record when the thread ends.
struct RecordOwner {
    std::unique_ptr<AttemptRecord> record;
    ~RecordOwner()
    {
        if (!record)
            return;
        Watchdog& w = watchdog();
        std::lock_guard<std::mutex> guard(w.lock);
        std::erase(w.records, record.get());
        t_record = nullptr;
    }
};
thread_local RecordOwner t_owner;

AttemptRecord* threadRecord()
{
    if (t_record)
        return t_record;
    startWatchdog();
    auto record = std::make_unique<AttemptRecord>();
    record->thread = pthread_self();
    {
        Watchdog& w = watchdog();
        std::lock_guard<std::mutex> guard(w.lock);
        w.records.push_back(record.get());
    }
    t_owner.record = std::move(record);
    t_record = t_owner.record.get();
    return t_record;
}

// ---- stack -------------------------------------------------------------------------------------

// The lowest address of this thread's stack (0 when the system does not say).
uintptr_t stackLowEnd()
{
    thread_local uintptr_t low = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return uintptr_t(0);
        void* address = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attributes, &address, &size);
        pthread_attr_destroy(&attributes);
        return reinterpret_cast<uintptr_t>(address);
    }();
    return low;
}

// Compilation recurses once per nesting level; it stops this far above the stack's end, which
// leaves room for the sanitizers' larger frames and for whatever the caller does afterwards.
constexpr uintptr_t kStackReserve = 256 * 1024;

// ---- text --------------------------------------------------------------------------------------

// The pattern as the engine's parser reads it: UTF-8, NUL-terminated, U+0000 kept as a 0 byte
// (the length says where it ends). Without the unicode flag the pattern is a sequence of UTF-16
// units, so a supplementary character is written as its two halves (3 bytes each), as the engine's
// own road from script text does; with it, pairs become one character.
std::string patternUTF8(const uint16_t* pattern, size_t length, bool unicode)
{
    std::string out;
    out.reserve(length + 1);
    for (size_t i = 0; i < length; ++i) {
        unsigned c = pattern[i];
        if (unicode && c >= 0xD800 && c <= 0xDBFF && i + 1 < length && pattern[i + 1] >= 0xDC00
            && pattern[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (pattern[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

char* copyText(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

void setError(char** errorOut, const char* text)
{
    if (errorOut)
        *errorOut = copyText(text);
}

} // namespace

// ---- what the engine calls -----------------------------------------------------------------------

extern "C" int lre_check_stack_overflow(void* opaque, size_t alloca_size)
{
    auto* budget = static_cast<Budget*>(opaque);
    if (!budget || !budget->stackLimit)
        return 0;
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here < budget->stackLimit + alloca_size;
}

extern "C" void* lre_realloc(void* opaque, void* ptr, size_t size)
{
    auto* budget = static_cast<Budget*>(opaque);
    AttemptRecord* record = t_record;
    if (record)
        record->inAllocator = 1;
    size_t old = ptr ? blockSize(ptr) : 0;
    void* answer = nullptr;
    if (size == 0) {
        releaseBlock(ptr);
    } else if (budget && size > old && budget->used - old + size > budget->limit) {
        budget->exceeded = true; // refused: the engine fails the compilation or the attempt
    } else if (size <= SIZE_MAX - kHeader) {
        char* raw = static_cast<char*>(
            std::realloc(ptr ? static_cast<char*>(ptr) - kHeader : nullptr, size + kHeader));
        if (raw) {
            std::memcpy(raw, &size, sizeof size);
            answer = raw + kHeader;
        }
    }
    if (budget) {
        if (size == 0 || answer) {
            budget->used = budget->used - old + (answer ? size : 0);
            if (ptr == budget->lastBlock || !budget->lastBlock)
                budget->lastBlock = answer;
        }
    }
    if (record)
        record->inAllocator = 0;
    return answer;
}

// ---- the API -------------------------------------------------------------------------------------

extern "C" qjs_re* qjs_re_create(const uint16_t* pattern, size_t length, int32_t flags, char** error_out)
{
    if (error_out)
        *error_out = nullptr;
    if (!pattern && length) {
        setError(error_out, "pattern is null");
        return nullptr;
    }
    // A backslash-u escape turns the unicode flag on, whatever the caller said.
    for (size_t i = 0; i + 1 < length; ++i)
        if (pattern[i] == '\\' && pattern[i + 1] == 'u') {
            flags |= QJS_RE_UNICODE;
            break;
        }
    std::string text = patternUTF8(pattern, length, flags & QJS_RE_UNICODE);

    Budget budget;
    budget.limit = g_memoryLimit.load();
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t low = stackLowEnd();
    budget.stackLimit = low && here > low + kStackReserve ? low + kStackReserve : here;

    char message[256] = {};
    int bytecodeLength = 0;
    uint8_t* bytecode = lre_compile(
        &bytecodeLength, message, sizeof message, text.c_str(), text.size(), flags & 0x1E, &budget);
    if (!bytecode) {
        setError(error_out, message[0] ? message : "regex compile failed");
        return nullptr;
    }
    auto* re = static_cast<qjs_re*>(std::calloc(1, sizeof(qjs_re)));
    if (!re) {
        releaseBlock(bytecode);
        setError(error_out, "no memory");
        return nullptr;
    }
    re->bytecode = bytecode;
    re->bytecode_len = bytecodeLength;
    re->flags = flags;
    re->aux = 16;
    re->capture_count = lre_get_capture_count(bytecode);
    re->pattern = static_cast<char*>(std::malloc(text.size() + 1));
    if (!re->pattern) {
        releaseBlock(bytecode);
        std::free(re);
        setError(error_out, "no memory for pattern copy");
        return nullptr;
    }
    std::memcpy(re->pattern, text.c_str(), text.size() + 1);
    return re;
}

namespace {

// Runs the engine between a jump point and the watchdog's view of this thread. Kept apart so
// that nothing of the caller's lives in the frame the jump returns into.
__attribute__((noinline)) int guardedExec(AttemptRecord* record, Budget* budget, uint8_t** capture,
    const uint8_t* bytecode, const uint16_t* input, int32_t start, int32_t length)
{
    const uint8_t* text = reinterpret_cast<const uint8_t*>(input);
    // Only this thread writes its sequence, so plain stores do (no locked instruction per attempt).
    uint64_t running = record->sequence.load(std::memory_order_relaxed) + 1;
    record->sequence.store(running, std::memory_order_release); // odd: running
    if (sigsetjmp(record->jump, 0)) {
        // Left the engine from the signal handler: the signal is still blocked (the handler's mask
        // was not restored), and the engine's stack is the block it got last.
        record->sequence.store(running + 1, std::memory_order_release);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, timeoutSignal());
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        releaseBlock(budget->lastBlock);
        budget->lastBlock = nullptr;
        return QJS_RE_OUT_OF_TIME;
    }
    record->armed = 1;
    int answer = lre_exec(capture, bytecode, text, start, length, 1, budget);
    record->armed = 0;
    record->sequence.store(running + 1, std::memory_order_release); // even: done
    return answer;
}

} // namespace

extern "C" int qjs_re_exec(
    const qjs_re* re, const uint16_t* input, int32_t length, int32_t last_index, qjs_re_exec_result* result)
{
    if (!result)
        return -1;
    std::memset(result, 0, offsetof(qjs_re_exec_result, inline_ranges));
    // The engine addresses the text in bytes with an int, so half of INT32_MAX units is its end.
    if (!re || !re->bytecode || (!input && length) || length < 0 || length > INT32_MAX / 2) {
        result->matched = QJS_RE_FAILED;
        return -1;
    }
    int32_t start = std::clamp(last_index, int32_t(0), length);
    int groups = re->capture_count;
    uint8_t* inlineCapture[2 * QJS_RE_INLINE_GROUPS];
    uint8_t** capture = inlineCapture;
    if (groups > QJS_RE_INLINE_GROUPS) {
        capture = static_cast<uint8_t**>(std::calloc(2 * size_t(groups), sizeof(uint8_t*)));
        if (!capture) {
            result->matched = QJS_RE_FAILED;
            return -1;
        }
    }
    static const uint16_t empty[1] = { 0 };
    if (!input)
        input = empty;
    Budget budget;
    budget.limit = g_memoryLimit.load();
    int answer;
    if (g_timeLimitMs.load(std::memory_order_relaxed) > 0)
        answer = guardedExec(threadRecord(), &budget, capture, re->bytecode, input, start, length);
    else
        answer = lre_exec(
            capture, re->bytecode, reinterpret_cast<const uint8_t*>(input), start, length, 1, &budget);
    if (answer == 1) {
        int32_t* ranges = result->inline_ranges;
        if (groups > QJS_RE_INLINE_GROUPS) {
            ranges = static_cast<int32_t*>(std::malloc(2 * size_t(groups) * sizeof(int32_t)));
            if (!ranges) {
                if (capture != inlineCapture)
                    std::free(capture);
                result->matched = QJS_RE_FAILED;
                return -1;
            }
        }
        const uint8_t* base = reinterpret_cast<const uint8_t*>(input);
        for (int g = 0; g < groups; ++g) {
            uint8_t* from = capture[2 * g];
            uint8_t* to = capture[2 * g + 1];
            if (from && to && to >= from) {
                ranges[2 * g] = static_cast<int32_t>((from - base) / 2);
                ranges[2 * g + 1] = static_cast<int32_t>((to - base) / 2);
            } else {
                ranges[2 * g] = ranges[2 * g + 1] = -1;
            }
        }
        result->matched = 1;
        result->group_count = groups;
        result->ranges = ranges;
        result->next_last_index = ranges[1] >= 0 ? ranges[1] : start;
    } else {
        if (answer == 0)
            result->matched = 0;
        else if (answer == QJS_RE_OUT_OF_TIME)
            result->matched = QJS_RE_OUT_OF_TIME;
        else
            result->matched = budget.exceeded ? QJS_RE_OUT_OF_MEMORY : QJS_RE_FAILED;
        result->next_last_index = start;
    }
    if (capture != inlineCapture)
        std::free(capture);
    return 0;
}

extern "C" const char* qjs_re_group_names(const qjs_re* re)
{
    return re && re->bytecode ? lre_get_groupnames(re->bytecode) : nullptr;
}

extern "C" void qjs_re_free(qjs_re* re)
{
    if (!re)
        return;
    releaseBlock(re->bytecode);
    std::free(re->pattern);
    std::free(re);
}

extern "C" void qjs_re_free_exec_result(qjs_re_exec_result* result)
{
    if (!result)
        return;
    if (result->ranges != result->inline_ranges)
        std::free(result->ranges);
    result->ranges = nullptr;
}

extern "C" void qjs_re_set_time_limit(int64_t milliseconds)
{
    g_timeLimitMs.store(milliseconds < 0 ? 0 : milliseconds);
    watchdog().wake.notify_all();
}

extern "C" int64_t qjs_re_time_limit(void)
{
    return g_timeLimitMs.load();
}

extern "C" void qjs_re_set_memory_limit(size_t bytes)
{
    g_memoryLimit.store(bytes);
}

extern "C" size_t qjs_re_memory_limit(void)
{
    return g_memoryLimit.load();
}
