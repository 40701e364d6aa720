#include "platform/base/Geometry.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

class KvcModel : public rt::Object {
    RT_CLASS(KvcModel, rt::Object)
public:
    rt::Ref<NSString> headline() const { return m_title; }
    void setTitle(rt::Ref<NSString> title) { m_title = std::move(title); }
    int computed() const { return 42; }
    bool isReady() const { return true; }
    rt::Ref<NSString> getGreeting() const { return nsstr("hello"); }
    void setSecret(int secret) { m_secret = secret; }

    long long m_count { 0 };
    bool m_flag { false };
    double m_ratio { 0 };
    char m_letter { 0 };
    unsigned short m_port { 0 };
    float m_scale { 0 };
    CGRect m_frame {};
    rt::Ref<NSString> m_name;
    rt::Ref<KvcModel> m_child;
    long long m_readOnly { 7 };
    rt::Ref<NSString> m_title;
    int m_secret { 0 };
};

// Answers undefined keys itself instead of raising, as a class may on the platform.
class KvcLenient final : public KvcModel {
    RT_CLASS(KvcLenient, KvcModel)
public:
    rt::Id undefinedValue(rt::Ref<NSString> key) { return nsstr("default:" + key->utf8()); }
    void setUndefinedValue(rt::Id, rt::Ref<NSString> key) { m_undefinedKey = key->utf8(); }
    void setNilValue(rt::Ref<NSString> key)
    {
        m_nilKey = key->utf8();
        m_count = -1;
    }

    std::string m_undefinedKey;
    std::string m_nilKey;
};

RT_IMPLEMENT(KvcModel)
{
    cls.field<&KvcModel::m_count>("count");
    cls.field<&KvcModel::m_flag>("flag");
    cls.field<&KvcModel::m_ratio>("ratio");
    cls.field<&KvcModel::m_letter>("letter");
    cls.field<&KvcModel::m_port>("port");
    cls.field<&KvcModel::m_scale>("scale");
    cls.field<&KvcModel::m_frame>("frame");
    cls.field<&KvcModel::m_name>("name", rt::Ownership::Strong);
    cls.field<&KvcModel::m_child>("child", rt::Ownership::Strong);
    cls.field<&KvcModel::m_readOnly>("readOnly", rt::Ownership::Assign, rt::Access::ReadOnly);
    cls.property<&KvcModel::headline, &KvcModel::setTitle>("title", rt::Ownership::Copy, "headline");
    cls.method<&KvcModel::computed>("computed");
    cls.method<&KvcModel::isReady>("isReady");
    cls.method<&KvcModel::getGreeting>("getGreeting");
    cls.method<&KvcModel::setSecret>("setSecret:");
}

RT_IMPLEMENT(KvcLenient)
{
    cls.method<&KvcLenient::undefinedValue>("valueForUndefinedKey:");
    cls.method<&KvcLenient::setUndefinedValue>("setValue:forUndefinedKey:");
    cls.method<&KvcLenient::setNilValue>("setNilValueForKey:");
}

template <class T> rt::Ref<NSNumber> boxedNumber(const char* encoding, T value)
{
    return rt::dynamicCast<NSNumber>(boxValue(encoding, &value));
}

TEST(Boxing, ScalarsKeepTheirTypeCode)
{
    struct Case {
        rt::Ref<NSNumber> number;
        const char* code;
        bool isBoolean;
        const char* text;
    } cases[] = {
        { boxedNumber<signed char>("c", -3), "c", false, "-3" },
        { boxedNumber<unsigned char>("C", 200), "C", false, "200" },
        // Any non-zero byte is true; reading it as a C++ bool would be undefined.
        { boxedNumber<unsigned char>("B", 2), "B", true, "1" },
        { boxedNumber<short>("s", -2), "s", false, "-2" },
        { boxedNumber<unsigned short>("S", 65535), "S", false, "65535" },
        { boxedNumber<int>("i", -7), "i", false, "-7" },
        { boxedNumber<unsigned>("I", 4000000000u), "I", false, "4000000000" },
        { boxedNumber<long long>("q", std::numeric_limits<long long>::min()), "q", false,
            "-9223372036854775808" },
        { boxedNumber<unsigned long long>("Q", ~0ULL), "Q", false, "18446744073709551615" },
        { boxedNumber<float>("f", 0.1f), "f", false, "0.1" },
        { boxedNumber<double>("d", 2.5), "d", false, "2.5" },
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.number) << c.code;
        EXPECT_STREQ(c.number->objCType(), c.code);
        EXPECT_EQ(c.number->isBoolean(), c.isBoolean) << c.code;
        EXPECT_EQ(c.number->stringValue(), c.text) << c.code;
    }
}

TEST(Boxing, ObjectsTextsAndStructures)
{
    auto name = nsstr("n");
    rt::Object* raw = name.get();
    EXPECT_EQ(boxValue("@\"NSString\"", &raw), name);

    const char* utf8 = "gr\xC3\xBC\xC3\x9F";
    auto text = rt::dynamicCast<NSString>(boxValue("r*", &utf8)); // qualifiers are skipped
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8(), utf8);
    const char* malformed = "\xC0\xAF";
    EXPECT_FALSE(boxValue("*", &malformed));
    const char* none = nullptr;
    EXPECT_FALSE(boxValue("*", &none));

    CGRect rect { { 1, 2 }, { 3, 4 } };
    auto value = rt::dynamicCast<NSValue>(boxValue("{CGRect={CGPoint=dd}{CGSize=dd}}", &rect));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->CGRectValue(), rect);

    void* pointer = &rect;
    EXPECT_EQ(rt::dynamicCast<NSValue>(boxValue("^v", &pointer))->pointerValue(), &rect);
    EXPECT_FALSE(boxValue("v", &rect));
    EXPECT_FALSE(boxValue("{Open=", &rect));
}

TEST(Unboxing, NumbersIntoEveryWidth)
{
    auto big = NSNumber::numberWithInt(300);
    signed char c = 0;
    EXPECT_TRUE(unboxValue(big.get(), "c", &c));
    EXPECT_EQ(c, 44);
    bool b = false;
    EXPECT_TRUE(unboxValue(big.get(), "B", &b));
    EXPECT_TRUE(b);
    long long q = 0;
    EXPECT_TRUE(unboxValue(NSNumber::numberWithDouble(2.9).get(), "q", &q));
    EXPECT_EQ(q, 2);
    unsigned long long uq = 0;
    EXPECT_TRUE(unboxValue(NSNumber::numberWithInt(-1).get(), "Q", &uq));
    EXPECT_EQ(uq, ~0ULL);
    float f = 0;
    EXPECT_TRUE(unboxValue(NSNumber::numberWithLongLong(3).get(), "f", &f));
    EXPECT_EQ(f, 3.0f);
    double d = 0;
    EXPECT_TRUE(unboxValue(NSNumber::numberWithBool(true).get(), "d", &d));
    EXPECT_EQ(d, 1.0);
}

TEST(Unboxing, RefusesWhatDoesNotFitAndLeavesTheTargetAlone)
{
    int i = 5;
    EXPECT_FALSE(unboxValue(nullptr, "i", &i));
    EXPECT_FALSE(unboxValue(nsstr("12").get(), "i", &i));
    EXPECT_EQ(i, 5);

    CGPoint point { 9, 9 };
    EXPECT_TRUE(unboxValue(NSValue::valueWithCGPoint({ 1, 2 }).get(), "{CGPoint=dd}", &point));
    EXPECT_EQ(point, (CGPoint { 1, 2 }));
    EXPECT_FALSE(unboxValue(NSValue::valueWithCGSize({ 7, 7 }).get(), "{CGPoint=dd}", &point));
    EXPECT_FALSE(unboxValue(NSNumber::numberWithInt(1).get(), "{CGPoint=dd}", &point));
    EXPECT_EQ(point, (CGPoint { 1, 2 }));

    // An untyped address fits any pointer; a structure does not.
    int target = 0;
    int* typed = nullptr;
    EXPECT_TRUE(unboxValue(NSValue::valueWithPointer(&target).get(), "^i", &typed));
    EXPECT_EQ(typed, &target);
    EXPECT_FALSE(unboxValue(NSValue::valueWithCGPoint({}).get(), "^v", &typed));
    EXPECT_TRUE(unboxValue(nullptr, "^i", &typed));
    EXPECT_EQ(typed, nullptr);

    auto text = nsstr("t");
    uint32_t before = text->retainCount();
    rt::Object* slot = nullptr;
    EXPECT_TRUE(unboxValue(text.get(), "@\"NSString\"", &slot));
    EXPECT_EQ(slot, text.get());
    EXPECT_EQ(text->retainCount(), before); // slots borrow
    EXPECT_FALSE(unboxValue(text.get(), "#", &slot));
}

class Kvc : public ::testing::Test {
protected:
    // The platform's undefined-key text for this model.
    std::string undefinedReason(const char* method, const char* key) const
    {
        return "[<" + std::string(rt::classNameOf(m_model.get())) + " " + rt::addressText(m_model.get())
            + "> " + method + "]: this class is not key value coding-compliant for the key " + key + ".";
    }
    template <class F> rt::Exception raised(F&& f)
    {
        try {
            f();
        } catch (const rt::Exception& e) {
            return e;
        }
        ADD_FAILURE() << "nothing was raised";
        return rt::Exception("", "");
    }
    rt::Ref<KvcModel> m_model { rt::make<KvcModel>() };
};

TEST_F(Kvc, ReadsThroughPropertiesAndAccessorNames)
{
    m_model->m_count = 5;
    m_model->m_flag = true;
    m_model->m_ratio = 0.5;
    m_model->m_letter = 'A';
    m_model->m_port = 8080;
    m_model->m_scale = 1.5f;
    m_model->m_frame = { { 0, 0 }, { 10, 20 } };
    m_model->m_name = nsstr("n");
    m_model->m_title = nsstr("t");
    struct Case {
        const char* key;
        const char* code; // nullptr for objects
        const char* description;
    } cases[] = {
        { "count", "q", "5" },
        { "flag", "B", "1" },
        { "ratio", "d", "0.5" },
        { "letter", "c", "65" },
        { "port", "S", "8080" },
        { "scale", "f", "1.5" },
        { "frame", nullptr, "NSRect: {{0, 0}, {10, 20}}" },
        { "name", nullptr, "n" },
        { "title", nullptr, "t" }, // the property's own getter, "headline"
        { "computed", "i", "42" }, // a method named like the key
        { "ready", "B", "1" }, // isReady
        { "greeting", nullptr, "hello" }, // getGreeting
        { "readOnly", "q", "7" },
    };
    for (auto& c : cases) {
        rt::Id value = valueForKey(m_model.get(), c.key);
        ASSERT_TRUE(value) << c.key;
        EXPECT_EQ(value->describe(), c.description) << c.key;
        if (c.code) {
            ASSERT_TRUE(rt::dynamicCast<NSNumber>(value)) << c.key;
            EXPECT_STREQ(rt::dynamicCast<NSNumber>(value)->objCType(), c.code) << c.key;
        }
    }
    EXPECT_FALSE(valueForKey(m_model.get(), "child"));
    EXPECT_FALSE(valueForKey(nullptr, "count"));
}

TEST_F(Kvc, WritesThroughSettersWithUnboxing)
{
    setValueForKey(m_model.get(), NSNumber::numberWithDouble(2.9), "count");
    setValueForKey(m_model.get(), NSNumber::numberWithInt(5), "flag");
    setValueForKey(m_model.get(), NSNumber::numberWithInt(66), "letter");
    setValueForKey(m_model.get(), NSValue::valueWithCGRect({ { 1, 2 }, { 3, 4 } }), "frame");
    setValueForKey(m_model.get(), nsstr("x"), "name");
    setValueForKey(m_model.get(), nsstr("y"), "title");
    setValueForKey(m_model.get(), NSNumber::numberWithInt(9), "secret"); // setter without a getter
    EXPECT_EQ(m_model->m_count, 2);
    EXPECT_TRUE(m_model->m_flag);
    EXPECT_EQ(m_model->m_letter, 'B');
    EXPECT_EQ(m_model->m_frame, (CGRect { { 1, 2 }, { 3, 4 } }));
    EXPECT_EQ(m_model->m_name->utf8(), "x");
    EXPECT_EQ(m_model->m_title->utf8(), "y");
    EXPECT_EQ(m_model->m_secret, 9);

    setValueForKey(m_model.get(), nullptr, "name");
    EXPECT_FALSE(m_model->m_name);
    setValueForKey(nullptr, nsstr("ignored"), "name");
}

TEST_F(Kvc, ValuesThatDoNotFitRaiseAndChangeNothing)
{
    m_model->m_frame = { { 1, 1 }, { 1, 1 } };
    auto wrongStructure = raised([&] {
        setValueForKey(m_model.get(), NSValue::valueWithCGPoint({ 5, 5 }), "frame");
    });
    EXPECT_EQ(wrongStructure.name(), rt::kInvalidArgumentException);
    EXPECT_EQ(m_model->m_frame, (CGRect { { 1, 1 }, { 1, 1 } }));

    auto text = raised([&] { setValueForKey(m_model.get(), nsstr("12"), "count"); });
    EXPECT_EQ(text.name(), rt::kInvalidArgumentException);
    EXPECT_EQ(m_model->m_count, 0);
}

TEST_F(Kvc, NilOnScalarsAndStructures)
{
    for (const char* key : { "count", "frame" }) {
        auto e = raised([&] { setValueForKey(m_model.get(), nullptr, key); });
        EXPECT_EQ(e.name(), rt::kInvalidArgumentException);
        EXPECT_EQ(e.reason(),
            "[<KvcModel " + rt::addressText(m_model.get())
                + "> setNilValueForKey]: could not set nil as the value for the key " + key + ".");
    }
}

TEST_F(Kvc, UnknownKeysRaiseWithThePlatformText)
{
    struct Case {
        std::function<void()> action;
        const char* method;
        const char* key;
    } cases[] = {
        { [&] { valueForKey(m_model.get(), "nope"); }, "valueForUndefinedKey:", "nope" },
        { [&] { valueForKey(m_model.get(), ""); }, "valueForUndefinedKey:", "" },
        { [&] { valueForKey(m_model.get(), "setSecret:"); }, "valueForUndefinedKey:", "setSecret:" },
        { [&] { setValueForKey(m_model.get(), nsstr("v"), "nope"); }, "setValue:forUndefinedKey:", "nope" },
        { [&] { setValueForKey(m_model.get(), NSNumber::numberWithInt(1), "readOnly"); },
            "setValue:forUndefinedKey:", "readOnly" },
        { [&] { setValueForKey(m_model.get(), nsstr("v"), "computed"); },
            "setValue:forUndefinedKey:", "computed" },
    };
    for (auto& c : cases) {
        auto e = raised(c.action);
        EXPECT_EQ(e.name(), rt::kUnknownKeyException) << c.key;
        EXPECT_EQ(e.reason(), undefinedReason(c.method, c.key));
    }
    EXPECT_EQ(m_model->m_readOnly, 7);
}

TEST(KvcOverrides, ClassesMayAnswerUndefinedKeysAndNil)
{
    auto lenient = rt::make<KvcLenient>();
    EXPECT_EQ(valueForKey(lenient.get(), "nope")->describe(), "default:nope");
    setValueForKey(lenient.get(), nsstr("v"), "other");
    EXPECT_EQ(lenient->m_undefinedKey, "other");
    setValueForKey(lenient.get(), nullptr, "count");
    EXPECT_EQ(lenient->m_nilKey, "count");
    EXPECT_EQ(lenient->m_count, -1);
    // Inherited accessors still answer.
    lenient->m_count = 3;
    EXPECT_EQ(valueForKey(lenient.get(), "count")->describe(), "3");
}

TEST(KvcCollections, DictionariesArraysAndSets)
{
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(nsstr("v"), "k");
    dictionary->setObject(nsstr("w"), "count");
    EXPECT_EQ(valueForKey(dictionary.get(), "k")->describe(), "v");
    EXPECT_EQ(valueForKey(dictionary.get(), "count")->describe(), "w"); // entries win over methods
    EXPECT_EQ(valueForKey(dictionary.get(), "@count")->describe(), "2");
    EXPECT_FALSE(valueForKey(dictionary.get(), "missing"));
    setValueForKey(dictionary.get(), nsstr("z"), "k");
    EXPECT_EQ(dictionary->objectForKey("k")->describe(), "z");
    setValueForKey(dictionary.get(), nullptr, "k");
    EXPECT_FALSE(dictionary->objectForKey("k"));

    auto frozen = NSDictionary::dictionary({ { nsstr("k"), nsstr("v") } });
    EXPECT_THROW(setValueForKey(frozen.get(), nsstr("x"), "k"), rt::Exception);

    auto a = rt::make<KvcModel>();
    auto b = rt::make<KvcModel>();
    a->m_name = nsstr("a");
    auto array = NSArray::array({ a, b });
    auto names = rt::dynamicCast<NSArray>(valueForKey(array.get(), "name"));
    ASSERT_TRUE(names);
    ASSERT_EQ(names->count(), 2u);
    EXPECT_EQ(names->items()[0]->describe(), "a");
    EXPECT_TRUE(isNull(names->items()[1].get())); // nothing shows as null, keeping positions
    EXPECT_EQ(valueForKey(array.get(), "@count")->describe(), "2");
    setValueForKey(array.get(), NSNumber::numberWithInt(4), "count");
    EXPECT_EQ(a->m_count, 4);
    EXPECT_EQ(b->m_count, 4);

    auto set = NSSet::set({ a, b });
    auto setNames = rt::dynamicCast<NSSet>(valueForKey(set.get(), "name"));
    ASSERT_TRUE(setNames);
    EXPECT_EQ(setNames->count(), 1u); // nothing is left out
}

TEST_F(Kvc, KeyPaths)
{
    auto child = rt::make<KvcModel>();
    auto grandchild = rt::make<KvcModel>();
    m_model->m_child = child;
    child->m_child = grandchild;
    grandchild->m_name = nsstr("deep");
    EXPECT_EQ(valueForKeyPath(m_model.get(), "child.child.name")->describe(), "deep");
    EXPECT_FALSE(valueForKeyPath(m_model.get(), "child.child.child.name"));

    setValueForKeyPath(m_model.get(), NSValue::valueWithCGRect({ { 0, 0 }, { 1, 1 } }), "child.child.frame");
    EXPECT_EQ(grandchild->m_frame.size, (CGSize { 1, 1 }));

    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(m_model, "model");
    EXPECT_EQ(valueForKeyPath(dictionary.get(), "model.child.child.name")->describe(), "deep");
    EXPECT_THROW(valueForKeyPath(m_model.get(), "child..name"), rt::Exception);
}

TEST_F(Kvc, SendsByName)
{
    rt::send(m_model, rt::sel("setValue:forKey:"), NSNumber::numberWithInt(12), nsstr("count"));
    EXPECT_EQ(m_model->m_count, 12);
    auto value = rt::send<rt::Id>(m_model, rt::sel("valueForKey:"), nsstr("count"));
    EXPECT_EQ(value->describe(), "12");
    m_model->m_child = rt::make<KvcModel>();
    rt::send(m_model, rt::sel("setValue:forKeyPath:"), nsstr("c"), nsstr("child.name"));
    EXPECT_EQ(rt::send<rt::Id>(m_model, rt::sel("valueForKeyPath:"), nsstr("child.name"))->describe(), "c");

    auto e = raised([&] { rt::send<rt::Id>(m_model, rt::sel("valueForKey:"), nsstr("nope")); });
    EXPECT_EQ(e.name(), rt::kUnknownKeyException);

    auto description = rt::send<rt::Ref<NSString>>(NSArray::array({ nsstr("a") }), rt::sel("description"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->utf8(), "(\n    a\n)");
    auto debug
        = rt::send<rt::Ref<NSString>>(NSValue::valueWithCGPoint({ 1, 2 }), rt::sel("debugDescription"));
    EXPECT_EQ(debug->utf8(), "NSPoint: {1, 2}");
}

} // namespace
