#include "foundation/binary/ArrayBuffer.h"

#include "foundation/binary/BinaryTesting.h"
#include "foundation/binary/TypedArrays.h"

#include "platform/base/NSData.h"
#include "platform/base/NSString.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace zyl;
using zyl::testing::ErrorLog;
using zyl::testing::hexBytes;

namespace {

std::string hexOf(const rt::Ref<ArrayBuffer>& buffer)
{
    return hexBytes(buffer->buffer(), static_cast<size_t>(buffer->length()));
}

rt::Ref<ArrayBuffer> counting(long length)
{
    auto buffer = ArrayBuffer::make(length);
    std::iota(buffer->buffer(), buffer->buffer() + length, uint8_t { 0 });
    return buffer;
}

jsc::Value eval(JSContext& context, std::string_view script)
{
    auto result = context.context().evaluate(script);
    EXPECT_TRUE(result) << script << ": " << (result ? "" : result.error().message);
    return result ? *result : jsc::Value();
}

int evalInt(JSContext& context, std::string_view script)
{
    return eval(context, script).toInt32().value_or(-1);
}

// Keeps what the engine might still find on the stack out of the collector's conservative scan.
[[gnu::noinline]] void scrubStack()
{
    volatile char scratch[64 * 1024];
    for (auto& byte : scratch)
        byte = 0;
}

[[gnu::noinline]] void handOverAndForget(JSContext& context, ArrayBuffer& buffer, std::string_view script)
{
    auto value = buffer.toJSValueIn(&context);
    ASSERT_TRUE(value);
    ASSERT_TRUE(context.context().globalObject().set("handed", value->value()));
    eval(context, script);
    eval(context, "delete globalThis.handed;");
}

} // namespace

TEST(ArrayBuffer, AllocatesZeroedBytesAndSlicesCopies)
{
    ErrorLog log;
    for (long n : { 0L, 5L, 12L, 16L }) {
        auto buffer = ArrayBuffer::make(NumberValue(n));
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->byteLength().integerValue(), n);
        EXPECT_EQ(hexOf(buffer), std::string(static_cast<size_t>(n) * 2, '0'));
        EXPECT_TRUE(buffer->isAllocated());
        EXPECT_FALSE(buffer->isShared());
    }
    EXPECT_EQ(ArrayBuffer::make(0L)->slice()->length(), 0);

    auto ten = counting(10);
    struct Case {
        std::optional<NumberValue> begin, end;
        std::string bytes;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, "00010203040506070809" },
        { NumberValue(-2L), std::nullopt, "0809" },
        { NumberValue(5L), NumberValue(2L), "" },
        { NumberValue(-20L), std::nullopt, "00010203040506070809" },
        { NumberValue(12L), std::nullopt, "" },
        { NumberValue(2L), NumberValue(-3L), "0203040506" },
        { NumberValue(2.9), NumberValue(-30L), "" },
        { NumberValue(std::numeric_limits<long>::min()), NumberValue(std::numeric_limits<long>::max()),
            "00010203040506070809" },
        { NumberValue(std::nan("")), NumberValue(1e300), "00010203040506070809" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexOf(ten->slice(c.begin, c.end)), c.bytes);
    auto copy = ten->slice();
    copy->buffer()[0] = 99;
    EXPECT_EQ(ten->buffer()[0], 0);
    log.expectNone();

    EXPECT_FALSE(ArrayBuffer::make(-1L));
    EXPECT_FALSE(ArrayBuffer::make(nullptr, 4));
    log.expect({ "Invalid byteLength", "Invalid byteLength" });
}

TEST(ArrayBuffer, ViewsTextAndData)
{
    auto buffer = ArrayBuffer::make(4L);
    EXPECT_TRUE(ArrayBuffer::isView(Any(rt::Ref<DataView>(DataView::make(buffer)))));
    EXPECT_TRUE(ArrayBuffer::isView(Any(rt::Ref<Int16Array>(Int16Array::make(2L)))));
    EXPECT_FALSE(ArrayBuffer::isView(Any(buffer)));
    EXPECT_FALSE(ArrayBuffer::isView(Any("text")));
    EXPECT_FALSE(ArrayBuffer::isView(Any()));
    EXPECT_EQ(counting(3)->toString(), "[object ArrayBuffer]");

    auto data = NSData::dataWithText("abc");
    auto wrapped = ArrayBuffer::fromData(data);
    EXPECT_EQ(wrapped->length(), 3);
    EXPECT_EQ(wrapped->buffer(), data->bytes().data());
    EXPECT_TRUE(wrapped->isShared());
    EXPECT_FALSE(wrapped->isAllocated());
    auto back = wrapped->toData();
    EXPECT_EQ(back->view(), "abc");
    EXPECT_NE(back->bytes().data(), data->bytes().data());
    auto empty = ArrayBuffer::fromData(NSData::data());
    EXPECT_EQ(empty->buffer(), nullptr);
    EXPECT_EQ(empty->toData()->length(), 0u);
    EXPECT_TRUE(DataView::make(empty));

    ::testing::internal::CaptureStdout();
    printMemoryContent(counting(3)->buffer(), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[0x00, 0x01, 0x02]\n");

    // The runtime knows the class by name, with its selectors.
    ASSERT_TRUE(rt::classFromString("ArrayBuffer"));
    EXPECT_TRUE(rt::respondsTo(buffer.get(), rt::sel("initWithBuffer:byteLength:")));
    EXPECT_TRUE(rt::respondsTo(buffer.get(), rt::sel("toJSValueIn:")));
    EXPECT_TRUE(rt::respondsTo(Int16Array::make(1L).get(), rt::sel("BYTES_PER_ELEMENT")));
    EXPECT_TRUE(rt::classFromString("Uint8ClampedArray"));
}

TEST(HandOver, NativeBufferIsScriptMemoryBothWays)
{
    auto context = rt::make<JSContext>();
    auto buffer = counting(16);
    EXPECT_FALSE(buffer->toJSValueIn(nullptr));
    EXPECT_FALSE(buffer->isShared());

    auto value = buffer->toJSValueIn(context.get());
    ASSERT_TRUE(value);
    EXPECT_TRUE(buffer->isShared());
    EXPECT_EQ(value->value().kind(), jsc::Kind::ArrayBuffer);
    EXPECT_EQ(value->value().arrayBufferBytes().data(), buffer->buffer());
    EXPECT_EQ(buffer->toJSValueIn(context.get()), value);
    ASSERT_TRUE(context->context().globalObject().set("shared", value->value()));

    eval(*context, "new Uint8Array(shared)[3] = 42;");
    EXPECT_EQ(buffer->buffer()[3], 42);
    buffer->buffer()[15] = 77;
    EXPECT_EQ(evalInt(*context, "new Uint8Array(shared)[15]"), 77);

    // A typed array over the same buffer answers the same value while it lives.
    auto array = Int16Array::make(buffer, NumberValue(0L));
    EXPECT_EQ(array->toJSValueIn(context.get()), value);
}

TEST(HandOver, TypedArraysReachScriptAsBytes)
{
    auto context = rt::make<JSContext>();
    auto array = Int16Array::make(std::vector<int> { 1, -1, 300 });
    EXPECT_FALSE(array->toJSValueIn(nullptr));
    EXPECT_FALSE(array->buffer()->isShared());
    auto value = array->toJSValueIn(context.get());
    ASSERT_TRUE(value);
    EXPECT_TRUE(array->buffer()->isShared());
    EXPECT_EQ(value->value().typedArrayType(), jsc::TypedArrayType::Uint8);
    EXPECT_EQ(value->value().typedArrayLength(), 6u);
    EXPECT_EQ(value->value().typedArrayBytes().data(), array->buffer()->buffer());
    ASSERT_TRUE(context->context().globalObject().set("bytes", value->value()));
    eval(*context, "new Int16Array(bytes.buffer)[2] = -7;");
    EXPECT_EQ(array->subscript(2L)->shortValue(), -7);
    EXPECT_EQ(evalInt(*context, "bytes[0]"), 1);

    // Another context gets its own value, never the first context's.
    auto other = rt::make<JSContext>();
    auto second = array->toJSValueIn(other.get());
    ASSERT_TRUE(second);
    EXPECT_NE(second, value);
    EXPECT_EQ(second->value().context(), &other->context());
}

TEST(HandOver, ScriptBufferIsNativeMemory)
{
    auto context = rt::make<JSContext>();
    eval(*context,
        "globalThis.whole = new ArrayBuffer(8); globalThis.part = new Uint8Array(whole, 2, 4); part.set([1, "
        "2, 3, 4]);");
    auto part = rt::make<JSValue>(context, *context->context().globalObject().get("part"));
    auto buffer = ArrayBuffer::fromJSValue(part);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->length(), 4);
    EXPECT_EQ(hexOf(buffer), "01020304");
    EXPECT_EQ(buffer->buffer(), part->value().typedArrayBytes().data());
    EXPECT_TRUE(buffer->isShared());
    EXPECT_FALSE(buffer->isAllocated());
    buffer->buffer()[0] = 9;
    EXPECT_EQ(evalInt(*context, "new Uint8Array(whole)[2]"), 9);
    auto view = DataView::make(buffer);
    view->setUint16(2L, 0x0A0B, false);
    EXPECT_EQ(evalInt(*context, "part[2] * 256 + part[3]"), 0x0A0B);

    // Back to the same context: the script's own buffer.
    auto whole = ArrayBuffer::fromJSValue(
        rt::make<JSValue>(context, *context->context().globalObject().get("whole")));
    auto again = whole->toJSValueIn(context.get());
    EXPECT_TRUE(again->value().isStrictEqual(*context->context().globalObject().get("whole")));
    // As bytes: a new script array over the same memory.
    auto bytes = Uint8Array::make(buffer, NumberValue(0L))->toJSValueIn(context.get());
    EXPECT_EQ(bytes->value().typedArrayBytes().data(), buffer->buffer());

    EXPECT_FALSE(ArrayBuffer::fromJSValue(rt::make<JSValue>(context, context->context().makeNumber(1))));
}

// Whichever side lets go first, the memory stays valid for the other; run under ASan.
TEST(HandOver, ScriptCollectedFirst)
{
    auto context = rt::make<JSContext>();
    auto buffer = counting(64);
    handOverAndForget(*context, *buffer, "new Uint8Array(handed)[0] = 200;");
    scrubStack();
    context->context().garbageCollect();
    EXPECT_TRUE(buffer->isDeinit());
    EXPECT_FALSE(buffer->returnedJSValue());
    // The memory is still the buffer's.
    EXPECT_EQ(buffer->buffer()[0], 200);
    buffer->buffer()[63] = 1;
    EXPECT_EQ(Uint8Array::make(buffer, NumberValue(0L))->subscript(63L)->unsignedCharValue(), 1);
    // A later hand-over makes a new script object over the same memory.
    auto again = buffer->toJSValueIn(context.get());
    EXPECT_EQ(again->value().arrayBufferBytes().data(), buffer->buffer());
    context = nullptr;
    again = nullptr;
    EXPECT_EQ(buffer->buffer()[0], 200);
}

TEST(HandOver, NativeReleasedFirst)
{
    auto context = rt::make<JSContext>();
    {
        auto array = Float64Array::make(std::vector<double> { 1.5, 2.5 });
        auto value = array->toJSValueIn(context.get());
        ASSERT_TRUE(context->context().globalObject().set("kept", value->value()));
    }
    // Every native holder is gone; the script's array still has its memory.
    eval(*context, "new Float64Array(kept.buffer)[1] = 7.25;");
    EXPECT_EQ(eval(*context, "new Float64Array(kept.buffer)[0] + new Float64Array(kept.buffer)[1]")
                  .toNumber()
                  .value(),
        8.75);
    eval(*context, "delete globalThis.kept;");
    scrubStack();
    context->context().garbageCollect();
    context = nullptr;
}

TEST(HandOver, ContextDestroyedWhileNativeHoldsScriptMemory)
{
    rt::Ref<ArrayBuffer> buffer;
    {
        auto context = rt::make<JSContext>();
        eval(*context, "globalThis.source = new Uint8Array([5, 6, 7]);");
        buffer = ArrayBuffer::fromJSValue(
            rt::make<JSValue>(context, *context->context().globalObject().get("source")));
    }
    // The buffer keeps the script value and so its context: the memory is still there.
    EXPECT_EQ(hexOf(buffer), "050607");
    buffer->buffer()[1] = 1;
    EXPECT_EQ(hexOf(buffer), "050107");
    buffer = nullptr;
}

TEST(HandOver, ScriptMemoryOutlivesEveryNativeObjectThatStillUsesIt)
{
    rt::Ref<DataView> view;
    rt::Ref<JSContext> other = rt::make<JSContext>();
    rt::Ref<JSValue> elsewhere;
    {
        auto context = rt::make<JSContext>();
        eval(*context, "globalThis.source = new Uint8Array([5, 6, 7, 8]);");
        auto buffer = ArrayBuffer::fromJSValue(
            rt::make<JSValue>(context, *context->context().globalObject().get("source")));
        view = DataView::make(buffer);
        // The public buffer of the view may change; its window stays on the script memory.
        view->setBuffer(ArrayBuffer::make(1L));
        elsewhere = buffer->toJSValueIn(other.get());
    }
    EXPECT_EQ(view->getUint8(3L, true)->unsignedCharValue(), 8);
    view = nullptr;
    // The first context lives on for the object made over its memory in the second.
    ASSERT_TRUE(other->context().globalObject().set("borrowed", elsewhere->value()));
    EXPECT_EQ(evalInt(*other, "new Uint8Array(borrowed)[2]"), 7);
    elsewhere = nullptr;
    eval(*other, "delete globalThis.borrowed;");
    scrubStack();
    other->context().garbageCollect();
    other = nullptr;
}

TEST(HandOver, BorrowedMemoryIsNeverFreed)
{
    std::vector<uint8_t> owned(8, 3);
    {
        auto context = rt::make<JSContext>();
        auto buffer = ArrayBuffer::make(owned.data(), 8);
        EXPECT_TRUE(buffer->isShared());
        handOverAndForget(*context, *buffer, "new Uint8Array(handed)[7] = 9;");
        scrubStack();
        context->context().garbageCollect();
        EXPECT_EQ(owned[7], 9);
    }
    owned[0] = 1; // still ours: ASan would report a use after free or a bad free otherwise
    auto runtime = rt::make<ArrayBuffer>()->initWithBuffer(owned.data(), 8);
    EXPECT_EQ(runtime->length(), 8);
}

TEST(HandOver, ReplacingTheBufferPointerKeepsOldMemoryForItsHolders)
{
    auto context = rt::make<JSContext>();
    auto buffer = counting(8);
    auto value = buffer->toJSValueIn(context.get());
    std::vector<uint8_t> replacement(8, 0xEE);
    buffer->setBuffer(replacement.data());
    EXPECT_EQ(buffer->buffer(), replacement.data());
    // The script object still sees the memory it was made over.
    ASSERT_TRUE(context->context().globalObject().set("old", value->value()));
    EXPECT_EQ(evalInt(*context, "new Uint8Array(old)[7]"), 7);
    buffer = nullptr;
    EXPECT_EQ(evalInt(*context, "new Uint8Array(old)[1]"), 1);
}
