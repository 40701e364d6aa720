// The libffi argument of the native-object bridge: its type tables, structure encodings and
// storage.
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "plugins/services/PGFFIArgument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

TEST(PGFFIArgument, TypeTables)
{
    struct Row {
        char code;
        long size;
        long alignment;
        ffi_type* type;
    } rows[] = {
        { '#', 8, 8, &ffi_type_pointer },
        { '*', 8, 8, &ffi_type_pointer },
        { ':', 8, 8, &ffi_type_pointer },
        { '@', 8, 8, &ffi_type_pointer },
        { '^', 8, 8, &ffi_type_pointer },
        { 'B', 1, 1, &ffi_type_sint8 },
        { 'c', 1, 1, &ffi_type_sint8 },
        { 'C', 1, 1, &ffi_type_uint8 },
        { 's', 2, 2, &ffi_type_sint16 },
        { 'S', 2, 2, &ffi_type_uint16 },
        { 'i', 4, 4, &ffi_type_sint32 },
        { 'I', 4, 4, &ffi_type_uint32 },
        // Longs are as wide as their size says.
        { 'l', 8, 8, &ffi_type_sint64 },
        { 'L', 8, 8, &ffi_type_uint64 },
        { 'q', 8, 8, &ffi_type_sint64 },
        { 'Q', 8, 8, &ffi_type_uint64 },
        { 'f', 4, 4, &ffi_type_float },
        { 'd', 8, 8, &ffi_type_double },
        { 'v', 1, -1, &ffi_type_void },
        { '{', -1, -1, nullptr },
        { 'x', -1, -1, nullptr },
        { '\0', -1, -1, nullptr },
    };
    for (auto& row : rows) {
        EXPECT_EQ(PGFFIArgument::sizeOfTypeEncoding(row.code), row.size) << row.code;
        EXPECT_EQ(PGFFIArgument::alignmentOfTypeEncoding(row.code), row.alignment) << row.code;
        EXPECT_EQ(PGFFIArgument::ffiTypeForTypeEncoding(row.code), row.type) << row.code;
        if (row.type && row.type != &ffi_type_void) {
            EXPECT_EQ(static_cast<long>(row.type->size), row.size) << row.code;
        }
    }
}

TEST(PGFFIArgument, StructureEncodings)
{
    struct Row {
        const char* text;
        std::vector<std::string> elements;
        long size;
    } rows[] = {
        { "{CGRect={CGPoint=dd}{CGSize=dd}}", { "d", "d", "d", "d" }, 32 },
        { "{S=ci}", { "c", "i" }, 8 },
        { "{S=ic}", { "i", "c" }, 5 },
        { "{Outer=c{Inner=s{Deep=q}}B}", { "c", "s", "q", "B" }, 17 },
        { "{P=^v@\"NSString\"*}", { "^", "@", "*" }, 24 },
        { "{Opaque}", {}, 0 },
        { "{Empty=}", {}, 0 },
    };
    for (auto& row : rows) {
        size_t parsed = 0;
        auto elements = PGFFIArgument::typeEncodingsFromStructureTypeEncoding(row.text, &parsed);
        ASSERT_TRUE(elements) << row.text;
        EXPECT_EQ(*elements, row.elements) << row.text;
        EXPECT_EQ(parsed, std::strlen(row.text)) << row.text;
        EXPECT_EQ(PGFFIArgument::sizeOfStructure(row.text), row.size) << row.text;
    }
    // The count says where the structure ends when more text follows.
    size_t parsed = 0;
    ASSERT_TRUE(PGFFIArgument::typeEncodingsFromStructureTypeEncoding("{S=i}d", &parsed));
    EXPECT_EQ(parsed, 5u);

    devlog::Capture log;
    for (const char* bad : { "{S=ii", "{S=i{T=d}", "S=i}", "", "{", "{S=i]}", "{S=x}", "{{}" }) {
        EXPECT_FALSE(PGFFIArgument::typeEncodingsFromStructureTypeEncoding(bad)) << bad;
        EXPECT_EQ(PGFFIArgument::sizeOfStructure(bad), -1) << bad;
    }
    EXPECT_TRUE(log.contains("Could not parse structure type encodings for {S=ii"));
    // An element without a size (an array, a union, a bit field) makes no size.
    EXPECT_EQ(PGFFIArgument::sizeOfStructure("{A=[4i]}"), -1);
    EXPECT_EQ(PGFFIArgument::sizeOfStructure("{A=(U=ic)}"), -1);
}

TEST(PGFFIArgument, StorageAndValues)
{
    devlog::Capture log;
    auto argument = rt::make<PGFFIArgument>();
    argument->allocateStorage();
    EXPECT_TRUE(log.contains("No type encoding set in"));
    EXPECT_FALSE(argument->setTypeEncoding('x'));
    EXPECT_TRUE(log.contains("Bad type encoding x"));

    struct Row {
        char code;
        rt::Id value;
        std::vector<unsigned char> bytes;
    };
    auto bytesOf = [](auto value) {
        std::vector<unsigned char> out(sizeof value);
        std::memcpy(out.data(), &value, sizeof value);
        return out;
    };
    Row rows[] = {
        { 'c', NSNumber::numberWithInt(-3), bytesOf(static_cast<signed char>(-3)) },
        { 'C', NSNumber::numberWithInt(250), bytesOf(static_cast<unsigned char>(250)) },
        { 's', NSNumber::numberWithDouble(-7.9), bytesOf(static_cast<short>(-7)) },
        { 'S', NSNumber::numberWithInt(65000), bytesOf(static_cast<unsigned short>(65000)) },
        { 'i', NSNumber::numberWithDouble(1e20), bytesOf(std::numeric_limits<int>::max()) },
        { 'I', NSNumber::numberWithInt(7), bytesOf(7u) },
        { 'l', NSNumber::numberWithLongLong(-5000000000), bytesOf(int64_t { -5000000000 }) },
        { 'L', NSNumber::numberWithUnsignedLongLong(1ull << 40), bytesOf(uint64_t { 1ull << 40 }) },
        { 'q', NSNumber::numberWithLongLong(-1), bytesOf(int64_t { -1 }) },
        { 'Q', NSNumber::numberWithUnsignedLongLong(~0ull), bytesOf(~uint64_t { 0 }) },
        { 'f', NSNumber::numberWithDouble(2.5), bytesOf(2.5f) },
        { 'd', NSNumber::numberWithDouble(0.25), bytesOf(0.25) },
        { 'B', NSNumber::numberWithBool(true), bytesOf(true) },
    };
    for (auto& row : rows) {
        auto holder = rt::make<PGFFIArgument>();
        ASSERT_TRUE(holder->setTypeEncoding(row.code)) << row.code;
        EXPECT_EQ(holder->storageSize(), row.bytes.size()) << row.code;
        EXPECT_TRUE(holder->fromValue(row.value)) << row.code;
        std::vector<unsigned char> stored(static_cast<unsigned char*>(holder->storage()),
            static_cast<unsigned char*>(holder->storage()) + row.bytes.size());
        EXPECT_EQ(stored, row.bytes) << row.code;
    }

    // Objects and texts stay alive as long as the argument.
    auto object = rt::make<PGFFIArgument>();
    ASSERT_TRUE(object->setTypeEncoding('@'));
    auto text = nsstr("kept");
    ASSERT_TRUE(object->fromValue(text));
    rt::Object* stored;
    std::memcpy(&stored, object->storage(), sizeof stored);
    EXPECT_EQ(stored, text.get());
    auto cText = rt::make<PGFFIArgument>();
    ASSERT_TRUE(cText->setTypeEncoding('*'));
    ASSERT_TRUE(cText->fromValue(nsstr("c text")));
    const char* pointer;
    std::memcpy(&pointer, cText->storage(), sizeof pointer);
    EXPECT_STREQ(pointer, "c text");
    EXPECT_EQ(cText->ffiType(), &ffi_type_pointer);

    // A pointer takes only the script value's opaque pointer, as null.
    auto opaque = rt::make<PGFFIArgument>();
    ASSERT_TRUE(opaque->setTypeEncoding('^'));
    EXPECT_FALSE(opaque->fromValue(NSNumber::numberWithInt(4096)));
    opaque->setPointerTypeEncoding("^{OpaqueJSValue=}");
    EXPECT_TRUE(opaque->fromValue(NSNumber::numberWithInt(4096)));
    void* null;
    std::memcpy(&null, opaque->storage(), sizeof null);
    EXPECT_EQ(null, nullptr);

    // A return value below 9 bytes gets 8; a structure its size and 4 more; an out argument is
    // reached through the address of its storage.
    auto result = rt::make<PGFFIArgument>();
    result->setIsReturnValue(true);
    ASSERT_TRUE(result->setTypeEncoding('c'));
    EXPECT_EQ(result->storageSize(), 8u);
    auto structure = rt::make<PGFFIArgument>();
    structure->setStructureTypeEncoding("{CGRect={CGPoint=dd}{CGSize=dd}}");
    ASSERT_TRUE(structure->setTypeEncoding('{'));
    EXPECT_EQ(structure->storageSize(), 36u);
    EXPECT_EQ(structure->ffiType(), nullptr);
    structure->setPointerTypeEncoding("^{CGRect}");
    EXPECT_EQ(structure->ffiType(), &ffi_type_pointer);
    EXPECT_NE(structure->storage(), nullptr);
    auto out = rt::make<PGFFIArgument>();
    out->setIsOutArgument(true);
    ASSERT_TRUE(out->setTypeEncoding('i'));
    ASSERT_TRUE(out->fromValue(NSNumber::numberWithInt(9)));
    int through;
    std::memcpy(&through, *static_cast<void**>(out->storage()), sizeof through);
    EXPECT_EQ(through, 9);
    out->cleanUp();
    EXPECT_EQ(out->storageSize(), 0u);
    EXPECT_FALSE(out->fromValue(NSNumber::numberWithInt(9)));

    alignas(8) unsigned char buffer[16] = {};
    EXPECT_EQ(PGFFIArgument::alignPtr(buffer + 1, 'i'), buffer + 4);
    EXPECT_EQ(PGFFIArgument::alignPtr(buffer + 1, 'c'), buffer + 1);
    EXPECT_EQ(PGFFIArgument::advancePtr(buffer, 'd'), buffer + 8);
}

} // namespace
