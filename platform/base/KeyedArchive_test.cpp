#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSValue.h"
#include "platform/base/PropertyList.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace keyedtest {

// An object that writes and reads itself, with scalars, an object and a key the layout reserves.
class Note final : public rt::Object {
    RT_CLASS_NAMED(Note, "KeyedNote", rt::Object)
public:
    rt::Ref<NSString> m_title;
    rt::Id m_link; // any object, a Note among them
    long long m_count { 0 };
    double m_weight { 0 };
    bool m_done { false };
    int m_dollar { 0 };

    void encodeWithCoder(NSCoder* coder)
    {
        auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
        archiver->encodeObject(m_title.get(), "title");
        archiver->encodeObject(m_link.get(), "link");
        archiver->encodeInt64(m_count, "count");
        archiver->encodeDouble(m_weight, "weight");
        archiver->encodeBool(m_done, "done");
        archiver->encodeInt32(m_dollar, "$class");
    }
    rt::Id initWithCoder(NSCoder* coder)
    {
        auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
        m_title = rt::dynamicCast<NSString>(reader->decodeObject("title"));
        m_link = reader->decodeObject("link");
        m_count = reader->decodeInt64("count");
        m_weight = reader->decodeDouble("weight");
        m_done = reader->decodeBool("done");
        m_dollar = reader->decodeInt32("$class");
        return rt::Id(this);
    }
};

// Answers neither coding selector.
class Opaque final : public rt::Object {
    RT_CLASS_NAMED(Opaque, "KeyedOpaque", rt::Object)
};

RT_IMPLEMENT(Note)
{
    cls.method<&Note::encodeWithCoder>("encodeWithCoder:").method<&Note::initWithCoder>("initWithCoder:");
}
RT_IMPLEMENT(Opaque) { }

} // namespace keyedtest

namespace {

using keyedtest::Note;

rt::Id uid(long long index)
{
    return NSDictionary::dictionary({ { nsstr("CF$UID"), NSNumber::numberWithLongLong(index) } });
}

std::vector<uint8_t> binary(const rt::Object* plist)
{
    auto data = NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(data);
    return data ? std::vector<uint8_t>(data->bytes().begin(), data->bytes().end()) : std::vector<uint8_t>();
}

// An archive laid out by hand: `objects` after "$null", the root at UID 1.
std::vector<uint8_t> handMade(std::vector<rt::Id> objects, rt::Id root = uid(1))
{
    objects.insert(objects.begin(), nsstr("$null"));
    return binary(
        NSDictionary::dictionary({
                                     { nsstr("$archiver"), nsstr("NSKeyedArchiver") },
                                     { nsstr("$version"), NSNumber::numberWithLongLong(100000) },
                                     { nsstr("$top"), NSDictionary::dictionary({ { nsstr("root"), root } }) },
                                     { nsstr("$objects"), rt::make<NSArray>(std::move(objects)) },
                                 })
            .get());
}

rt::Id classRecord(const char* name)
{
    return NSDictionary::dictionary({ { nsstr("$classname"), nsstr(name) },
        { nsstr("$classes"), NSArray::array({ nsstr(name), nsstr("NSObject") }) } });
}

rt::Id record(std::initializer_list<NSDictionary::Entry> entries)
{
    return NSDictionary::dictionary(entries);
}

rt::Id roundTrip(const rt::Object* root)
{
    auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
    EXPECT_TRUE(data);
    return NSKeyedUnarchiver::unarchiveObjectWithData(data.get());
}

rt::Ref<NSValue> rectValue()
{
    return NSValue::valueWithCGRect(CGRect { { 1.5, -2 }, { 30, 40.25 } });
}

TEST(KeyedArchive, ValuesComeBackEqualAndOfTheirClass)
{
    auto text = nsstr("shared");
    struct Case {
        const char* name;
        rt::Id value;
        const char* className;
    } cases[] = {
        { "text", nsstr("h\xC3\xA9llo \xF0\x9F\x98\x80"), "NSString" },
        { "empty text", nsstr(""), "NSString" },
        { "the text $null", nsstr("$null"), "NSString" },
        { "mutable text", NSMutableString::string("grow"), "NSMutableString" },
        { "boolean", NSNumber::numberWithBool(true), "NSNumber" },
        { "negative integer", NSNumber::numberWithLongLong(-42), "NSNumber" },
        { "largest unsigned", NSNumber::numberWithUnsignedLongLong(std::numeric_limits<uint64_t>::max()),
            "NSNumber" },
        { "real", NSNumber::numberWithDouble(0.1), "NSNumber" },
        { "data", NSData::dataWithText(std::string("\0\xFFz", 3)), "NSData" },
        { "mutable data", rt::make<NSMutableData>(std::vector<uint8_t> { 1, 2 }), "NSMutableData" },
        { "date", NSDate::dateWithTimeIntervalSinceReferenceDate(-1234.5), "NSDate" },
        { "URL", NSURL::URLWithString("https://example.com/a?b=c#d"), "NSURL" },
        { "null", rt::Id(NSNull::null()), "NSNull" },
        { "rectangle value", rectValue(), "NSValue" },
        { "range value", NSValue::valueWithRange(NSRange { 3, 9 }), "NSValue" },
        { "empty array", NSArray::array({}), "NSArray" },
        { "nested array", NSArray::array({ text, NSArray::array({ text, NSNumber::numberWithInt(1) }) }),
            "NSArray" },
        { "mutable array", rt::make<NSMutableArray>(std::vector<rt::Id> { text }), "NSMutableArray" },
        { "dictionary",
            NSDictionary::dictionary({ { nsstr("a"), text }, { NSNumber::numberWithInt(2), nsstr("b") } }),
            "NSDictionary" },
        { "mutable dictionary", NSMutableDictionary::dictionary(), "NSMutableDictionary" },
        { "set", NSSet::set({ text, NSNumber::numberWithInt(7) }), "NSSet" },
        { "mutable set", NSMutableSet::set({ text }), "NSMutableSet" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Id back = roundTrip(c.value.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->isa()->name(), c.className);
        EXPECT_TRUE(back->isEqual(c.value.get())) << back->describe();
    }
    auto number = rt::dynamicCast<NSNumber>(roundTrip(NSNumber::numberWithBool(false).get()));
    EXPECT_TRUE(number && number->isBoolean());
    EXPECT_FALSE(roundTrip(nullptr));
}

TEST(KeyedArchive, AnObjectWritesAndReadsItselfAndSharedObjectsStayShared)
{
    auto inner = rt::make<Note>();
    inner->m_title = nsstr("inner");
    auto outer = rt::make<Note>();
    outer->m_title = nsstr("outer");
    outer->m_count = -(1LL << 40);
    outer->m_weight = 2.75;
    outer->m_done = true;
    outer->m_dollar = 7;
    outer->m_link = NSArray::array({ inner, inner });

    auto back = rt::dynamicCast<Note>(roundTrip(outer.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_title->utf8(), "outer");
    EXPECT_EQ(back->m_count, -(1LL << 40));
    EXPECT_EQ(back->m_weight, 2.75);
    EXPECT_TRUE(back->m_done);
    EXPECT_EQ(back->m_dollar, 7);
    auto pair = rt::dynamicCast<NSArray>(back->m_link);
    ASSERT_TRUE(pair && pair->count() == 2);
    EXPECT_EQ(pair->items()[0].get(), pair->items()[1].get());
    EXPECT_EQ(rt::dynamicCast<Note>(pair->items()[0])->m_title->utf8(), "inner");

    // Through the selectors, as a class that codes itself calls them.
    auto archiver = rt::make<NSKeyedArchiver>();
    rt::send<void>(archiver, rt::sel("encodeObject:forKey:"), nsstr("v"), nsstr("k"));
    rt::send<void>(archiver, rt::sel("encodeInt64:forKey:"), 9LL, nsstr("n"));
    auto data = rt::send<rt::Ref<NSData>>(archiver, rt::sel("encodedData"));
    auto reader = rt::send<rt::Ref<NSKeyedUnarchiver>>(
        NSKeyedUnarchiver::staticClass(), rt::sel("unarchiverForReadingWithData:"), data);
    ASSERT_TRUE(reader);
    EXPECT_EQ(rt::send<rt::Id>(reader, rt::sel("decodeObjectForKey:"), nsstr("k"))->describe(), "v");
    EXPECT_EQ(rt::send<long long>(reader, rt::sel("decodeInt64ForKey:"), nsstr("n")), 9);
    EXPECT_FALSE(rt::send<rt::Id>(
        reader, rt::sel("decodeObjectOfClass:forKey:"), NSNumber::staticClass(), nsstr("k")));
    EXPECT_FALSE(reader->containsValueForKey("missing"));
    EXPECT_EQ(reader->decodeInt64("k"), 0); // an object where a scalar was asked for
}

TEST(KeyedArchive, WhatCannotBeArchivedGivesNoArchive)
{
    auto deep = NSMutableArray::array();
    auto level = deep;
    for (unsigned i = 0; i < NSKeyedArchiver::kMaxDepth + 1; ++i) {
        auto next = NSMutableArray::array();
        level->addObject(next);
        level = next;
    }
    struct Case {
        const char* name;
        rt::Id value;
    } cases[] = {
        { "an object that does not write itself", rt::make<keyedtest::Opaque>() },
        { "one inside a container", NSArray::array({ nsstr("a"), rt::make<keyedtest::Opaque>() }) },
        { "a pointer value", NSValue::valueWithPointer(&deep) },
        { "nesting past the limit", deep },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(c.value.get()));
    }
}

TEST(KeyedArchive, CyclesAreWrittenOnceAndReadAsNothing)
{
    // A container holding itself cannot be rebuilt: the container answers nothing.
    auto loop = NSMutableArray::array();
    loop->addObject(nsstr("x"));
    loop->addObject(loop);
    auto data = NSKeyedArchiver::archivedDataWithRootObject(loop.get());
    loop->removeAllObjects();
    ASSERT_TRUE(data);
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(data.get()));

    // An object whose member refers back to it keeps everything but the reference back.
    auto parent = rt::make<Note>();
    auto child = rt::make<Note>();
    parent->m_title = nsstr("parent");
    parent->m_link = child;
    child->m_link = parent;
    auto back = rt::dynamicCast<Note>(roundTrip(parent.get()));
    child->m_link = nullptr;
    ASSERT_TRUE(back);
    auto backChild = rt::dynamicCast<Note>(back->m_link);
    ASSERT_TRUE(backChild);
    EXPECT_FALSE(backChild->m_link);
}

TEST(KeyedArchive, UntrustedArchivesAnswerNothing)
{
    // `depth` arrays, each holding the next; the class record comes last.
    auto chainOf = [](unsigned depth) {
        std::vector<rt::Id> chain;
        auto classAt = static_cast<long long>(depth) + 1;
        for (unsigned i = 0; i < depth; ++i) {
            bool last = i + 1 == depth;
            chain.push_back(
                record({ { nsstr("NS.objects"), last ? NSArray::array({}) : NSArray::array({ uid(i + 2) }) },
                    { nsstr("$class"), uid(classAt) } }));
        }
        chain.push_back(classRecord("NSArray"));
        return handMade(chain);
    };
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithBytes(chainOf(NSKeyedArchiver::kMaxDepth)));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "no property list", { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3 } },
        { "a list that is no archive", binary(NSArray::array({ nsstr("$null") }).get()) },
        { "another archiver",
            binary(NSDictionary::dictionary(
                { { nsstr("$archiver"), nsstr("Other") },
                    { nsstr("$top"), NSDictionary::dictionary({ { nsstr("root"), uid(0) } }) },
                    { nsstr("$objects"), NSArray::array({ nsstr("$null") }) } })
                       .get()) },
        { "root out of range", handMade({ nsstr("a") }, uid(5)) },
        { "root is no reference", handMade({ nsstr("a") }, nsstr("a")) },
        { "root refers to $null", handMade({ nsstr("a") }, uid(0)) },
        { "a reference of a real number",
            handMade({ nsstr("a") },
                NSDictionary::dictionary({ { nsstr("CF$UID"), NSNumber::numberWithDouble(1) } })) },
        { "a reference to a reference", handMade({ uid(1) }) },
        { "a plain array among the objects", handMade({ NSArray::array({ nsstr("a") }) }) },
        { "no class", handMade({ record({ { nsstr("NS.objects"), NSArray::array({}) } }) }) },
        { "class out of range",
            handMade(
                { record({ { nsstr("NS.objects"), NSArray::array({}) }, { nsstr("$class"), uid(9) } }) }) },
        { "class record of the wrong kind",
            handMade(
                { record({ { nsstr("NS.objects"), NSArray::array({}) }, { nsstr("$class"), uid(1) } }) }) },
        { "unknown class",
            handMade({ record({ { nsstr("$class"), uid(2) } }), classRecord("NoSuchClass") }) },
        { "a class that does not read itself",
            handMade({ record({ { nsstr("$class"), uid(2) } }), classRecord("KeyedOpaque") }) },
        { "members of the wrong kind",
            handMade({ record({ { nsstr("NS.objects"), nsstr("x") }, { nsstr("$class"), uid(2) } }),
                classRecord("NSArray") }) },
        { "a member out of range",
            handMade({ record({ { nsstr("NS.objects"), NSArray::array({ uid(1), uid(99) }) },
                           { nsstr("$class"), uid(2) } }),
                classRecord("NSArray") }) },
        { "an array holding itself",
            handMade({ record({ { nsstr("NS.objects"), NSArray::array({ uid(1) }) },
                           { nsstr("$class"), uid(2) } }),
                classRecord("NSArray") }) },
        { "keys and values that differ in count",
            handMade({ record({ { nsstr("NS.keys"), NSArray::array({ uid(3) }) },
                           { nsstr("NS.objects"), NSArray::array({}) }, { nsstr("$class"), uid(2) } }),
                classRecord("NSDictionary"), nsstr("k") }) },
        { "a text record without its text",
            handMade({ record({ { nsstr("NS.string"), uid(3) }, { nsstr("$class"), uid(2) } }),
                classRecord("NSMutableString"), NSNumber::numberWithInt(1) }) },
        { "a date without seconds",
            handMade({ record({ { nsstr("NS.time"), nsstr("now") }, { nsstr("$class"), uid(2) } }),
                classRecord("NSDate") }) },
        { "a pointer value",
            handMade({ record({ { nsstr("NS.objctype"), uid(3) }, { nsstr("NS.bytes"), uid(4) },
                           { nsstr("$class"), uid(2) } }),
                classRecord("NSValue"), nsstr("^v"), NSData::dataWithText("12345678") }) },
        { "a value whose bytes do not fit its type",
            handMade({ record({ { nsstr("NS.objctype"), uid(3) }, { nsstr("NS.bytes"), uid(4) },
                           { nsstr("$class"), uid(2) } }),
                classRecord("NSValue"), nsstr("{CGPoint=dd}"), NSData::dataWithText("1234") }) },
        { "nesting past the limit", chainOf(NSKeyedArchiver::kMaxDepth + 1) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithBytes(c.bytes));
    }
}

// The stored fixture was written by this archiver; its bytes are checked against the layout
// without the reader, and the reader and the writer must both still agree with it.
std::string fixturePath()
{
    return std::string(ZYL_SOURCE_DIR) + "/platform/base/testdata/keyed-archive.bin";
}

rt::Id fixtureGraph()
{
    auto shared = nsstr("shared");
    auto root = NSMutableDictionary::dictionary();
    root->setObject(nsstr("Quorbit"), "title");
    root->setObject(NSNumber::numberWithInt(3), "count");
    root->setObject(NSNumber::numberWithDouble(0.5), "ratio");
    root->setObject(NSNumber::numberWithBool(true), "flag");
    root->setObject(NSArray::array({ shared, NSData::dataWithText("xyz"),
                        NSDate::dateWithTimeIntervalSinceReferenceDate(86400), rt::Id(NSNull::null()) }),
        "items");
    root->setObject(NSSet::set({ shared }), "tags");
    root->setObject(rectValue(), "frame");
    root->setObject(NSMutableString::string("note"), "note");
    root->setObject(NSURL::URLWithString("https://example.com/"), "link");
    return root;
}

void checkReferences(const rt::Object* value, size_t count, int& references)
{
    if (auto* dictionary = dynamic_cast<const NSDictionary*>(value)) {
        if (dictionary->count() == 1 && dictionary->objectForKey("CF$UID")) {
            auto number = rt::dynamicCast<NSNumber>(dictionary->objectForKey("CF$UID"));
            ASSERT_TRUE(number);
            EXPECT_LT(number->unsignedLongLongValue(), count);
            ++references;
            return;
        }
        for (auto& [key, item] : dictionary->entries())
            checkReferences(item.get(), count, references);
    } else if (auto* array = dynamic_cast<const NSArray*>(value)) {
        for (auto& item : array->items())
            checkReferences(item.get(), count, references);
    }
}

TEST(KeyedArchive, TheStoredFixtureIsAKeyedArchiveInThePlatformLayout)
{
    std::ifstream in(fixturePath(), std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto written = NSKeyedArchiver::archivedDataWithRootObject(fixtureGraph().get());
    ASSERT_TRUE(written);
    if (std::getenv("ZYL_WRITE_FIXTURES")) {
        std::ofstream(fixturePath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(written->bytes().data()),
                static_cast<std::streamsize>(written->bytes().size()));
        return;
    }
    ASSERT_FALSE(stored.empty()) << fixturePath();
    EXPECT_EQ(std::vector<uint8_t>(written->bytes().begin(), written->bytes().end()), stored);

    // The layout, read as a plain binary property list.
    NSPropertyListFormat format {};
    auto archive = rt::dynamicCast<NSDictionary>(
        NSPropertyListSerialization::propertyListWithBytes(stored, NSPropertyListImmutable, &format));
    ASSERT_TRUE(archive);
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(archive->objectForKey("$archiver")->describe(), "NSKeyedArchiver");
    EXPECT_EQ(archive->objectForKey("$version")->describe(), "100000");
    auto objects = rt::dynamicCast<NSArray>(archive->objectForKey("$objects"));
    auto top = rt::dynamicCast<NSDictionary>(archive->objectForKey("$top"));
    ASSERT_TRUE(objects && top);
    EXPECT_EQ(objects->items()[0]->describe(), "$null");
    EXPECT_TRUE(top->objectForKey("root")->isEqual(uid(1).get()));
    int references = 0;
    checkReferences(archive.get(), objects->count(), references);
    EXPECT_GT(references, 20);
    std::set<std::string> classNames;
    for (auto& object : objects->items()) {
        auto dictionary = rt::dynamicCast<NSDictionary>(object);
        if (!dictionary || dictionary->objectForKey("$classname"))
            continue;
        auto classRef = rt::dynamicCast<NSDictionary>(dictionary->objectForKey("$class"));
        ASSERT_TRUE(classRef) << dictionary->describe();
        auto description = rt::dynamicCast<NSDictionary>(
            objects->items()[rt::dynamicCast<NSNumber>(classRef->objectForKey("CF$UID"))
                                 ->unsignedLongLongValue()]);
        ASSERT_TRUE(description);
        auto name = rt::dynamicCast<NSString>(description->objectForKey("$classname"));
        auto chain = rt::dynamicCast<NSArray>(description->objectForKey("$classes"));
        ASSERT_TRUE(name && chain && chain->count() >= 2);
        EXPECT_TRUE(chain->items().front()->isEqual(name.get()));
        EXPECT_EQ(chain->items().back()->describe(), "NSObject");
        classNames.insert(name->utf8());
    }
    EXPECT_EQ(classNames,
        (std::set<std::string> { "NSMutableDictionary", "NSArray", "NSDate", "NSNull", "NSSet", "NSValue",
            "NSMutableString", "NSURL" }));
    // The shared text is stored once.
    EXPECT_EQ(std::count_if(objects->items().begin(), objects->items().end(),
                  [](const rt::Id& object) { return object->describe() == "shared"; }),
        1);

    auto back = NSKeyedUnarchiver::unarchiveObjectWithBytes(stored);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(fixtureGraph().get())) << back->describe();
}

} // namespace
