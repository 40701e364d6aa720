#include "foundation/binary/ArrayBuffer.h"

#include "foundation/binary/DataView.h"
#include "foundation/binary/TypedArray.h"
#include "foundation/core/console.h"

#include "platform/base/NSData.h"
#include "platform/javascriptcore/JSContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace zyl {

void reportBinaryError(std::string_view message)
{
    console::report({ Any(message) }, "ERROR");
}

// ---- BackingStore ------------------------------------------------------------------------------

BackingStore::BackingStore(uint8_t* bytes, size_t length, Owner owner, rt::Id keeper)
    : m_bytes { bytes }
    , m_length { length }
    , m_owner { owner }
    , m_keeper { std::move(keeper) }
{
}

BackingStore::~BackingStore()
{
    if (m_owner == Owner::Heap)
        std::free(m_bytes);
}

std::shared_ptr<BackingStore> BackingStore::allocate(size_t length)
{
    // One byte at least, so even an empty buffer has an address to hand to JavaScriptCore.
    auto* bytes = static_cast<uint8_t*>(std::calloc(std::max<size_t>(length, 1), 1));
    if (!bytes)
        return nullptr;
    // Large buffers are fresh zero pages; asking for huge pages turns hundreds of first-touch
    // faults into one, which is most of the cost of filling a new buffer.
    constexpr size_t hugePage = size_t { 2 } << 20;
    if (length >= 2 * hugePage) {
        auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        auto start = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
        auto end = (reinterpret_cast<uintptr_t>(bytes) + length) / page * page;
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return std::shared_ptr<BackingStore>(new BackingStore(bytes, length, Owner::Heap, {}));
}

std::shared_ptr<BackingStore> BackingStore::borrow(void* bytes, size_t length, Owner owner, rt::Id keeper)
{
    return std::shared_ptr<BackingStore>(
        new BackingStore(static_cast<uint8_t*>(bytes), length, owner, std::move(keeper)));
}

std::shared_ptr<BackingStore> BackingStore::borrowScript(void* bytes, size_t length, jsc::Value root)
{
    auto store = borrow(bytes, length, Owner::Script);
    store->m_root = std::move(root);
    return store;
}

// ---- ArrayBuffer -------------------------------------------------------------------------------

rt::Ref<ArrayBuffer> ArrayBuffer::make(long byteLength)
{
    if (byteLength < 0) {
        reportBinaryError("Invalid byteLength");
        return nullptr;
    }
    auto store = BackingStore::allocate(static_cast<size_t>(byteLength));
    if (!store) {
        reportBinaryError("Invalid byteLength");
        return nullptr;
    }
    auto buffer = rt::make<ArrayBuffer>();
    buffer->m_store = std::move(store);
    buffer->m_isAllocated = true;
    return buffer;
}

rt::Ref<ArrayBuffer> ArrayBuffer::make(void* bytes, long byteLength)
{
    return rt::make<ArrayBuffer>()->initWithBuffer(bytes, byteLength);
}

rt::Ref<ArrayBuffer> ArrayBuffer::initWithBuffer(void* bytes, long byteLength)
{
    if (byteLength < 0 || (!bytes && byteLength != 0)) {
        reportBinaryError("Invalid byteLength");
        return nullptr;
    }
    m_store = BackingStore::borrow(bytes, static_cast<size_t>(byteLength), BackingStore::Owner::Caller);
    m_isShared = true;
    m_isAllocated = false;
    return rt::Ref<ArrayBuffer>(this);
}

rt::Ref<ArrayBuffer> ArrayBuffer::fromData(rt::Ref<NSData> data)
{
    if (!data)
        return nullptr;
    auto bytes = data->bytes();
    // The data object is immutable to its other holders by convention only; the buffer borrows its
    // bytes as the platform's buffers do, without a copy.
    auto* start = bytes.empty() ? nullptr : const_cast<uint8_t*>(bytes.data());
    auto buffer = rt::make<ArrayBuffer>();
    buffer->m_store = BackingStore::borrow(start, bytes.size(), BackingStore::Owner::Data, data);
    buffer->m_data = std::move(data);
    buffer->m_isShared = true;
    return buffer;
}

rt::Ref<ArrayBuffer> ArrayBuffer::fromJSValue(rt::Ref<JSValue> value)
{
    if (!value)
        return nullptr;
    const jsc::Value& script = value->value();
    std::span<uint8_t> bytes;
    jsc::Value root;
    switch (script.kind()) {
    case jsc::Kind::ArrayBuffer:
        bytes = script.arrayBufferBytes();
        root = script;
        break;
    case jsc::Kind::TypedArray: {
        // The view's buffer is pinned when its bytes are asked for, and it is what keeps them; the
        // window must lie inside it whatever a page did to the "buffer" property.
        auto window = script.typedArrayBytes();
        auto owner = script.get("buffer");
        if (!owner || owner->kind() != jsc::Kind::ArrayBuffer)
            return nullptr;
        auto whole = owner->arrayBufferBytes();
        if (window.size() != 0
            && (window.data() < whole.data() || window.data() + window.size() > whole.data() + whole.size()))
            return nullptr;
        bytes = window;
        root = *owner;
        break;
    }
    default:
        return nullptr;
    }
    auto buffer = rt::make<ArrayBuffer>();
    buffer->m_store = BackingStore::borrowScript(bytes.data(), bytes.size(), std::move(root));
    buffer->m_script = std::move(value);
    buffer->m_isShared = true;
    return buffer;
}

bool ArrayBuffer::isView(const Any& value)
{
    auto* object = value.objectPointer();
    return dynamic_cast<const DataView*>(object) || dynamic_cast<const TypedArray*>(object);
}

void ArrayBuffer::setBuffer(void* bytes)
{
    size_t length = m_store ? m_store->length() : 0;
    if (!bytes && length != 0) {
        reportBinaryError("Invalid byteLength");
        return;
    }
    m_store = BackingStore::borrow(bytes, length, BackingStore::Owner::Caller);
    m_isAllocated = false;
    m_isShared = true;
    m_data = nullptr;
    m_returnedJSValue = rt::Weak<JSValue>();
}

rt::Ref<JSValue> ArrayBuffer::toJSValueIn(JSContext* context)
{
    return handOver(context, false);
}

rt::Ref<JSValue> ArrayBuffer::handOver(JSContext* context, bool asByteArray)
{
    if (!context)
        return nullptr;
    m_isShared = true;
    // A value of another context must never reach this one, so the cache answers only its own.
    if (auto cached = m_returnedJSValue.lock(); cached && cached->value().context() == &context->context())
        return cached;
    if (!asByteArray && m_script && m_script->context().get() == context
        && m_script->value().kind() == jsc::Kind::ArrayBuffer
        && m_script->value().arrayBufferBytes().data() == buffer())
        return m_script;
    if (!m_store)
        m_store = BackingStore::borrow(nullptr, 0, BackingStore::Owner::Caller);

    static uint8_t emptyBytes[1];
    uint8_t* bytes = m_store->bytes() ? m_store->bytes() : emptyBytes;
    size_t length = m_store->length();
    // The deallocator holds the memory, not the buffer object: a buffer over script memory keeps its
    // context alive, and a script object that kept the buffer would keep its own context forever.
    // Script memory handed to another context keeps its own context alive through that object.
    rt::Ref<JSValue> otherContext = m_script && m_script->context().get() != context ? m_script : nullptr;
    jsc::Deallocator deallocator
        = [store = m_store, self = rt::Weak<ArrayBuffer>(this), otherContext](void*) {
              if (auto buffer = self.lock()) {
                  buffer->m_isDeinit = true;
                  buffer->m_returnedJSValue = rt::Weak<JSValue>();
              }
          };
    auto& engine = context->context();
    auto made = asByteArray
        ? engine.makeTypedArrayNoCopy(jsc::TypedArrayType::Uint8, bytes, length, std::move(deallocator))
        : engine.makeArrayBufferNoCopy(bytes, length, std::move(deallocator));
    if (!made)
        return nullptr;
    auto value = rt::make<JSValue>(rt::Ref<JSContext>(context), std::move(*made));
    m_returnedJSValue = value;
    return value;
}

rt::Ref<ArrayBuffer> ArrayBuffer::slice(
    std::optional<NumberValue> begin, std::optional<NumberValue> end) const
{
    long length = this->length();
    long first = begin ? begin->integerValue() : 0;
    long last = end ? end->integerValue() : length;
    first = toSliceIndex(first, length);
    last = toSliceIndex(last, length);
    long count = std::max(0L, last - first);
    auto copy = make(count);
    if (copy && count > 0)
        std::memcpy(copy->buffer(), buffer() + first, static_cast<size_t>(count));
    return copy;
}

rt::Ref<NSData> ArrayBuffer::toData() const
{
    const uint8_t* bytes = buffer();
    if (!bytes)
        return NSData::data();
    return NSData::dataWithBytes(std::span<const uint8_t>(bytes, static_cast<size_t>(length())));
}

void printMemoryContent(const void* bytes, long length)
{
    std::string line = "[";
    auto* start = static_cast<const uint8_t*>(bytes);
    for (long i = 0; start && i < length; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x", start[i]);
        line += (i ? ", " : "");
        line += text;
    }
    line += "]\n";
    std::fputs(line.c_str(), stdout);
}

} // namespace zyl

RT_IMPLEMENT(zyl::ArrayBuffer)
{
    cls.method<&zyl::ArrayBuffer::initWithBuffer>("initWithBuffer:byteLength:");
    cls.method<&zyl::ArrayBuffer::toJSValueIn>("toJSValueIn:");
    cls.classMethod<&zyl::ArrayBuffer::fromData>("fromData:");
}
