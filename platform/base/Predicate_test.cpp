// Predicates from formats and sort descriptors, over dictionaries (read by key-value coding).
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSPredicate.h"
#include "platform/base/NSSortDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

rt::Ref<NSDictionary> entryOf(long mediaType, const char* name, double date)
{
    std::vector<NSDictionary::Entry> entries {
        { nsstr("mediaType"), NSNumber::numberWithLongLong(mediaType) },
        { nsstr("date"), NSDate::dateWithTimeIntervalSince1970(date) },
    };
    if (name)
        entries.emplace_back(nsstr("name"), nsstr(name));
    return rt::make<NSDictionary>(std::move(entries));
}

} // namespace

TEST(Predicate, ComparesKeyValuesWithTheFormatsArguments)
{
    auto image = entryOf(1, "a.jpg", 100);
    auto video = entryOf(2, "clip.MP4", 200);
    auto date150 = NSDate::dateWithTimeIntervalSince1970(150);
    struct Case {
        const char* format;
        std::vector<rt::Id> arguments;
        bool image, video;
    };
    const Case cases[] = {
        { "mediaType == %ld", { NSNumber::numberWithLongLong(1) }, true, false },
        { "mediaType = %d", { NSNumber::numberWithInt(2) }, false, true },
        { "mediaType != %ld", { NSNumber::numberWithLongLong(1) }, false, true },
        { "mediaType == %@", { NSNumber::numberWithDouble(2.0) }, false, true },
        { "mediaType == 1", {}, true, false },
        { "mediaType > 1", {}, false, true },
        { "mediaType >= 1 AND mediaType <= 1", {}, true, false },
        { "mediaType == 1 OR name == %@", { nsstr("clip.MP4") }, true, true },
        { "mediaType == 2 && name == 'a.jpg'", {}, false, false },
        { "NOT (mediaType == 1)", {}, false, true },
        { "name == %@", { nsstr("a.jpg") }, true, false },
        { "name == \"a.jpg\"", {}, true, false },
        { "name < %@", { nsstr("b") }, true, false },
        { "name MATCHES %@", { nsstr(".*\\.(jpg|JPG)") }, true, false },
        { "name MATCHES %@", { nsstr("clip") }, false, false }, // the whole text must match
        { "name matches %@", { nsstr("(?i).*\\.mp4") }, false, true },
        { "name MATCHES %@", { nsstr("(") }, false, false }, // a broken pattern matches nothing
        { "date > %@", { date150 }, false, true },
        { "date == %@", { NSDate::dateWithTimeIntervalSince1970(100) }, true, false },
        { "missing == nil", {}, true, true },
        { "name == nil", {}, false, false },
        { "mediaType == %@", { nsstr("1") }, false, false }, // a text is not the number
        { "TRUEPREDICATE", {}, true, true },
        { "FALSEPREDICATE", {}, false, false },
    };
    for (auto& c : cases) {
        auto predicate = NSPredicate::predicateWithFormatArguments(c.format, c.arguments);
        ASSERT_TRUE(predicate) << c.format;
        EXPECT_EQ(predicate->evaluateWithObject(image.get()), c.image) << c.format;
        EXPECT_EQ(predicate->evaluateWithObject(video.get()), c.video) << c.format;
    }
}

// Whole numbers beyond a double's precision still tell their neighbours apart.
TEST(Predicate, ComparesLargeWholeNumbersExactly)
{
    const long long big = (1LL << 53) + 1;
    auto entry = rt::make<NSDictionary>(
        std::vector<NSDictionary::Entry> { { nsstr("bytes"), NSNumber::numberWithLongLong(big) } });
    struct Case {
        const char* format;
        long long argument;
        bool matches;
    };
    const Case cases[] = {
        { "bytes == %@", big - 1, false },
        { "bytes == %@", big, true },
        { "bytes != %@", big - 1, true },
        { "bytes > %@", big - 1, true },
        { "bytes <= %@", big - 1, false },
        { "bytes < %@", big + 1, true },
    };
    for (auto& c : cases) {
        auto predicate = NSPredicate::predicateWithFormatArguments(
            c.format, { NSNumber::numberWithLongLong(c.argument) });
        ASSERT_TRUE(predicate) << c.format;
        EXPECT_EQ(predicate->evaluateWithObject(entry.get()), c.matches) << c.format << " " << c.argument;
    }
}

TEST(Predicate, SelfMatchesTextsAndTheTemplateBoxesItsArguments)
{
    auto pattern = NSPredicate::predicateWithFormat("SELF MATCHES %@", "[0-9]{3}-[0-9]{4}");
    ASSERT_TRUE(pattern);
    struct Case {
        rt::Id value;
        bool matches;
    };
    const Case cases[] = {
        { nsstr("555-1234"), true },
        { nsstr("555-12345"), false },
        { nsstr("x555-1234"), false },
        { nsstr("٥٥٥-١٢٣٤"), false }, // [0-9] is ASCII digits only
        { NSNumber::numberWithInt(5551234), false },
        { rt::Id(), false },
    };
    for (auto& c : cases)
        EXPECT_EQ(pattern->evaluateWithObject(c.value.get()), c.matches)
            << (c.value ? c.value->describe() : "nil");

    auto typed = NSPredicate::predicateWithFormat("mediaType == %ld", 2L);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->evaluateWithObject(entryOf(2, "x", 0).get()));
    EXPECT_EQ(typed->predicateFormat()->utf8(), "mediaType == 2");
}

TEST(Predicate, FormatsItCannotReadGiveNothing)
{
    struct Case {
        const char* format;
        std::vector<rt::Id> arguments;
    };
    const Case cases[] = {
        { "", {} },
        { "mediaType ==", {} },
        { "== 1", {} },
        { "mediaType == %ld", {} }, // an argument short
        { "mediaType == %ld", { NSNumber::numberWithInt(1), NSNumber::numberWithInt(2) } }, // one too many
        { "mediaType == %ld", { nsstr("1") } }, // a text for a number
        { "mediaType == 1 extra", {} },
        { "mediaType LIKE 1", {} },
        { "(mediaType == 1", {} },
        { "name == 'open", {} },
        { "mediaType == %s", { nsstr("x") } },
        { "mediaType == 99999999999999999999", {} },
    };
    for (auto& c : cases)
        EXPECT_FALSE(NSPredicate::predicateWithFormatArguments(c.format, c.arguments)) << c.format;

    // Nesting and chains too deep to evaluate recursively are refused, not overflowed; a modest
    // one reads.
    auto repeated = [](std::string_view part, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += part;
        return out;
    };
    const std::string deep[] = {
        repeated("NOT ", 100000) + "a == 1",
        repeated("(", 100000) + "a == 1" + repeated(")", 100000),
        repeated("a == 1 AND ", 100000) + "a == 1",
        repeated("a == 1 OR ", 100000) + "a == 1",
    };
    for (auto& format : deep)
        EXPECT_FALSE(NSPredicate::predicateWithFormatArguments(format, {})) << format.substr(0, 20);
    auto modest
        = NSPredicate::predicateWithFormatArguments(repeated("NOT NOT ", 50) + "(a == 1 AND b == 2)", {});
    ASSERT_TRUE(modest);
    EXPECT_TRUE(modest->evaluateWithObject(NSDictionary::dictionary(
        { { nsstr("a"), NSNumber::numberWithInt(1) }, { nsstr("b"), NSNumber::numberWithInt(2) } })
                                               .get()));
}

TEST(SortDescriptor, OrdersByEachKeyInTurnWithNothingFirst)
{
    std::vector<rt::Ref<NSDictionary>> entries {
        entryOf(2, "b", 300),
        entryOf(1, "c", 100),
        entryOf(2, nullptr, 200),
        entryOf(1, "a", 400),
    };
    auto names = [&](std::vector<rt::Ref<NSSortDescriptor>> sort) {
        auto sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(), [&](auto& a, auto& b) {
            return NSSortDescriptor::compare(sort, a.get(), b.get()) == NSOrderedAscending;
        });
        std::string out;
        for (auto& entry : sorted) {
            auto name = rt::dynamicCast<NSString>(entry->objectForKey("name"));
            out += name ? name->utf8() : "-";
        }
        return out;
    };
    auto by = NSSortDescriptor::sortDescriptorWithKey;
    struct Case {
        std::vector<rt::Ref<NSSortDescriptor>> sort;
        const char* order;
    };
    const Case cases[] = {
        { { by("date", false) }, "ab-c" }, { { by("date", true) }, "c-ba" }, { { by("name", true) }, "-abc" },
        { { by("name", false) }, "cba-" }, { { by("mediaType", true), by("name", true) }, "ac-b" },
        { { by("mediaType", false), by("date", true) }, "-bca" },
        { {}, "bc-a" }, // no descriptor keeps the order
    };
    for (auto& c : cases)
        EXPECT_EQ(names(c.sort), c.order);

    // Whole numbers beyond a double's precision keep their order.
    const long long big = (1LL << 53) + 1;
    auto smaller = NSNumber::numberWithLongLong(big - 1), larger = NSNumber::numberWithLongLong(big);
    EXPECT_EQ(compareSortValues(smaller.get(), larger.get()), NSOrderedAscending);
    EXPECT_EQ(compareSortValues(larger.get(), smaller.get()), NSOrderedDescending);
    EXPECT_EQ(compareSortValues(larger.get(), NSNumber::numberWithLongLong(big).get()), NSOrderedSame);
}
