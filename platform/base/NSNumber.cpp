#include "platform/base/NSNumber.h"

#include "platform/base/NSString.h"

#include <double-conversion/double-to-string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include <sys/mman.h>

// A number with the allocator's header fits a 48-byte block.
static_assert(sizeof(NSNumber) <= 40);

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ZYL_KEEP_FREED_NUMBERS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYL_KEEP_FREED_NUMBERS 0
#endif
#endif
#ifndef ZYL_KEEP_FREED_NUMBERS
#define ZYL_KEEP_FREED_NUMBERS 1
#endif

#if ZYL_KEEP_FREED_NUMBERS
// Under the address sanitizer every number goes back to the allocator at once, so a use after
// free is still caught. Elsewhere numbers are made in an address range of their own and their
// slots are reused, never handed back:
// - A script array of a million numbers freed and made again reuses the same slots, where the
//   allocator merged a million small free blocks and split them up again at its next large
//   request, which cost more than making the numbers.
// - Kept numbers never sit between the allocator's other blocks. Kept among them, as they once
//   were, they stopped the blocks freed around them from merging: a parsed document freed and
//   parsed again then took twice as long, the allocator searching its lists of small pieces.
// A freed slot goes to the freeing thread's list, up to kKeptNumbers, else to a list all threads
// share; a thread's list joins the shared one when the thread ends, and a thread whose list is
// empty takes the shared one. The memory held is that of the most numbers alive at once. Past the
// range, numbers come from the allocator and go back to it.
constexpr uint32_t kKeptNumbers = 1u << 20;
constexpr size_t kSlotBytes
    = (sizeof(NSNumber) + alignof(NSNumber) - 1) / alignof(NSNumber) * alignof(NSNumber);
// Address space only: pages are touched as slots are first used.
constexpr size_t kRangeBytes = size_t { 1 } << 29;
// What a thread takes of the range at a time.
constexpr size_t kChunkBytes = 64 << 10;

struct FreedNumber {
    FreedNumber* next;
};

struct NumberRange {
    char* first { nullptr };
    char* last { nullptr };
    std::atomic<size_t> used { 0 };
    std::mutex lock;
    // Slots freed past a thread's bound or left by threads that ended.
    FreedNumber* sharedHead { nullptr };
    FreedNumber* sharedTail { nullptr };
    size_t sharedCount { 0 };

    NumberRange()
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
    void share(FreedNumber* head, FreedNumber* tail, size_t count)
    {
        std::lock_guard guard { lock };
        tail->next = sharedHead;
        if (!sharedHead)
            sharedTail = tail;
        sharedHead = head;
        sharedCount += count;
    }
};

// Made on first use and never destroyed: numbers may be freed while the program ends.
NumberRange& numberRange()
{
    static NumberRange* range = new NumberRange;
    return *range;
}

// Plain data, so reaching it costs no initialisation check. `keeping` is set once ThreadEnd
// watches the thread and cleared when it ran; after that, frees go to the shared list.
struct FreedNumbers {
    FreedNumber* head { nullptr };
    FreedNumber* tail { nullptr };
    uint32_t count { 0 };
    bool keeping { false };
    bool ended { false };
    char* chunkNext { nullptr };
    char* chunkEnd { nullptr };
};
// Initial-exec: the platform's libraries are linked with the program, never loaded later, so the
// list is reached without a call into the dynamic linker.
thread_local FreedNumbers t_freedNumbers __attribute__((tls_model("initial-exec")));
// Set once the range exists; a number from elsewhere came from the allocator.
std::atomic<const NumberRange*> g_numberRange { nullptr };

struct ThreadEnd {
    ~ThreadEnd()
    {
        auto& freed = t_freedNumbers;
        freed.keeping = false;
        freed.ended = true;
        if (freed.head)
            numberRange().share(freed.head, freed.tail, freed.count);
        freed.head = freed.tail = nullptr;
        freed.count = 0;
        // The rest of the thread's chunk is not reused: at most one chunk a thread.
        freed.chunkNext = freed.chunkEnd = nullptr;
    }
};

void keep(FreedNumbers& freed, void* memory)
{
    auto* number = static_cast<FreedNumber*>(memory);
    number->next = freed.head;
    if (!freed.head)
        freed.tail = number;
    freed.head = number;
    ++freed.count;
}

// A thread's first number, and every one made while its list is empty.
__attribute__((noinline)) void* makeSlot(size_t size)
{
    auto& freed = t_freedNumbers;
    // A thread past its end would keep what it takes for no one.
    if (freed.ended)
        return ::operator new(size);
    auto& range = numberRange();
    g_numberRange.store(&range, std::memory_order_release);
    {
        std::lock_guard guard { range.lock };
        if (range.sharedHead) {
            freed.head = range.sharedHead;
            freed.tail = range.sharedTail;
            freed.count = static_cast<uint32_t>(std::min<size_t>(range.sharedCount, UINT32_MAX));
            range.sharedHead = range.sharedTail = nullptr;
            range.sharedCount = 0;
        }
    }
    if (FreedNumber* number = freed.head) {
        freed.head = number->next;
        if (!freed.head)
            freed.tail = nullptr;
        --freed.count;
        return number;
    }
    if (freed.chunkNext == freed.chunkEnd && range.first) {
        size_t at = range.used.fetch_add(kChunkBytes, std::memory_order_relaxed);
        if (at + kChunkBytes <= kRangeBytes) {
            freed.chunkNext = range.first + at;
            freed.chunkEnd = freed.chunkNext + kChunkBytes / kSlotBytes * kSlotBytes;
        }
    }
    if (freed.chunkNext != freed.chunkEnd) {
        void* slot = freed.chunkNext;
        freed.chunkNext += kSlotBytes;
        return slot;
    }
    return ::operator new(size);
}

// The first free of a thread, and every free once the thread's list is full or handed back.
__attribute__((noinline)) void keepOrFree(void* memory, size_t size)
{
    auto& freed = t_freedNumbers;
    const NumberRange* range = g_numberRange.load(std::memory_order_acquire);
    if (!range || !range->holds(memory)) {
        ::operator delete(memory, size);
        return;
    }
    if (!freed.keeping && !freed.ended) {
        thread_local ThreadEnd end;
        (void)end;
        freed.keeping = true;
    }
    if (freed.keeping && freed.count < kKeptNumbers) {
        keep(freed, memory);
        return;
    }
    auto* number = static_cast<FreedNumber*>(memory);
    numberRange().share(number, number, 1);
}
#endif

} // namespace

size_t NSNumber::keptFreedNumbers()
{
#if ZYL_KEEP_FREED_NUMBERS
    return t_freedNumbers.count;
#else
    return 0;
#endif
}

size_t NSNumber::maxKeptFreedNumbers()
{
#if ZYL_KEEP_FREED_NUMBERS
    return kKeptNumbers;
#else
    return 0;
#endif
}

void* NSNumber::operator new(size_t size)
{
#if ZYL_KEEP_FREED_NUMBERS
    auto& freed = t_freedNumbers;
    if (size == sizeof(NSNumber)) {
        if (FreedNumber* number = freed.head) {
            freed.head = number->next;
            if (!freed.head)
                freed.tail = nullptr;
            --freed.count;
            return number;
        }
        if (freed.chunkNext != freed.chunkEnd) {
            void* slot = freed.chunkNext;
            freed.chunkNext += kSlotBytes;
            return slot;
        }
        return makeSlot(size);
    }
#endif
    return ::operator new(size);
}

void NSNumber::operator delete(void* memory, size_t size)
{
#if ZYL_KEEP_FREED_NUMBERS
    auto& freed = t_freedNumbers;
    if (size == sizeof(NSNumber) && freed.keeping && freed.count < kKeptNumbers) {
        const NumberRange* range = g_numberRange.load(std::memory_order_relaxed);
        if (range && range->holds(memory)) {
            keep(freed, memory);
            return;
        }
    }
    keepOrFree(memory, size);
#else
    ::operator delete(memory, size);
#endif
}

rt::Ref<NSNumber> NSNumber::makeSigned(long long value, const char* code)
{
    auto number = rt::make<NSNumber>();
    number->m_signed = value;
    number->m_kind = Kind::Signed;
    number->m_code = code[0];
    return number;
}

rt::Ref<NSNumber> NSNumber::makeUnsigned(unsigned long long value, const char* code)
{
    auto number = rt::make<NSNumber>();
    number->m_unsigned = value;
    number->m_kind = Kind::Unsigned;
    number->m_code = code[0];
    return number;
}

rt::Ref<NSNumber> NSNumber::makeFloat(double value, const char* code)
{
    auto number = rt::make<NSNumber>();
    number->m_double = value;
    number->m_kind = Kind::Float;
    number->m_code = code[0];
    return number;
}

rt::Ref<NSNumber> NSNumber::numberWithBool(bool value)
{
    auto number = makeSigned(value ? 1 : 0, "c");
    number->m_isBoolean = true;
    return number;
}

rt::Ref<NSNumber> NSNumber::numberWithBoolCode(bool value)
{
    auto number = makeSigned(value ? 1 : 0, "B");
    number->m_isBoolean = true;
    return number;
}

rt::Ref<NSNumber> NSNumber::numberWithChar(signed char value)
{
    return makeSigned(value, "c");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedChar(unsigned char value)
{
    return makeUnsigned(value, "C");
}
rt::Ref<NSNumber> NSNumber::numberWithShort(short value)
{
    return makeSigned(value, "s");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedShort(unsigned short value)
{
    return makeUnsigned(value, "S");
}
rt::Ref<NSNumber> NSNumber::numberWithInt(int value)
{
    return makeSigned(value, "i");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedInt(unsigned int value)
{
    return makeUnsigned(value, "I");
}
rt::Ref<NSNumber> NSNumber::numberWithLongLong(long long value)
{
    return makeSigned(value, "q");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedLongLong(unsigned long long value)
{
    return makeUnsigned(value, "Q");
}
rt::Ref<NSNumber> NSNumber::numberWithFloat(float value)
{
    return makeFloat(value, "f");
}
rt::Ref<NSNumber> NSNumber::numberWithDouble(double value)
{
    return makeFloat(value, "d");
}

bool NSNumber::boolValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return m_signed != 0;
    case Kind::Unsigned:
        return m_unsigned != 0;
    case Kind::Float:
        return m_double != 0;
    }
    return false;
}

long long NSNumber::longLongValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return m_signed;
    case Kind::Unsigned:
        return static_cast<long long>(m_unsigned);
    case Kind::Float:
        // Saturate instead of the undefined out-of-range conversion.
        if (std::isnan(m_double))
            return 0;
        if (m_double >= 9223372036854775807.0)
            return std::numeric_limits<long long>::max();
        if (m_double <= -9223372036854775808.0)
            return std::numeric_limits<long long>::min();
        return static_cast<long long>(m_double);
    }
    return 0;
}

unsigned long long NSNumber::unsignedLongLongValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return static_cast<unsigned long long>(m_signed);
    case Kind::Unsigned:
        return m_unsigned;
    case Kind::Float:
        if (std::isnan(m_double) || m_double <= -1.0)
            return m_double <= -1.0 && m_double > -9223372036854775808.0
                ? static_cast<unsigned long long>(static_cast<long long>(m_double))
                : 0;
        if (m_double >= 18446744073709551615.0)
            return std::numeric_limits<unsigned long long>::max();
        return static_cast<unsigned long long>(m_double);
    }
    return 0;
}

std::string NSNumber::stringValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return std::to_string(m_signed);
    case Kind::Unsigned:
        return std::to_string(m_unsigned);
    case Kind::Float:
        break;
    }
    if (std::isnan(m_double))
        return "nan";
    if (std::isinf(m_double))
        return m_double > 0 ? "inf" : "-inf";
    using double_conversion::DoubleToStringConverter;
    static const DoubleToStringConverter converter(
        DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN, "inf", "nan", 'e', -5, 17, 0, 0);
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    if (m_code == 'f')
        converter.ToShortestSingle(static_cast<float>(m_double), &builder);
    else
        converter.ToShortest(m_double, &builder);
    return builder.Finalize();
}

rt::Ref<NSString> NSNumber::stringValueObject() const
{
    return nsstr(stringValue());
}

int NSNumber::compare(const NSNumber* other) const
{
    if (!other)
        return 1;
    auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (m_kind != Kind::Float && other->m_kind != Kind::Float) {
        // Exact integer comparison across signedness.
        bool selfNegative = m_kind == Kind::Signed && m_signed < 0;
        bool otherNegative = other->m_kind == Kind::Signed && other->m_signed < 0;
        if (selfNegative != otherNegative)
            return selfNegative ? -1 : 1;
        if (selfNegative)
            return sign(m_signed, other->m_signed);
        return sign(unsignedLongLongValue(), other->unsignedLongLongValue());
    }
    double a = doubleValue(), b = other->doubleValue();
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
    return sign(a, b);
}

size_t NSNumber::hash() const
{
    // Equal numbers of different kinds must hash alike: hash integral values as integers.
    double d = doubleValue();
    if (m_kind != Kind::Float)
        return std::hash<unsigned long long> {}(unsignedLongLongValue());
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        return std::hash<unsigned long long> {}(static_cast<unsigned long long>(static_cast<long long>(d)));
    return std::hash<double> {}(d);
}

bool NSNumber::isEqual(const rt::Object* other) const
{
    auto* number = dynamic_cast<const NSNumber*>(other);
    return number && compare(number) == 0;
}

NSNull* NSNull::null()
{
    static NSNull* instance = rt::make<NSNull>().leakRef(); // the one null object lives for the process
    return instance;
}

RT_IMPLEMENT(NSNumber)
{
    cls.method<&NSNumber::boolValue>("boolValue")
        .method<&NSNumber::intValue>("intValue")
        .method<&NSNumber::longLongValue>("longLongValue")
        .method<&NSNumber::unsignedLongLongValue>("unsignedLongLongValue")
        .method<&NSNumber::doubleValue>("doubleValue")
        .method<&NSNumber::floatValue>("floatValue")
        .method<&NSNumber::objCType>("objCType")
        .method<&NSNumber::stringValueObject>("stringValue");
}

RT_IMPLEMENT(NSNull)
{
    cls.classMethod<&NSNull::null>("null");
}
