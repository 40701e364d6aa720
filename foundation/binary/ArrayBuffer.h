// A fixed run of bytes at a fixed address: allocated here (zero-filled), borrowed from a caller,
// borrowed from a data object, or the memory of a JavaScript buffer. It is the native side of a
// JavaScript ArrayBuffer: `toJSValueIn` hands the memory to JavaScriptCore without copying.
//
// Memory lives in a reference-counted backing store. The buffer holds one reference, every view
// made over it holds one, and every JavaScript object made over it holds one through its
// deallocator; allocated memory is freed when the last of them lets go, so neither side can pull
// memory from under the other, whichever is collected first. The flags (`isShared`, `isDeinit`,
// `isAllocated`) still report what happened to the buffer.
//
// A buffer, its views and its arrays are used from one thread at a time; JavaScriptCore may run a
// deallocator on another thread, which only sets flags and drops a reference.
#pragma once

#include "foundation/binary/NumberValue.h"

#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class NSData;

namespace zyl {

// Logs `message` as one console record at level "ERROR"; the operation that calls it then fails.
void reportBinaryError(std::string_view message);

// The bytes under buffers, views and JavaScript objects; see ArrayBuffer.
class BackingStore final {
public:
    enum class Owner : uint8_t { Heap, Caller, Data, Script };

    // Zero-filled heap memory (never null, also for 0 bytes); nothing when it cannot be had.
    static std::shared_ptr<BackingStore> allocate(size_t length);
    static std::shared_ptr<BackingStore> borrow(void* bytes, size_t length, Owner owner, rt::Id keeper = {});
    // Script memory, kept alive by a root on its script object (which does not hold the context).
    static std::shared_ptr<BackingStore> borrowScript(void* bytes, size_t length, jsc::Value root);
    BackingStore(const BackingStore&) = delete;
    BackingStore& operator=(const BackingStore&) = delete;
    ~BackingStore();

    uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }
    Owner owner() const { return m_owner; }
    // The object keeping borrowed memory alive (a data object); null otherwise.
    const rt::Id& keeper() const { return m_keeper; }

private:
    BackingStore(uint8_t* bytes, size_t length, Owner owner, rt::Id keeper);

    uint8_t* m_bytes { nullptr };
    size_t m_length { 0 };
    Owner m_owner { Owner::Heap };
    rt::Id m_keeper {};
    jsc::Value m_root {};
};

class ArrayBuffer final : public rt::Object {
    RT_CLASS(ArrayBuffer, rt::Object)
public:
    // What the runtime's alloc makes: no bytes. Use the factories.
    ArrayBuffer() = default;

    // `byteLength` zero bytes owned by the buffer. A negative count (or one no memory can hold) logs
    // "Invalid byteLength" and makes no buffer.
    static rt::Ref<ArrayBuffer> make(long byteLength);
    static rt::Ref<ArrayBuffer> make(const NumberValue& byteLength)
    {
        return make(byteLength.integerValue());
    }
    // Borrows memory owned elsewhere, without copying; the buffer never frees it.
    static rt::Ref<ArrayBuffer> make(void* bytes, long byteLength);
    // The runtime's initWithBuffer:byteLength: on an alloc'd buffer; nothing for a negative length.
    rt::Ref<ArrayBuffer> initWithBuffer(void* bytes, long byteLength);
    // A buffer over the data object's bytes, which it keeps alive; no copy.
    static rt::Ref<ArrayBuffer> fromData(rt::Ref<NSData> data);
    // A buffer over the memory of a JavaScript ArrayBuffer or typed array (its own window), without
    // copying. The buffer keeps the script value, and so its context, alive. Nothing for any other
    // value.
    static rt::Ref<ArrayBuffer> fromJSValue(rt::Ref<JSValue> value);
    // True for a DataView and any typed array.
    static bool isView(const Any& value);

    uint8_t* buffer() const { return m_store ? m_store->bytes() : nullptr; }
    // Points the buffer at memory owned elsewhere (borrowed, never freed); the old memory stays valid
    // for the views and script objects still over it.
    void setBuffer(void* bytes);
    NumberValue byteLength() const { return NumberValue(static_cast<long>(m_store ? m_store->length() : 0)); }
    long length() const { return m_store ? static_cast<long>(m_store->length()) : 0; }
    bool isShared() const { return m_isShared.load(std::memory_order_relaxed); }
    bool isDeinit() const { return m_isDeinit.load(std::memory_order_relaxed); }
    bool isAllocated() const { return m_isAllocated; }
    const rt::Ref<NSData>& data() const { return m_data; }
    rt::Ref<JSValue> returnedJSValue() const { return m_returnedJSValue.lock(); }
    const std::shared_ptr<BackingStore>& store() const { return m_store; }

    // The JavaScript ArrayBuffer over this memory: the last one handed out while it lives, else a new
    // one made without copying. Marks the buffer shared. Nothing without a context.
    rt::Ref<JSValue> toJSValueIn(JSContext* context);
    // A new owning buffer holding a copy of bytes [begin, end), with negative indices counting from
    // the end.
    rt::Ref<ArrayBuffer> slice(
        std::optional<NumberValue> begin = std::nullopt, std::optional<NumberValue> end = std::nullopt) const;
    // A copy of the bytes.
    rt::Ref<NSData> toData() const;
    std::string toString() const { return "[object ArrayBuffer]"; }
    std::string describe() const override { return toString(); }

    // For the typed arrays' hand-over, which shares this buffer's cache and flags.
    rt::Ref<JSValue> handOver(JSContext* context, bool asByteArray);

private:
    std::shared_ptr<BackingStore> m_store {};
    rt::Ref<NSData> m_data {};
    rt::Ref<JSValue> m_script {};
    rt::Weak<JSValue> m_returnedJSValue {};
    std::atomic<bool> m_isShared { false };
    std::atomic<bool> m_isDeinit { false };
    bool m_isAllocated { false };
};

// Writes "[0x01, 0x02]" for the first `length` bytes to standard output (debugging).
void printMemoryContent(const void* bytes, long length);

} // namespace zyl
