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

// The engine's opcodes, numbered as it numbers them (its own enumeration is private to it).
enum : uint8_t {
#define DEF(id, size) kOp_##id,
#include "third_party/quickjs/libregexp-opcode.h"
#undef DEF
};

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

// ---- where a match can begin ---------------------------------------------------------------------

// The engine tries its program at every position from the start, one interpreted step loop each
// (the program begins with a lazy "any character" loop). When every match must begin with one of
// a set of code units, a plain scan finds the next position worth trying and the program runs
// anchored there: the same positions give the same answers, the others cannot match.
struct qjs_re_starts {
    uint8_t* anchored { nullptr }; // the program without its search loop; malloc'd
    uint64_t ascii[2] {}; // code units below 128 a match may begin with
    std::vector<std::pair<uint16_t, uint16_t>> others; // units from 128 on, sorted, disjoint
    bool unicode { false };

    ~qjs_re_starts() { std::free(anchored); }

    bool mayBegin(uint16_t c) const
    {
        if (c < 128)
            return (ascii[c >> 6] >> (c & 63)) & 1;
        auto found = std::upper_bound(others.begin(), others.end(), c,
            [](uint16_t unit, const std::pair<uint16_t, uint16_t>& range) { return unit < range.first; });
        return found != others.begin() && c <= std::prev(found)->second;
    }
};

namespace {

uint32_t readU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t readU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr size_t kHeaderLength = 7; // flags, capture count, stack size, program length
// What the compiler puts in front of a pattern that is not sticky: split to the pattern, else
// read any character and go back to the split.
constexpr size_t kSearchLoopLength = 5 + 1 + 5;

using CodePointRanges = std::vector<std::pair<uint32_t, uint32_t>>;

// The code points the first character-reading instruction of the program at `from` can compare
// with, over every branch; false when a path may match, assert or look around before reading a
// character, or reads any character (dot), so that no set can be given.
bool firstCharacters(const uint8_t* code, size_t length, size_t from, CodePointRanges& out)
{
    std::vector<bool> seen(length, false);
    std::vector<size_t> paths { from };
    auto jump = [&](size_t pc, size_t size) {
        return pc + size
            + static_cast<size_t>(static_cast<int64_t>(static_cast<int32_t>(readU32(code + pc + 1))));
    };
    while (!paths.empty()) {
        size_t pc = paths.back();
        paths.pop_back();
        for (;;) {
            if (pc >= length)
                return false;
            if (seen[pc])
                break; // this path's characters are collected already
            seen[pc] = true;
            uint8_t op = code[pc];
            auto fits = [&](size_t size) { return pc + size <= length; };
            if (op == kOp_char && fits(3)) {
                out.emplace_back(readU16(code + pc + 1), readU16(code + pc + 1));
                break;
            }
            if (op == kOp_char32 && fits(5)) {
                out.emplace_back(readU32(code + pc + 1), readU32(code + pc + 1));
                break;
            }
            if ((op == kOp_range || op == kOp_range32) && fits(3)) {
                size_t n = readU16(code + pc + 1);
                size_t width = op == kOp_range ? 2 : 4;
                if (!n || !fits(3 + 2 * width * n))
                    return false;
                for (size_t k = 0; k < n; ++k) {
                    const uint8_t* pair = code + pc + 3 + 2 * width * k;
                    uint32_t low = width == 2 ? readU16(pair) : readU32(pair);
                    uint32_t high = width == 2 ? readU16(pair + 2) : readU32(pair + 4);
                    // A 16-bit class whose last range ends at 0xFFFF reaches every code point.
                    if (width == 2 && k + 1 == n && high == 0xFFFF)
                        high = 0x10FFFF;
                    out.emplace_back(low, high);
                }
                break;
            }
            switch (op) {
            case kOp_save_start:
            case kOp_save_end:
                pc += 2;
                continue;
            case kOp_save_reset:
                pc += 3;
                continue;
            case kOp_push_i32:
                pc += 5;
                continue;
            case kOp_drop:
            case kOp_push_char_pos:
                pc += 1;
                continue;
            case kOp_goto:
                if (!fits(5))
                    return false;
                pc = jump(pc, 5);
                continue;
            case kOp_split_goto_first:
            case kOp_split_next_first:
            case kOp_loop:
            case kOp_bne_char_pos:
                if (!fits(5))
                    return false;
                paths.push_back(jump(pc, 5));
                pc += 5;
                continue;
            case kOp_simple_greedy_quant:
                if (!fits(17))
                    return false;
                if (readU32(code + pc + 5) == 0) // no minimum: what follows may come first
                    paths.push_back(jump(pc, 17));
                pc += 17;
                continue;
            default:
                return false;
            }
        }
    }
    return true;
}

bool isHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A fast start for a fresh program, or nothing when the scan would not pay or no set is known.
qjs_re_starts* makeStarts(const uint8_t* bytecode, size_t total, int32_t flags)
{
    if (total < kHeaderLength + kSearchLoopLength)
        return nullptr;
    size_t length = kHeaderLength + readU32(bytecode + 3); // the program without group names
    const uint8_t* loop = bytecode + kHeaderLength;
    if (length > total || length < kHeaderLength + kSearchLoopLength || loop[0] != kOp_split_goto_first
        || readU32(loop + 1) != 1 + 5 || loop[5] != kOp_any || loop[6] != kOp_goto
        || static_cast<int32_t>(readU32(loop + 7)) != -static_cast<int32_t>(kSearchLoopLength))
        return nullptr;
    CodePointRanges points;
    if (!firstCharacters(bytecode, length, kHeaderLength + kSearchLoopLength, points))
        return nullptr;
    bool unicode = flags & QJS_RE_UNICODE;
    bool ignoreCase = flags & QJS_RE_IGNORECASE;
    auto contains = [&](uint32_t c) {
        return std::any_of(
            points.begin(), points.end(), [&](const auto& r) { return r.first <= c && c <= r.second; });
    };

    auto starts = std::make_unique<qjs_re_starts>();
    starts->unicode = unicode;
    std::vector<std::pair<uint32_t, uint32_t>> units; // from 128 on
    if (ignoreCase) {
        // The program holds canonical characters and compares the text's canonical form. Below
        // 128 that form is the other ASCII case; above, only two characters fold into ASCII (with
        // u: LATIN SMALL LETTER LONG S and KELVIN SIGN); sets beyond ASCII take the slow road.
        for (const auto& [low, high] : points)
            if (high >= 128)
                return nullptr;
        for (uint32_t c = 0; c < 128; ++c) {
            uint32_t canonical = c;
            if (unicode && c >= 'A' && c <= 'Z')
                canonical = c - 'A' + 'a';
            else if (!unicode && c >= 'a' && c <= 'z')
                canonical = c - 'a' + 'A';
            if (contains(canonical))
                starts->ascii[c >> 6] |= uint64_t(1) << (c & 63);
        }
        if (unicode) {
            units.emplace_back(0x017F, 0x017F);
            units.emplace_back(0x212A, 0x212A);
        }
    } else {
        for (auto [low, high] : points) {
            if (low > 0x10FFFF)
                continue; // the empty class, which never matches
            high = std::min<uint32_t>(high, 0x10FFFF);
            for (uint32_t c = low; c < 128 && c <= high; ++c)
                starts->ascii[c >> 6] |= uint64_t(1) << (c & 63);
            if (high >= 128 && low <= 0xFFFF)
                units.emplace_back(std::max<uint32_t>(low, 128), std::min<uint32_t>(high, 0xFFFF));
            if (high >= 0x10000) // a supplementary character begins with its high half
                units.emplace_back(0xD800 + ((std::max<uint32_t>(low, 0x10000) - 0x10000) >> 10),
                    0xD800 + ((high - 0x10000) >> 10));
        }
    }
    std::sort(units.begin(), units.end());
    size_t covered = 0;
    for (const auto& [low, high] : units) {
        if (!starts->others.empty() && low <= uint32_t(starts->others.back().second) + 1) {
            starts->others.back().second
                = static_cast<uint16_t>(std::max<uint32_t>(starts->others.back().second, high));
        } else {
            starts->others.emplace_back(static_cast<uint16_t>(low), static_cast<uint16_t>(high));
        }
    }
    for (const auto& [low, high] : starts->others)
        covered += high - low + 1;
    // A position the scan cannot skip costs more anchored than in the engine's own loop, so a set
    // that takes most characters keeps the engine's loop.
    int asciiCount = __builtin_popcountll(starts->ascii[0]) + __builtin_popcountll(starts->ascii[1]);
    if (asciiCount > 64 || covered > 0x8000)
        return nullptr;

    // The anchored program: the same header (with the new length) and everything after the loop.
    size_t anchoredSize = total - kSearchLoopLength;
    starts->anchored = static_cast<uint8_t*>(std::malloc(anchoredSize));
    if (!starts->anchored)
        return nullptr;
    std::memcpy(starts->anchored, bytecode, kHeaderLength);
    uint32_t programLength = static_cast<uint32_t>(length - kHeaderLength - kSearchLoopLength);
    std::memcpy(starts->anchored + 3, &programLength, sizeof programLength);
    std::memcpy(starts->anchored + kHeaderLength, bytecode + kHeaderLength + kSearchLoopLength,
        total - kHeaderLength - kSearchLoopLength);
    return starts.release();
}

// The engine's answer for a search from `start`: its own loop, or the scan and anchored attempts.
// Holds nothing the time limit's jump out of it would leak.
int search(
    const qjs_re* re, uint8_t** capture, const uint16_t* input, int32_t start, int32_t length, Budget* budget)
{
    const uint8_t* text = reinterpret_cast<const uint8_t*>(input);
    const qjs_re_starts* starts = re->starts;
    if (!starts)
        return lre_exec(capture, re->bytecode, text, start, length, 1, budget);
    for (int32_t at = start; at < length; ++at) {
        uint16_t c = input[at];
        if (!starts->mayBegin(c))
            continue;
        // With u the engine steps over a whole pair, so it never starts at the pair's low half.
        if (starts->unicode && at > start && isLowSurrogate(c) && isHighSurrogate(input[at - 1]))
            continue;
        int answer = lre_exec(capture, starts->anchored, text, at, length, 1, budget);
        if (answer != 0)
            return answer;
    }
    return 0; // no match is empty, so nothing matches at the end either
}

} // namespace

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
    re->starts = makeStarts(bytecode, static_cast<size_t>(bytecodeLength), flags);
    return re;
}

namespace {

// Runs the engine between a jump point and the watchdog's view of this thread. Kept apart so
// that nothing of the caller's lives in the frame the jump returns into.
__attribute__((noinline)) int guardedExec(AttemptRecord* record, Budget* budget, uint8_t** capture,
    const qjs_re* re, const uint16_t* input, int32_t start, int32_t length)
{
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
    int answer = search(re, capture, input, start, length, budget);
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
        answer = guardedExec(threadRecord(), &budget, capture, re, input, start, length);
    else
        answer = search(re, capture, input, start, length, &budget);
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
    delete re->starts;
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
