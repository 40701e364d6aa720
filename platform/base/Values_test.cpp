#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(Text, LengthAndIndicesAreUtf16Units)
{
    auto text = nsstr("a\xF0\x9F\x98\x80z"); // a, U+1F600 (a surrogate pair), z
    EXPECT_EQ(text->length(), 4u);
    EXPECT_EQ(text->characterAtIndex(1), 0xD83D);
    EXPECT_EQ(text->characterAtIndex(2), 0xDE00);
    EXPECT_EQ(text->utf8(), "a\xF0\x9F\x98\x80z");
    EXPECT_THROW(text->characterAtIndex(4), rt::Exception);
    EXPECT_EQ(rt::send<unsigned long long>(text, rt::sel("length")), 4u);
}

TEST(Text, Utf16ToUtf8AroundRunsOfAscii)
{
    // Runs of ASCII before, between and after characters of every length, pairs and lone halves.
    const std::pair<const char16_t*, const char*> texts[] = {
        { u"abc", "abc" },
        { u"", "" },
        { u"\u00E9", "\xC3\xA9" },
        { u"ab\u00E9cd\u4E2Def\U0001F600gh",
            "ab\xC3\xA9"
            "cd\xE4\xB8\xAD"
            "ef\xF0\x9F\x98\x80gh" },
        { u"x\xD83D", "x\xEF\xBF\xBD" },
        { u"\xDE00y", "\xEF\xBF\xBDy" },
        { u"a\x7F\x80"
          u"b",
            "a\x7F\xC2\x80"
            "b" },
    };
    for (const auto& [utf16, utf8] : texts)
        EXPECT_EQ(NSString::stringWithUTF16(utf16)->utf8(), utf8) << utf8;
}

TEST(Text, MalformedUtf8)
{
    EXPECT_FALSE(NSString::stringWithUTF8("\xC0\xAF")); // overlong
    EXPECT_FALSE(NSString::stringWithUTF8("\xED\xA0\x80")); // encoded surrogate
    EXPECT_FALSE(NSString::stringWithUTF8("\xE2\x82")); // truncated
    EXPECT_EQ(nsstr("a\xFF"
                    "b")
                  ->utf16(),
        u"a\uFFFDb");
    // Runs of ASCII between sequences of every length, malformed ones and the ends of the text.
    const std::pair<const char*, const char16_t*> texts[] = {
        { "ab\xC3\xA9"
          "cd\xE4\xB8\xAD"
          "ef\xF0\x9F\x98\x80gh",
            u"ab\u00E9cd\u4E2Def\U0001F600gh" },
        { "\xC3\xA9", u"\u00E9" },
        { "xy\xFF", u"xy\uFFFD" },
        { "\xE2\x82z", u"\uFFFDz" },
        { "", u"" },
    };
    for (const auto& [utf8, utf16] : texts) {
        EXPECT_EQ(nsstr(utf8)->utf16(), utf16) << utf8;
        auto strict = NSString::stringWithUTF8(utf8);
        EXPECT_EQ(strict ? strict->utf16() : u"(refused)",
            std::u16string(utf16).find(u'\uFFFD') == std::u16string::npos ? utf16 : u"(refused)")
            << utf8;
    }
    // A lone surrogate leaves as U+FFFD at the OS boundary.
    EXPECT_EQ(NSString::stringWithUTF16(u"x\xD800")->utf8(), "x\xEF\xBF\xBD");
}

TEST(Text, BoolValueReadsTheLeadingCharacterAfterBlanksSignAndZeros)
{
    const std::pair<const char*, bool> cases[] = { { "YES", true }, { "true", true }, { " \t\nyes", true },
        { "+1", true }, { "-0009", true }, { "007", true }, { "0", false }, { "000", false }, { "", false },
        { "no", false }, { "false", false }, { "+", false }, { "x1", false }, { "  0.5", false } };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(nsstr(text)->boolValue(), expected) << '"' << text << '"';
}

TEST(Text, NumberValuesReadTheLeadingDecimalNumber)
{
    const struct {
        const char* text;
        long long integer;
        int int32;
        double real;
    } cases[] = { { "  -42px", -42, -42, -42 }, { "+7.9", 7, 7, 7.9 }, { "1e3", 1, 1, 1000 },
        { "x1", 0, 0, 0 }, { "", 0, 0, 0 }, { "99999999999", 99999999999, INT_MAX, 99999999999 },
        { "-99999999999999999999", LLONG_MIN, INT_MIN, -1e20 } };
    for (const auto& c : cases) {
        auto text = nsstr(c.text);
        EXPECT_EQ(text->integerValue(), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(text->intValue(), c.int32) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(text->doubleValue(), c.real) << '"' << c.text << '"';
    }
}

TEST(Text, CompareOrdersByUnitsOrWithNumericSearchByDigitRunValues)
{
    struct Case {
        const char* a;
        const char* b;
        unsigned long options;
        NSComparisonResult expected;
    };
    const Case cases[] = {
        { "10.png", "2.png", 0, NSOrderedAscending },
        { "2.png", "10.png", NSNumericSearch, NSOrderedAscending },
        { "10.png", "B.GIF", NSNumericSearch, NSOrderedAscending },
        { "B.GIF", "a.gif", NSNumericSearch, NSOrderedAscending }, // case-sensitive
        { "img9b", "img10a", NSNumericSearch, NSOrderedAscending },
        { "img10", "img10a", NSNumericSearch, NSOrderedAscending },
        { "x2y3", "x2y3", NSNumericSearch, NSOrderedSame },
        // Equal by value: the unit order decides, so sorting stays a total order.
        { "007", "7", NSNumericSearch, NSOrderedAscending },
        { "7", "007", NSNumericSearch, NSOrderedDescending },
        // Runs far beyond 64 bits compare by their digits, not by a converted number.
        { "99999999999999999999999999", "100000000000000000000000000", NSNumericSearch, NSOrderedAscending },
        { "", "0", NSNumericSearch, NSOrderedAscending },
        { "", "", NSNumericSearch, NSOrderedSame },
        // Only ASCII digits make runs; a full-width digit compares as a unit.
        { "\xEF\xBC\x92", "10", NSNumericSearch, NSOrderedDescending },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(nsstr(c.a)->compare(nsstr(c.b).get(), c.options), c.expected);
    }
    EXPECT_EQ(nsstr("a")->compare(nullptr, NSNumericSearch), NSOrderedDescending);
    EXPECT_EQ(
        rt::send<long>(nsstr("2"), rt::sel("compare:options:"), nsstr("10"), (unsigned long)NSNumericSearch),
        NSOrderedAscending);
}

TEST(Text, MutableKeysAreCopiedIntoDictionaries)
{
    auto key = NSMutableString::string("k");
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(nsstr("v"), key);
    key->appendUTF8("ey");
    EXPECT_TRUE(dictionary->objectForKey("k"));
    EXPECT_FALSE(dictionary->objectForKey("key"));
}

// Looking a text key up by its UTF-8 characters finds exactly the text key of those characters,
// whatever its length and script, and never a key of another kind.
TEST(Containers, TextKeysAreFoundByTheirCharacters)
{
    const std::string longest(64, 'm'), longName(65, 'n'), longerName(200, 'x');
    const std::string names[] = { "", "k", "name", "left", "caf\xc3\xa9", "\xe2\x82\xac\xf0\x9f\x98\x80",
        longest, longName, longerName, std::string("a\0b", 3) };
    auto dictionary = NSMutableDictionary::dictionary();
    for (size_t i = 0; i < std::size(names); ++i)
        dictionary->setObject(NSNumber::numberWithInt(static_cast<int>(i)), nsstr(names[i]));
    dictionary->setObject(nsstr("number key"), NSNumber::numberWithInt(1));
    for (size_t i = 0; i < std::size(names); ++i) {
        auto found = rt::dynamicCast<NSNumber>(dictionary->objectForKey(names[i]));
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->intValue(), static_cast<int>(i));
        EXPECT_EQ(
            dictionary->objectForKey(names[i]).get(), dictionary->objectForKey(nsstr(names[i]).get()).get());
    }
    for (const char* absent : { "1", "Name", "nam", "cafe", "a" })
        EXPECT_FALSE(dictionary->objectForKey(absent)) << absent;
    EXPECT_FALSE(dictionary->objectForKey(longest + "m"));
    EXPECT_FALSE(dictionary->objectForKey(longName + "n"));
    // A malformed sequence reads as the replacement character, as the text made of it does.
    dictionary->setObject(nsstr("bad"), nsstr("\xff"));
    EXPECT_TRUE(dictionary->objectForKey("\xff"));
}

TEST(Numbers, KeepTheirTypeCodeAndBooleanness)
{
    struct Case {
        rt::Ref<NSNumber> number;
        const char* code;
        bool isBool;
        const char* text;
    } cases[] = {
        { NSNumber::numberWithBool(true), "c", true, "1" },
        { NSNumber::numberWithBoolCode(false), "B", true, "0" },
        { NSNumber::numberWithInt(-7), "i", false, "-7" },
        { NSNumber::numberWithLongLong(9007199254740993LL), "q", false, "9007199254740993" },
        { NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL), "Q", false, "18446744073709551615" },
        { NSNumber::numberWithDouble(0.1), "d", false, "0.1" },
        { NSNumber::numberWithDouble(3.0), "d", false, "3" },
        { NSNumber::numberWithDouble(0.1 + 0.2), "d", false, "0.30000000000000004" },
        { NSNumber::numberWithFloat(0.1f), "f", false, "0.1" },
        { NSNumber::numberWithDouble(1e100), "d", false, "1e+100" },
    };
    for (auto& c : cases) {
        EXPECT_STREQ(c.number->objCType(), c.code) << c.text;
        EXPECT_EQ(c.number->isBoolean(), c.isBool) << c.text;
        EXPECT_EQ(c.number->describe(), c.text);
    }
}

TEST(Numbers, NumbersFreedOnOtherThreadsKeepTheirValues)
{
    // Numbers made on one thread and freed on another, whose memory that thread then reuses.
    std::vector<rt::Ref<NSNumber>> made;
    std::thread maker([&] {
        for (int i = 0; i < 10000; ++i)
            made.push_back(
                i % 2 ? NSNumber::numberWithDouble(i + 0.5) : NSNumber::numberWithBool(i % 4 == 0));
    });
    maker.join();
    std::thread user([&] {
        made.clear();
        for (int i = 0; i < 10000; ++i) {
            auto number = NSNumber::numberWithUnsignedLongLong(1ULL << 63 | i);
            ASSERT_EQ(number->unsignedLongLongValue(), 1ULL << 63 | i);
            ASSERT_STREQ(number->objCType(), "Q");
            ASSERT_FALSE(number->isBoolean());
        }
    });
    user.join();
    auto after = NSNumber::numberWithChar('x');
    EXPECT_STREQ(after->objCType(), "c");
    EXPECT_EQ(after->charValue(), 'x');
}

TEST(Numbers, FreedNumbersAreKeptPerThreadUpToTheBoundAndSharedWhenItEnds)
{
    const size_t bound = NSNumber::maxKeptFreedNumbers();
    if (bound == 0)
        GTEST_SKIP() << "every number goes back to the allocator under the address sanitizer";
    size_t keptAfterThreadEnd = SIZE_MAX;
    std::thread([&] {
        // Destroyed after the thread's kept numbers are handed on: it was made before the first
        // free watched for the thread's end. A number freed that late is not kept either.
        struct AtThreadEnd {
            size_t* kept;
            ~AtThreadEnd()
            {
                NSNumber::numberWithInt(7);
                *kept = NSNumber::keptFreedNumbers();
            }
        };
        thread_local AtThreadEnd atEnd { &keptAfterThreadEnd };

        // The thread's first number may take what ended threads left, more than a thread keeps:
        // enough of those are held that the list is below its bound.
        std::vector<rt::Ref<NSNumber>> held { NSNumber::numberWithInt(0) };
        while (NSNumber::keptFreedNumbers() >= bound)
            held.push_back(NSNumber::numberWithInt(0));
        const void* freed = nullptr;
        size_t before = 0;
        {
            auto number = NSNumber::numberWithInt(1);
            freed = number.get();
            before = NSNumber::keptFreedNumbers();
        }
        EXPECT_EQ(NSNumber::keptFreedNumbers(), before + 1);
        auto reused = NSNumber::numberWithDouble(2.5);
        EXPECT_EQ(reused.get(), freed);
        EXPECT_EQ(reused->doubleValue(), 2.5);
        EXPECT_STREQ(reused->objCType(), "d");
        EXPECT_EQ(NSNumber::keptFreedNumbers(), before);

        {
            // More than the thread keeps and what it holds: the list is emptied, then filled to
            // its bound; the rest is shared.
            std::vector<rt::Ref<NSNumber>> many;
            many.reserve(before + bound + 10);
            for (size_t i = 0; i < before + bound + 10; ++i)
                many.push_back(NSNumber::numberWithLongLong(static_cast<long long>(i)));
            EXPECT_EQ(NSNumber::keptFreedNumbers(), 0u);
        }
        EXPECT_EQ(NSNumber::keptFreedNumbers(), bound);
    }).join();
    EXPECT_EQ(keptAfterThreadEnd, 0u);

    // What a thread kept is not lost when it ends: the next thread that needs numbers takes it.
    std::thread([&] {
        auto number = NSNumber::numberWithInt(9);
        EXPECT_GE(NSNumber::keptFreedNumbers(), bound);
        EXPECT_EQ(number->intValue(), 9);
    }).join();
}

// Small dictionaries find their keys by comparing them in turn, larger ones through a table: either
// way, and while a dictionary grows and shrinks across the size where one gives way to the other, a
// key is found by an equal key of another object, a value is replaced in its place, and the order of
// insertion holds.
TEST(Containers, KeysAreFoundWhileADictionaryGrowsAndShrinks)
{
    for (int size : { 1, 7, 8, 9, 10, 30 }) {
        SCOPED_TRACE(size);
        auto dictionary = NSMutableDictionary::dictionary();
        auto name = [](int i) { return "key" + std::to_string(i); };
        for (int i = 0; i < size; ++i)
            dictionary->setObject(NSNumber::numberWithInt(i), nsstr(name(i)));
        dictionary->setObject(nsstr("by number"), NSNumber::numberWithDouble(1.0));
        // Replaced in place by equal keys of other objects: a mutable text, an integer for 1.0.
        dictionary->setObject(NSNumber::numberWithInt(-1), NSMutableString::string(name(0)));
        dictionary->setObject(nsstr("replaced"), NSNumber::numberWithInt(1));
        ASSERT_EQ(dictionary->count(), static_cast<size_t>(size) + 1);
        EXPECT_EQ(dictionary->objectForKey(NSNumber::numberWithLongLong(1).get())->describe(), "replaced");
        EXPECT_FALSE(dictionary->objectForKey(nsstr("1").get()));
        for (int removed = 0; removed <= size; ++removed) {
            for (int i = 0; i < size; ++i) {
                rt::Id found = dictionary->objectForKey(name(i));
                EXPECT_EQ(found.get(), dictionary->objectForKey(nsstr(name(i)).get()).get());
                if (i < removed) {
                    EXPECT_FALSE(found) << name(i);
                    continue;
                }
                ASSERT_TRUE(found) << name(i) << " after " << removed << " removed";
                EXPECT_EQ(found->describe(), std::to_string(i == 0 ? -1 : i));
                // Entries keep their order: the i-th left is the i-th added.
                EXPECT_EQ(dictionary->entries()[static_cast<size_t>(i - removed)].first->describe(), name(i));
            }
            EXPECT_TRUE(dictionary->objectForKey(NSNumber::numberWithInt(1).get()));
            EXPECT_FALSE(dictionary->objectForKey(name(size)));
            if (removed < size)
                dictionary->removeObjectForKey(NSMutableString::string(name(removed)).get());
        }
        EXPECT_EQ(dictionary->count(), 1u);
        EXPECT_EQ(dictionary->copy()->objectForKey(NSNumber::numberWithInt(1).get())->describe(), "replaced");
    }
}

TEST(Numbers, CompareAndHashAcrossKinds)
{
    auto one = NSNumber::numberWithInt(1);
    auto oneDouble = NSNumber::numberWithDouble(1.0);
    EXPECT_TRUE(one->isEqual(oneDouble.get()));
    EXPECT_EQ(one->hash(), oneDouble->hash());
    EXPECT_EQ(
        NSNumber::numberWithUnsignedLongLong(~0ULL)->compare(NSNumber::numberWithLongLong(-1).get()), 1);
    EXPECT_EQ(NSNumber::numberWithDouble(NAN)->compare(NSNumber::numberWithDouble(NAN).get()), 0);
    EXPECT_EQ(NSNumber::numberWithDouble(1e300)->longLongValue(), INT64_MAX); // saturates
}

TEST(Containers, NothingIsRefusedAndIndicesAreChecked)
{
    auto array = NSMutableArray::array();
    EXPECT_THROW(array->addObject(nullptr), rt::Exception);
    array->addObject(nsstr("a"));
    EXPECT_THROW(array->objectAtIndex(1), rt::Exception);
    EXPECT_THROW(array->insertObject(nsstr("b"), 2), rt::Exception);
    auto dictionary = NSMutableDictionary::dictionary();
    EXPECT_THROW(dictionary->setObject(nullptr, "k"), rt::Exception);
    dictionary->setValue(nsstr("v"), nsstr("k"));
    dictionary->setValue(nullptr, nsstr("k"));
    EXPECT_EQ(dictionary->count(), 0u);
}

TEST(Containers, DescriptionsLookAsThePlatformPrintsThem)
{
    auto nested = NSArray::array({ NSNumber::numberWithInt(2) });
    auto array = NSArray::array(
        { NSNumber::numberWithInt(1), nsstr("a b"), nsstr("plain"), nested, NSNull::null() });
    EXPECT_EQ(array->describe(),
        "(\n    1,\n    \"a b\",\n    plain,\n        (\n        2\n    ),\n    \"<null>\"\n)");
    auto dictionary = NSDictionary::dictionary({
        { nsstr("zeta"), nsstr("\xE4\xB8\xAD") },
        { nsstr("alpha"), NSDictionary::dictionary({ { nsstr("b"), NSNumber::numberWithDouble(1.5) } }) },
    });
    EXPECT_EQ(
        dictionary->describe(), "{\n    alpha =     {\n        b = 1.5;\n    };\n    zeta = \"\\U4e2d\";\n}");
    EXPECT_EQ(NSArray::array({})->describe(), "(\n)");
}

} // namespace
