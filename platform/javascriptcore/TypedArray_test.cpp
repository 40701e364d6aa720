#include "platform/javascriptcore/Context.h"
#include "platform/javascriptcore/ScriptFixture_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using jsc::Context;
using jsc::Kind;
using jsc::TypedArrayType;
using jsc::Value;

// Native memory handed to the engine, with a record of what the engine did with it. Tests release
// the Context before the block goes, so the engine never holds memory that is no longer there.
struct NativeBlock final {
    struct Record final {
        int deallocations { 0 };
        void* lastReleased { nullptr };
    };

    explicit NativeBlock(size_t size)
        : bytes(std::make_unique<uint8_t[]>(size))
        , size { size }
    {
        std::iota(bytes.get(), bytes.get() + size, uint8_t { 0 });
    }

    jsc::Deallocator deallocator()
    {
        return [record = record](void* released) {
            ++record->deallocations;
            record->lastReleased = released;
        };
    }
    int deallocations() const { return record->deallocations; }

    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
    std::shared_ptr<Record> record { std::make_shared<Record>() };
};

class TypedArrayTest : public ::testing::Test {
protected:
    Value eval(std::string_view script) { return evaluateOrFail(*m_context, script); }

    std::optional<Context> m_context { std::in_place };
};

[[gnu::noinline]] void handOverUnreachableBuffer(Context& context, NativeBlock& block)
{
    auto buffer = context.makeArrayBufferNoCopy(block.bytes.get(), block.size, block.deallocator());
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(context.globalObject().set("temporary", *buffer));
    ASSERT_TRUE(context.evaluate("new Uint8Array(temporary)[0] = 1; delete globalThis.temporary;"));
}

TEST_F(TypedArrayTest, ArrayBufferSharesNativeMemoryBothWays)
{
    NativeBlock block(16);
    {
        auto buffer = m_context->makeArrayBufferNoCopy(block.bytes.get(), block.size, block.deallocator());
        ASSERT_TRUE(buffer) << buffer.error().message;
        EXPECT_EQ(buffer->kind(), Kind::ArrayBuffer);
        ASSERT_TRUE(m_context->globalObject().set("shared", *buffer));

        std::span<uint8_t> bytes = buffer->arrayBufferBytes();
        EXPECT_EQ(bytes.data(), block.bytes.get());
        EXPECT_EQ(bytes.size(), 16u);
    }
    EXPECT_EQ(eval("shared.byteLength").toInt32(), 16);
    EXPECT_EQ(eval("new Uint8Array(shared)[5]").toInt32(), 5);

    eval("var view = new Uint8Array(shared); view[0] = 200; view[15] = 99;");
    EXPECT_EQ(block.bytes[0], 200);
    EXPECT_EQ(block.bytes[15], 99);

    block.bytes[3] = 77;
    EXPECT_EQ(eval("view[3]").toInt32(), 77);
    EXPECT_EQ(block.deallocations(), 0);

    m_context.reset();
    EXPECT_EQ(block.deallocations(), 1);
    EXPECT_EQ(block.record->lastReleased, block.bytes.get());
}

TEST_F(TypedArrayTest, DeallocatorRunsOnceWhenTheBufferIsCollected)
{
    NativeBlock block(64);
    handOverUnreachableBuffer(*m_context, block);
    scrubStack();
    m_context->garbageCollect();
    EXPECT_EQ(block.deallocations(), 1);
    EXPECT_EQ(block.bytes[0], 1);
    m_context->garbageCollect();
    m_context.reset();
    EXPECT_EQ(block.deallocations(), 1);
}

TEST_F(TypedArrayTest, EmptyBufferWithoutBytesIsAllowed)
{
    auto buffer = m_context->makeArrayBufferNoCopy(nullptr, 0, nullptr);
    ASSERT_TRUE(buffer) << buffer.error().message;
    EXPECT_TRUE(buffer->arrayBufferBytes().empty());
    ASSERT_TRUE(m_context->globalObject().set("empty", *buffer));
    EXPECT_EQ(eval("empty.byteLength").toInt32(), 0);
}

struct TypeCase {
    TypedArrayType type;
    const char* constructor;
    size_t elementSize;
};

const TypeCase kTypeCases[] = {
    { TypedArrayType::Int8, "Int8Array", 1 },
    { TypedArrayType::Uint8, "Uint8Array", 1 },
    { TypedArrayType::Uint8Clamped, "Uint8ClampedArray", 1 },
    { TypedArrayType::Int16, "Int16Array", 2 },
    { TypedArrayType::Uint16, "Uint16Array", 2 },
    { TypedArrayType::Int32, "Int32Array", 4 },
    { TypedArrayType::Uint32, "Uint32Array", 4 },
    { TypedArrayType::Float32, "Float32Array", 4 },
    { TypedArrayType::Float64, "Float64Array", 8 },
    { TypedArrayType::BigInt64, "BigInt64Array", 8 },
    { TypedArrayType::BigUint64, "BigUint64Array", 8 },
};

class TypedArrayOfType : public TypedArrayTest, public ::testing::WithParamInterface<TypeCase> { };

TEST_P(TypedArrayOfType, ViewsNativeMemoryWithoutCopying)
{
    const auto& param = GetParam();
    EXPECT_EQ(jsc::elementSize(param.type), param.elementSize);
    NativeBlock block(32);
    {
        auto array
            = m_context->makeTypedArrayNoCopy(param.type, block.bytes.get(), block.size, block.deallocator());
        ASSERT_TRUE(array) << array.error().message;
        EXPECT_EQ(array->kind(), Kind::TypedArray);
        EXPECT_EQ(array->typedArrayType(), param.type);
        EXPECT_EQ(array->typedArrayLength(), 32 / param.elementSize);
        EXPECT_EQ(array->typedArrayBytes().data(), block.bytes.get());
        EXPECT_EQ(array->typedArrayBytes().size(), 32u);
        ASSERT_TRUE(m_context->globalObject().set("array", *array));
    }
    EXPECT_EQ(eval("array.constructor.name").toString().value(), param.constructor);
    // The last element's last byte is the block's last byte, whatever the element size.
    eval("new Uint8Array(array.buffer)[31] = 0xAB");
    EXPECT_EQ(block.bytes[31], 0xAB);

    m_context.reset();
    EXPECT_EQ(block.deallocations(), 1);
}

TEST_P(TypedArrayOfType, ScriptArraysReportTheirType)
{
    const auto& param = GetParam();
    Value array = eval(std::string("new ") + param.constructor + "(3)");
    EXPECT_EQ(array.typedArrayType(), param.type);
    EXPECT_EQ(array.typedArrayLength(), 3u);
    EXPECT_EQ(array.typedArrayBytes().size(), 3 * param.elementSize);
}

INSTANTIATE_TEST_SUITE_P(Types, TypedArrayOfType, ::testing::ValuesIn(kTypeCases),
    [](const auto& info) { return std::string(info.param.constructor); });

TEST_F(TypedArrayTest, PartialElementIsRefusedAndTheDeallocatorStillRunsOnce)
{
    NativeBlock block(10);
    auto array
        = m_context->makeTypedArrayNoCopy(TypedArrayType::Uint32, block.bytes.get(), 10, block.deallocator());
    ASSERT_FALSE(array);
    EXPECT_EQ(array.error().message.rfind("TypeError", 0), 0u);
    EXPECT_EQ(block.deallocations(), 1);
    m_context.reset();
    EXPECT_EQ(block.deallocations(), 1);
}

TEST_F(TypedArrayTest, MissingBytesAreRefusedAndTheDeallocatorStillRunsOnce)
{
    NativeBlock block(0);
    EXPECT_FALSE(m_context->makeArrayBufferNoCopy(nullptr, 8, block.deallocator()));
    EXPECT_FALSE(m_context->makeTypedArrayNoCopy(TypedArrayType::Uint8, nullptr, 8, block.deallocator()));
    EXPECT_EQ(block.deallocations(), 2);
}

struct WindowCase {
    const char* name;
    // Makes `view` over the native buffer `shared` (32 bytes holding 0, 1, 2 ...).
    const char* script;
    size_t offset;
    size_t length;
};

const WindowCase kWindowCases[] = {
    { "WholeBuffer", "new Uint8Array(shared)", 0, 32 },
    { "Subarray", "new Uint8Array(shared).subarray(4, 12)", 4, 8 },
    { "ConstructedWithOffset", "new Uint32Array(shared, 8, 2)", 8, 8 },
    { "SubarrayOfASubarray", "new Uint16Array(shared, 2, 14).subarray(3, 5)", 8, 4 },
    { "EndOfBuffer", "new Float64Array(shared, 24)", 24, 8 },
    { "EmptyAtTheEnd", "new Uint8Array(shared, 32)", 32, 0 },
};

class TypedArrayWindow : public TypedArrayTest, public ::testing::WithParamInterface<WindowCase> { };

TEST_P(TypedArrayWindow, BytesStartAtTheViewsOffset)
{
    const auto& param = GetParam();
    NativeBlock block(32);
    auto buffer = m_context->makeArrayBufferNoCopy(block.bytes.get(), block.size, block.deallocator());
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(m_context->globalObject().set("shared", *buffer));

    Value view = eval(std::string("var view = ") + param.script + "; view");
    std::span<uint8_t> bytes = view.typedArrayBytes();
    EXPECT_EQ(bytes.data(), block.bytes.get() + param.offset);
    EXPECT_EQ(bytes.size(), param.length);
    if (!bytes.empty()) {
        EXPECT_EQ(bytes[0], param.offset);
        // Writing through the window lands where the script's view reads.
        bytes[0] = 0xEE;
        EXPECT_EQ(eval("new Uint8Array(view.buffer, view.byteOffset, 1)[0]").toInt32(), 0xEE);
    }
    m_context.reset();
    EXPECT_EQ(block.deallocations(), 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, TypedArrayWindow, ::testing::ValuesIn(kWindowCases),
    [](const auto& info) { return info.param.name; });

TEST_F(TypedArrayTest, ScriptMadeSubarrayHasItsOwnWindow)
{
    Value view = eval("var whole = new Uint8Array(16); for (var i = 0; i < 16; ++i) whole[i] = i; "
                      "var view = whole.subarray(5, 9); view");
    std::span<uint8_t> bytes = view.typedArrayBytes();
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[3], 8);
    bytes[1] = 0xFF;
    EXPECT_EQ(eval("whole[6]").toInt32(), 0xFF);
}

TEST_F(TypedArrayTest, ByteAccessorsAnswerNothingForOtherKinds)
{
    Value buffer = eval("new ArrayBuffer(4)");
    Value array = eval("new Int8Array(4)");
    Value plain = eval("[1, 2, 3]");
    EXPECT_EQ(buffer.arrayBufferBytes().size(), 4u);
    EXPECT_TRUE(buffer.typedArrayBytes().empty());
    EXPECT_FALSE(buffer.typedArrayType());
    EXPECT_TRUE(array.arrayBufferBytes().empty());
    EXPECT_TRUE(plain.typedArrayBytes().empty());
    EXPECT_EQ(plain.typedArrayLength(), 0u);
    EXPECT_TRUE(Value().arrayBufferBytes().empty());
}

} // namespace
