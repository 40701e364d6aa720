#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/PropertyList.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Read {
    rt::Id value;
    rt::Ref<NSError> error;
    NSPropertyListFormat format { NSPropertyListOpenStepFormat };
};

Read readBytes(std::string_view bytes, NSPropertyListMutabilityOptions options = NSPropertyListImmutable)
{
    Read read;
    auto data = NSData::dataWithText(bytes);
    read.value
        = NSPropertyListSerialization::propertyListWithData(data.get(), options, &read.format, &read.error);
    return read;
}

std::string written(const rt::Object* plist, NSPropertyListFormat format)
{
    rt::Ref<NSError> error;
    auto data = NSPropertyListSerialization::dataWithPropertyList(plist, format, &error);
    EXPECT_TRUE(data) << (error ? error->describe() : "");
    return data ? std::string(data->view()) : std::string();
}

std::string xmlDocument(std::string_view body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
        + std::string(body) + "</plist>\n";
}

// A value of every kind, nested, with texts that need escaping or are not ASCII.
rt::Ref<NSDictionary> sample()
{
    const uint8_t bytes[] = { 0, 1, 2, 0xFF };
    return NSDictionary::dictionary({
        { nsstr("text"), nsstr("a < b & c > \"d\" \xE4\xB8\xAD \xF0\x9F\x98\x80") },
        { nsstr("integer"), NSNumber::numberWithLongLong(-42) },
        { nsstr("big"), NSNumber::numberWithUnsignedLongLong(ULLONG_MAX) },
        { nsstr("smallest"), NSNumber::numberWithLongLong(LLONG_MIN) },
        { nsstr("real"), NSNumber::numberWithDouble(0.1) },
        { nsstr("yes"), NSNumber::numberWithBool(true) },
        { nsstr("no"), NSNumber::numberWithBool(false) },
        { nsstr("date"), NSDate::dateWithTimeIntervalSince1970(1797048306) },
        { nsstr("data"), NSData::dataWithBytes(bytes) },
        { nsstr("list"), NSArray::array({ nsstr(""), NSArray::array({}), NSDictionary::dictionary({}) }) },
        { nsstr(""), nsstr("empty key") },
    });
}

TEST(PropertyList, WritesThePlatformsXmlLayout)
{
    auto plist = NSDictionary::dictionary({
        { nsstr("b"),
            NSArray::array({ NSNumber::numberWithInt(1), NSNumber::numberWithDouble(2.5),
                NSNumber::numberWithBool(true) }) },
        { nsstr("a"), nsstr("x&y") },
        { nsstr("d"), NSData::dataWithText("hello") },
        { nsstr("c"), NSDate::dateWithTimeIntervalSince1970(1797048306) },
        { nsstr("e"), NSArray::array({}) },
    });
    EXPECT_EQ(written(plist.get(), NSPropertyListXMLFormat_v1_0),
        xmlDocument("<dict>\n"
                    "\t<key>a</key>\n"
                    "\t<string>x&amp;y</string>\n"
                    "\t<key>b</key>\n"
                    "\t<array>\n"
                    "\t\t<integer>1</integer>\n"
                    "\t\t<real>2.5</real>\n"
                    "\t\t<true/>\n"
                    "\t</array>\n"
                    "\t<key>c</key>\n"
                    "\t<date>2026-12-12T04:05:06Z</date>\n"
                    "\t<key>d</key>\n"
                    "\t<data>\n"
                    "\taGVsbG8=\n"
                    "\t</data>\n"
                    "\t<key>e</key>\n"
                    "\t<array/>\n"
                    "</dict>\n"));
    EXPECT_EQ(
        written(nsstr("top").get(), NSPropertyListXMLFormat_v1_0), xmlDocument("<string>top</string>\n"));
}

TEST(PropertyList, BothFormatsRoundTripEveryKind)
{
    auto plist = sample();
    for (auto format : { NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0 }) {
        Read read = readBytes(written(plist.get(), format));
        ASSERT_TRUE(read.value) << format << ": " << (read.error ? read.error->describe() : "");
        EXPECT_EQ(read.format, format);
        EXPECT_TRUE(read.value->isEqual(plist.get())) << format << "\n" << read.value->describe();
        auto* dictionary = static_cast<NSDictionary*>(read.value.get());
        // Booleans stay booleans and integers stay integers, with their type codes.
        auto yes = rt::dynamicCast<NSNumber>(dictionary->objectForKey("yes"));
        EXPECT_TRUE(yes->isBoolean());
        auto integer = rt::dynamicCast<NSNumber>(dictionary->objectForKey("integer"));
        EXPECT_FALSE(integer->isBoolean());
        EXPECT_STREQ(integer->objCType(), "q");
        EXPECT_STREQ(rt::dynamicCast<NSNumber>(dictionary->objectForKey("big"))->objCType(), "Q");
        EXPECT_EQ(rt::dynamicCast<NSNumber>(dictionary->objectForKey("real"))->doubleValue(), 0.1);
    }
}

TEST(PropertyList, SpecialRealsRoundTrip)
{
    auto plist = NSArray::array({ NSNumber::numberWithDouble(INFINITY), NSNumber::numberWithDouble(-INFINITY),
        NSNumber::numberWithDouble(NAN), NSNumber::numberWithDouble(1e300),
        NSNumber::numberWithDouble(-0.0) });
    for (auto format : { NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0 }) {
        Read read = readBytes(written(plist.get(), format));
        auto* array = dynamic_cast<NSArray*>(read.value.get());
        ASSERT_TRUE(array);
        EXPECT_EQ(rt::dynamicCast<NSNumber>(array->items()[0])->doubleValue(), INFINITY);
        EXPECT_EQ(rt::dynamicCast<NSNumber>(array->items()[1])->doubleValue(), -INFINITY);
        EXPECT_TRUE(std::isnan(rt::dynamicCast<NSNumber>(array->items()[2])->doubleValue()));
        EXPECT_EQ(rt::dynamicCast<NSNumber>(array->items()[3])->doubleValue(), 1e300);
    }
}

TEST(PropertyList, MutabilityOptions)
{
    std::string xml = xmlDocument("<dict><key>k</key><array><string>s</string></array></dict>\n");
    std::string binary = written(readBytes(xml).value.get(), NSPropertyListBinaryFormat_v1_0);
    for (const std::string& bytes : { xml, binary }) {
        Read frozen = readBytes(bytes, NSPropertyListImmutable);
        ASSERT_TRUE(frozen.value);
        EXPECT_FALSE(static_cast<NSDictionary*>(frozen.value.get())->isMutable());

        Read containers = readBytes(bytes, NSPropertyListMutableContainers);
        auto* dictionary = dynamic_cast<NSMutableDictionary*>(containers.value.get());
        ASSERT_TRUE(dictionary);
        auto array = rt::dynamicCast<NSMutableArray>(dictionary->objectForKey("k"));
        ASSERT_TRUE(array);
        EXPECT_FALSE(rt::dynamicCast<NSString>(array->items()[0])->isMutable());

        Read leaves = readBytes(bytes, NSPropertyListMutableContainersAndLeaves);
        auto leafArray
            = rt::dynamicCast<NSArray>(static_cast<NSDictionary*>(leaves.value.get())->objectForKey("k"));
        EXPECT_TRUE(rt::dynamicCast<NSMutableString>(leafArray->items()[0]));
    }
}

TEST(PropertyList, ReadsTheXmlThatOtherWritersProduce)
{
    struct Case {
        const char* text;
        const char* description;
    } cases[] = {
        { "<plist><string>bare</string></plist>", "bare" },
        { "<string>no plist element</string>", "no plist element" },
        { "\xEF\xBB\xBF<?xml version=\"1.0\"?><plist version='1.0'><string>bom</string></plist>", "bom" },
        { "<plist><!-- note --><string>a<!-- inside -->b</string></plist>", "ab" },
        { "<plist><string><![CDATA[<raw> & text]]></string></plist>", "<raw> & text" },
        { "<plist><string>&lt;&gt;&amp;&quot;&apos;&#65;&#x4E2D;</string></plist>", "<>&\"'A\xE4\xB8\xAD" },
        { "<plist><string/></plist>", "" },
        { "<plist><integer> 0x1F </integer></plist>", "31" },
        { "<plist><integer>-9223372036854775808</integer></plist>", "-9223372036854775808" },
        { "<plist><real>1e400</real></plist>", "inf" },
        { "<plist><true></true></plist>", "1" },
        { "<plist><data>\n\taGVs\n\tbG8=\n</data></plist>", "{length = 5, bytes = 0x68656c6c 6f}" },
        { "<!DOCTYPE plist [ <!ENTITY x \"y\"> ]><plist><dict><key>k</key><string>v</string></dict></plist>",
            "{\n    k = v;\n}" },
        { "<plist><dict><key>k</key><string>1</string><key>k</key><string>2</string></dict></plist>",
            "{\n    k = 2;\n}" },
    };
    for (auto& c : cases) {
        Read read = readBytes(c.text);
        ASSERT_TRUE(read.value) << c.text << ": " << read.error->describe();
        EXPECT_EQ(read.value->describe(), c.description) << c.text;
    }
}

TEST(PropertyList, MalformedXmlIsAnErrorWithItsLine)
{
    const char* cases[] = {
        "<plist><string>open",
        "<plist><string>a</strin></plist>",
        "<plist><string>a</string>",
        "<plist></plist>",
        "<plist/>",
        "<plist><key>k</key></plist>",
        "<plist><dict><key>k</key></dict></plist>",
        "<plist><dict><string>v</string></dict></plist>",
        "<plist><set/></plist>",
        "<plist><integer>12a</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><integer>18446744073709551616</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><real>1.5.2</real></plist>",
        "<plist><real>+-1</real></plist>",
        "<plist><date>2026-12-12</date></plist>",
        "<plist><data>aGVsb</data></plist>",
        "<plist><string>&bogus;</string></plist>",
        "<plist><string>&#xD800;</string></plist>",
        "<plist><string>&#0;</string></plist>",
        "<plist><string>\xC0\xAF</string></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist><string>a</string></plist>junk",
        "<plist><true>x</true></plist>",
        "<plist><string a=\"unterminated></string></plist>",
        "<!-- never closed",
        "<!DOCTYPE [",
        "not a plist at all",
        "",
    };
    for (const char* text : cases) {
        Read read = readBytes(text);
        EXPECT_FALSE(read.value) << text;
        ASSERT_TRUE(read.error) << text;
        EXPECT_EQ(read.error->code(), NSPropertyListReadCorruptError) << text;
    }
    Read read = readBytes("<plist>\n<array>\n<integer>x</integer>\n</array>\n</plist>");
    EXPECT_EQ(read.error->userInfo()->objectForKey(NSDebugDescriptionErrorKey)->describe(),
        "Malformed integer at line 3");
}

TEST(PropertyList, DeepNestingIsRefusedNotOverflowed)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    Read read = readBytes("<plist>" + deep);
    EXPECT_FALSE(read.value);
    ASSERT_TRUE(read.error);

    // Nesting up to the limit is fine.
    std::string fine;
    for (unsigned i = 0; i < NSPropertyListSerialization::kMaxDepth; ++i)
        fine += "<array>";
    for (unsigned i = 0; i < NSPropertyListSerialization::kMaxDepth; ++i)
        fine += "</array>";
    EXPECT_TRUE(readBytes(fine).value);
}

// {"a": "1"}, assembled by hand so the reader is checked against the format, not against our writer.
std::string handMadeBinary()
{
    std::string bytes = "bplist00";
    bytes += std::string("\xD1\x01\x02", 3); // 8: dictionary of one pair, key ref 1, value ref 2
    bytes += "\x51"
             "a"; // 11
    bytes += "\x51"
             "1"; // 13
    bytes += "\x08\x0B\x0D"; // 15: offset table
    bytes += std::string(6, '\0') + "\x01\x01";
    bytes += std::string("\0\0\0\0\0\0\0\x03", 8); // object count
    bytes += std::string(8, '\0'); // top object
    bytes += std::string("\0\0\0\0\0\0\0\x0F", 8); // offset table offset
    return bytes;
}

TEST(PropertyList, ReadsBinaryListsByTheFormat)
{
    Read read = readBytes(handMadeBinary());
    ASSERT_TRUE(read.value) << read.error->describe();
    EXPECT_EQ(read.format, NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(read.value->describe(), "{\n    a = 1;\n}");
}

TEST(PropertyList, KeyedArchiveReferencesReadAsUidDictionaries)
{
    // [UID 5]
    std::string bytes = "bplist00";
    bytes += "\xA1\x01"; // 8: array of one, ref 1
    bytes += "\x80\x05"; // 10: UID 5
    bytes += "\x08\x0A";
    bytes += std::string(6, '\0') + "\x01\x01";
    bytes
        += std::string("\0\0\0\0\0\0\0\x02", 8) + std::string(8, '\0') + std::string("\0\0\0\0\0\0\0\x0C", 8);
    Read read = readBytes(bytes);
    ASSERT_TRUE(read.value) << read.error->describe();
    EXPECT_EQ(read.value->describe(), "(\n        {\n        CF$UID = 5;\n    }\n)");
    // Written back in binary, the reference is a UID again.
    std::string again = written(read.value.get(), NSPropertyListBinaryFormat_v1_0);
    EXPECT_NE(again.find(std::string("\x80\x05", 2)), std::string::npos);
}

TEST(PropertyList, DamagedBinaryListsNeverCrash)
{
    std::string valid = written(sample().get(), NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(readBytes(valid).value);
    // Every truncation and many single-byte changes: each must answer a value or an error.
    for (size_t length = 0; length < valid.size(); ++length) {
        Read read = readBytes(valid.substr(0, length));
        EXPECT_TRUE(read.value || read.error);
    }
    for (size_t at = 8; at < valid.size(); ++at) {
        for (uint8_t value : { 0x00, 0x01, 0x0F, 0x7F, 0x80, 0xAF, 0xDF, 0xFF }) {
            std::string damaged = valid;
            damaged[at] = static_cast<char>(value);
            Read read = readBytes(damaged, NSPropertyListMutableContainersAndLeaves);
            EXPECT_TRUE(read.value || read.error);
        }
    }
}

TEST(PropertyList, BinaryGraphsThatLoopOrMultiplyAreRefused)
{
    // An array that holds itself.
    std::string cycle = "bplist00";
    cycle += "\xA1\x00";
    cycle += "\x08";
    cycle += std::string(6, '\0') + "\x01\x01";
    cycle
        += std::string("\0\0\0\0\0\0\0\x01", 8) + std::string(8, '\0') + std::string("\0\0\0\0\0\0\0\x0A", 8);
    Read read = readBytes(cycle);
    EXPECT_FALSE(read.value);
    ASSERT_TRUE(read.error);

    // Forty arrays, each holding the next one twice: 2^40 leaves if every reference were copied.
    std::string doubling = "bplist00";
    std::string offsets;
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(static_cast<char>(doubling.size()));
        doubling += "\xA2";
        doubling.push_back(static_cast<char>(i + 1));
        doubling.push_back(static_cast<char>(i + 1));
    }
    offsets.push_back(static_cast<char>(doubling.size()));
    doubling += "\x09"; // true
    size_t table = doubling.size();
    doubling += offsets;
    doubling += std::string(6, '\0') + "\x01\x01";
    doubling += std::string(7, '\0') + std::string(1, static_cast<char>(levels + 1));
    doubling += std::string(8, '\0');
    doubling += std::string(7, '\0') + std::string(1, static_cast<char>(table));
    // Shared when immutable, so it reads at once; the mutable form runs out of budget instead of memory.
    EXPECT_TRUE(readBytes(doubling, NSPropertyListImmutable).value);
    Read copied = readBytes(doubling, NSPropertyListMutableContainers);
    EXPECT_FALSE(copied.value);
    EXPECT_TRUE(copied.error);
}

TEST(PropertyList, WritingRefusesWhatIsNoPropertyList)
{
    auto selfContaining = NSMutableArray::array();
    selfContaining->addObject(selfContaining);
    rt::Id cases[] = {
        NSNull::null(),
        NSArray::array({ NSNull::null() }),
        NSDictionary::dictionary({ { NSNumber::numberWithInt(1), nsstr("non-text key") } }),
        selfContaining,
    };
    for (auto& plist : cases) {
        for (auto format : { NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0 }) {
            rt::Ref<NSError> error;
            EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(plist.get(), format, &error));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
            EXPECT_FALSE(NSPropertyListSerialization::propertyListIsValidForFormat(plist.get(), format));
        }
    }
    selfContaining->removeAllObjects(); // breaks the reference cycle
    EXPECT_FALSE(
        NSPropertyListSerialization::dataWithPropertyList(sample().get(), NSPropertyListOpenStepFormat));
}

TEST(PropertyList, ReachableByNameThroughTheRuntime)
{
    rt::Class* cls = rt::classFromString("NSPropertyListSerialization");
    ASSERT_TRUE(cls);
    auto data = rt::send<rt::Ref<NSData>>(cls, rt::sel("dataWithPropertyList:format:options:"), sample(),
        static_cast<unsigned long>(NSPropertyListBinaryFormat_v1_0), 0UL);
    ASSERT_TRUE(data);
    auto list = rt::send<rt::Id>(cls, rt::sel("propertyListWithData:options:"), data, 0UL);
    EXPECT_TRUE(list && list->isEqual(sample().get()));
}

} // namespace
