#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Geometry, TextForms)
{
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        { NSStringFromCGPoint({ 1, 2 }), "{1, 2}" },
        { NSStringFromCGPoint({ 1.5, -0.25 }), "{1.5, -0.25}" },
        { NSStringFromCGSize({ 10, 20 }), "{10, 20}" },
        { NSStringFromCGRect({ { 0, 0 }, { 10, 20 } }), "{{0, 0}, {10, 20}}" },
        { NSStringFromRange({ 3, 4 }), "{3, 4}" },
        { NSStringFromRange({ 18446744073709551615ULL, 0 }), "{18446744073709551615, 0}" },
        { NSStringFromUIEdgeInsets({ 1, 2, 3, 4 }), "{1, 2, 3, 4}" },
        { NSStringFromCGAffineTransform(CGAffineTransformIdentity), "[1, 0, 0, 1, 0, 0]" },
        { NSStringFromUIOffset({ 0.5, 8 }), "{0.5, 8}" },
        // Shortest digits that read back, switching to exponents where "%g" does.
        { geometryNumberText(0.1 + 0.2), "0.30000000000000004" },
        { geometryNumberText(123456789), "123456789" },
        { geometryNumberText(1e20), "1e+20" },
        { geometryNumberText(1e-5), "1e-05" },
        { geometryNumberText(0.0001), "0.0001" },
        { geometryNumberText(-0.0), "-0" },
        { geometryNumberText(std::numeric_limits<double>::infinity()), "inf" },
        { geometryNumberText(std::nan("")), "nan" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(Geometry, ReadersInvertTheTextForms)
{
    CGRect rect { { -1.5, 0.1 }, { 1e20, 3 } };
    EXPECT_EQ(CGRectFromString(NSStringFromCGRect(rect)), rect);
    EXPECT_EQ(CGPointFromString("{1,2}"), (CGPoint { 1, 2 }));
    EXPECT_EQ(CGSizeFromString(" { +3 , 4e1 } "), (CGSize { 3, 40 }));
    EXPECT_EQ(
        UIEdgeInsetsFromString(NSStringFromUIEdgeInsets({ 1, 2, 3, 4 })), (UIEdgeInsets { 1, 2, 3, 4 }));
    EXPECT_EQ(UIOffsetFromString("{7, -8}"), (UIOffset { 7, -8 }));

    // Too few numbers read as zero rather than a half-filled value.
    EXPECT_EQ(CGRectFromString("{{1, 2}, {3}}"), CGRectZero);
    EXPECT_EQ(CGPointFromString("junk"), CGPointZero);

    EXPECT_EQ(NSRangeFromString("{3, 4}"), NSMakeRange(3, 4));
    EXPECT_EQ(NSRangeFromString("5"), NSMakeRange(5, 0));
    EXPECT_EQ(NSRangeFromString(""), NSMakeRange(0, 0));
    // An overlong run of digits saturates instead of wrapping to a small number.
    EXPECT_EQ(NSRangeFromString("{99999999999999999999999, 1}"), NSMakeRange(~0ULL, 1));
}

template <class T> void expectEncodingFitsLayout(const char* expected)
{
    EXPECT_EQ(rt::Encode<T>::text(), expected);
    auto layout = rt::encoding::layoutOf(expected);
    ASSERT_TRUE(layout) << expected;
    // Boxing copies the encoding's size: a mismatch with the C++ struct would cut or overrun it.
    EXPECT_EQ(layout->size, sizeof(T)) << expected;
    EXPECT_EQ(layout->align, alignof(T)) << expected;
}

TEST(Geometry, EncodingsMatchTheStructLayouts)
{
    expectEncodingFitsLayout<CGPoint>("{CGPoint=dd}");
    expectEncodingFitsLayout<CGSize>("{CGSize=dd}");
    expectEncodingFitsLayout<CGRect>("{CGRect={CGPoint=dd}{CGSize=dd}}");
    expectEncodingFitsLayout<NSRange>("{_NSRange=QQ}");
    expectEncodingFitsLayout<UIEdgeInsets>("{UIEdgeInsets=dddd}");
    expectEncodingFitsLayout<CGAffineTransform>("{CGAffineTransform=dddddd}");
    expectEncodingFitsLayout<UIOffset>("{UIOffset=dd}");
}

TEST(Value, BoxesRoundTripThroughSelectors)
{
    rt::Class* cls = NSValue::staticClass();
    CGRect rect { { 1, 2 }, { 3, 4 } };
    auto boxed = rt::send<rt::Ref<NSValue>>(cls, rt::sel("valueWithCGRect:"), rect);
    ASSERT_TRUE(boxed);
    EXPECT_STREQ(rt::send<const char*>(boxed, rt::sel("objCType")), "{CGRect={CGPoint=dd}{CGSize=dd}}");
    EXPECT_EQ(rt::send<CGRect>(boxed, rt::sel("CGRectValue")), rect);

    CGAffineTransform t { 1, 2, 3, 4, 5, 6 };
    auto transform = rt::send<rt::Ref<NSValue>>(cls, rt::sel("valueWithCGAffineTransform:"), t);
    EXPECT_EQ(rt::send<CGAffineTransform>(transform, rt::sel("CGAffineTransformValue")), t);

    auto range = rt::send<rt::Ref<NSValue>>(cls, rt::sel("valueWithRange:"), NSMakeRange(3, 4));
    EXPECT_EQ(rt::send<NSRange>(range, rt::sel("rangeValue")), NSMakeRange(3, 4));

    int target = 0;
    auto pointer = rt::send<rt::Ref<NSValue>>(cls, rt::sel("valueWithPointer:"), static_cast<void*>(&target));
    EXPECT_STREQ(pointer->objCType(), "^v");
    EXPECT_EQ(rt::send<void*>(pointer, rt::sel("pointerValue")), &target);

    CGRect out {};
    rt::send(boxed, rt::sel("getValue:"), static_cast<void*>(&out));
    EXPECT_EQ(out, rect);
}

TEST(Value, ReadingAnotherTypeGivesZeroNotForeignBytes)
{
    auto point = NSValue::valueWithCGPoint({ 5, 6 });
    EXPECT_EQ(point->CGRectValue(), CGRectZero); // a point is half a rectangle's size
    EXPECT_EQ(point->CGSizeValue(), CGSizeZero);
    EXPECT_EQ(point->pointerValue(), nullptr);

    CGRect big {};
    EXPECT_FALSE(point->getValue(std::as_writable_bytes(std::span(&big, 1))));
    EXPECT_EQ(big, CGRectZero);
    EXPECT_THROW(rt::send(point, rt::sel("getValue:size:"), static_cast<void*>(&big), 32ULL), rt::Exception);

    EXPECT_FALSE(NSValue::valueWithBytes(&big, "{Broken=d"));
    EXPECT_FALSE(NSValue::valueWithBytes(&big, "v"));
}

TEST(Value, EqualityNeedsEncodingAndBytes)
{
    auto a = NSValue::valueWithCGPoint({ 1, 2 });
    auto b = NSValue::valueWithCGPoint({ 1, 2 });
    auto size = NSValue::valueWithCGSize({ 1, 2 }); // same bytes, another type
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(size.get()));
    EXPECT_FALSE(a->isEqual(NSValue::valueWithCGPoint({ 1, 3 }).get()));
    EXPECT_FALSE(a->isEqual(nsstr("{1, 2}").get()));
    EXPECT_TRUE(rt::send<bool>(a, rt::sel("isEqualToValue:"), b));
}

TEST(Value, Descriptions)
{
    struct Case {
        rt::Ref<NSValue> value;
        const char* expected;
    } cases[] = {
        { NSValue::valueWithCGRect({ { 0, 0 }, { 10, 20 } }), "NSRect: {{0, 0}, {10, 20}}" },
        { NSValue::valueWithCGPoint({ 1, 2 }), "NSPoint: {1, 2}" },
        { NSValue::valueWithCGSize({ 3, 4 }), "NSSize: {3, 4}" },
        { NSValue::valueWithRange({ 3, 4 }), "NSRange: {3, 4}" },
        { NSValue::valueWithUIEdgeInsets({ 1, 2, 3, 4 }), "UIEdgeInsets: {1, 2, 3, 4}" },
        { NSValue::valueWithCGAffineTransform({ 1, 0, 0, 1, 5, 6 }),
            "CGAffineTransform: {{1, 0, 0, 1}, {5, 6}}" },
        { NSValue::valueWithUIOffset({ 1.5, 2 }), "UIOffset: {1.5, 2}" },
        { NSValue::valueWithPointer(reinterpret_cast<void*>(0x1234)), "<34120000 00000000>" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.value->describe(), c.expected);
}

rt::Id text(const char* utf8)
{
    return nsstr(utf8);
}

TEST(Set, MembersAreDistinctByValueAndKeepTheirOrder)
{
    auto set = NSMutableSet::set();
    set->addObject(NSNumber::numberWithInt(1));
    set->addObject(text("b"));
    set->addObject(NSNumber::numberWithDouble(1.0)); // equal to the first
    set->addObject(text("a"));
    set->addObject(text("b"));
    ASSERT_EQ(set->count(), 3u);
    EXPECT_STREQ(static_cast<NSNumber*>(set->items()[0].get())->objCType(), "i"); // the first stays
    EXPECT_EQ(set->items()[1]->describe(), "b");
    EXPECT_EQ(set->items()[2]->describe(), "a");
    EXPECT_TRUE(set->containsObject(NSNumber::numberWithLongLong(1).get()));
    EXPECT_EQ(set->member(text("a").get()), set->items()[2]);
    EXPECT_THROW(set->addObject(nullptr), rt::Exception);
    EXPECT_THROW(NSSet::set({ text("a"), nullptr }), rt::Exception);
}

TEST(Set, MutableTextMembersCannotChangeUnderTheIndex)
{
    auto key = NSMutableString::string("k");
    auto set = NSMutableSet::set();
    set->addObject(key);
    key->appendUTF8("ey");
    EXPECT_TRUE(set->containsObject(text("k").get()));
    EXPECT_FALSE(set->containsObject(text("key").get()));

    auto ordered = NSMutableOrderedSet::orderedSet();
    ordered->addObject(key);
    key->appendUTF8("s");
    EXPECT_EQ(ordered->indexOfObject(text("key").get()), 0u);
}

TEST(Set, AlgebraIncludingItself)
{
    auto make = [](std::initializer_list<const char*> names) {
        auto set = NSMutableSet::set();
        for (auto* name : names)
            set->addObject(text(name));
        return set;
    };
    auto set = make({ "a", "b", "c" });
    set->minusSet(make({ "b" }).get());
    EXPECT_TRUE(set->isEqual(NSSet::set({ text("c"), text("a") }).get())); // order does not matter
    set->unionSet(make({ "c", "d" }).get());
    EXPECT_EQ(set->count(), 3u);
    set->intersectSet(make({ "d", "a", "x" }).get());
    EXPECT_TRUE(set->isEqual(make({ "a", "d" }).get()));
    EXPECT_TRUE(set->isSubsetOfSet(make({ "a", "d", "e" }).get()));
    EXPECT_FALSE(set->intersectsSet(make({ "e" }).get()));

    set->unionSet(set.get());
    set->intersectSet(set.get());
    EXPECT_EQ(set->count(), 2u);
    set->minusSet(set.get());
    EXPECT_EQ(set->count(), 0u);
}

class OrderedSetIndex : public ::testing::Test {
protected:
    // Every member must be found at the position it is stored at.
    void expectIndexConsistent()
    {
        for (size_t i = 0; i < m_set->count(); ++i)
            EXPECT_EQ(m_set->indexOfObject(m_set->items()[i].get()), i);
    }
    std::string order() const
    {
        std::string out;
        for (auto& item : *m_set)
            out += item->describe();
        return out;
    }
    rt::Ref<NSMutableOrderedSet> m_set { NSMutableOrderedSet::orderedSet() };
};

TEST_F(OrderedSetIndex, StaysTrueThroughInsertAndRemove)
{
    for (auto* name : { "a", "b", "c", "d" })
        m_set->addObject(text(name));
    m_set->removeObject(text("b").get());
    expectIndexConsistent();
    m_set->insertObject(text("x"), 0);
    expectIndexConsistent();
    m_set->insertObject(text("c"), 0); // already there: keeps its place
    m_set->removeObjectAtIndex(1);
    expectIndexConsistent();
    m_set->addObject(text("a"));
    EXPECT_EQ(order(), "xcda");
    EXPECT_EQ(m_set->indexOfObject(text("a").get()), 3u);
    EXPECT_EQ(m_set->indexOfObject(text("zz").get()), NSNotFound);
    EXPECT_EQ(m_set->indexOfObject(nullptr), NSNotFound);
}

TEST_F(OrderedSetIndex, BadIndicesRaise)
{
    m_set->addObject(text("a"));
    EXPECT_THROW(m_set->objectAtIndex(1), rt::Exception);
    EXPECT_THROW(m_set->insertObject(text("b"), 2), rt::Exception);
    EXPECT_THROW(m_set->removeObjectAtIndex(1), rt::Exception);
    EXPECT_THROW(m_set->addObject(nullptr), rt::Exception);
    try {
        m_set->objectAtIndex(5);
        ADD_FAILURE() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.name(), "NSRangeException");
    }
    expectIndexConsistent();
    EXPECT_EQ(order(), "a");
}

TEST(OrderedSet, EqualityFollowsOrder)
{
    auto ab = NSOrderedSet::orderedSet({ text("a"), text("b") });
    auto ba = NSOrderedSet::orderedSet({ text("b"), text("a") });
    EXPECT_FALSE(ab->isEqual(ba.get()));
    EXPECT_TRUE(ab->isEqual(NSMutableOrderedSet::orderedSet({ text("a"), text("b"), text("a") }).get()));
    EXPECT_TRUE(ab->set()->isEqual(ba->set().get()));
    EXPECT_TRUE(ab->array()->isEqual(NSArray::array({ text("a"), text("b") }).get()));
}

TEST(SetDescription, PlatformLook)
{
    EXPECT_EQ(NSSet::set({ text("a"), text("b c") })->describe(), "{(\n    a,\n    \"b c\"\n)}");
    EXPECT_EQ(NSSet::set({})->describe(), "{(\n)}");
    EXPECT_EQ(NSOrderedSet::orderedSet({ NSNumber::numberWithInt(1) })->describe(), "{(\n    1\n)}");
    // Nested containers indent like arrays nested in arrays.
    EXPECT_EQ(
        NSSet::set({ NSArray::array({ text("x") }) })->describe(), "{(\n        (\n        x\n    )\n)}");
}

TEST(Set, SendsByName)
{
    auto mutableSet = rt::send<rt::Id>(NSMutableSet::staticClass(), rt::sel("set"));
    ASSERT_TRUE(dynamic_cast<NSMutableSet*>(mutableSet.get()));
    rt::send(mutableSet, rt::sel("addObject:"), text("a"));
    EXPECT_EQ(rt::send<unsigned long long>(mutableSet, rt::sel("count")), 1u);
    EXPECT_TRUE(rt::send<bool>(mutableSet, rt::sel("containsObject:"), text("a")));

    auto fromArray = rt::send<rt::Id>(
        NSSet::staticClass(), rt::sel("setWithArray:"), NSArray::array({ text("a"), text("a") }));
    ASSERT_TRUE(dynamic_cast<NSSet*>(fromArray.get()));
    EXPECT_FALSE(static_cast<NSSet*>(fromArray.get())->isMutable());
    EXPECT_EQ(rt::send<unsigned long long>(fromArray, rt::sel("count")), 1u);

    auto ordered = rt::send<rt::Id>(NSMutableOrderedSet::staticClass(), rt::sel("orderedSet"));
    rt::send(ordered, rt::sel("addObject:"), text("p"));
    rt::send(ordered, rt::sel("insertObject:atIndex:"), text("q"), 0ULL);
    EXPECT_EQ(rt::send<rt::Id>(ordered, rt::sel("objectAtIndex:"), 1ULL)->describe(), "p");
    EXPECT_EQ(rt::send<unsigned long long>(ordered, rt::sel("indexOfObject:"), text("none")), NSNotFound);
    EXPECT_EQ(rt::send<rt::Ref<NSArray>>(ordered, rt::sel("array"))->count(), 2u);
    EXPECT_THROW(rt::send<rt::Id>(ordered, rt::sel("objectAtIndex:"), 9ULL), rt::Exception);
}

} // namespace
