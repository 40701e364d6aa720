#include "foundation/core/JZKivModelCoding.h"

#include "foundation/core/JZKivModel.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace codingsamples {

// A model class as a generated module writes one: its copy, archiving, hash, equality and
// description methods are the model members.
class Sample : public rt::Object {
    RT_CLASS_NAMED(Sample, "CodingSample", rt::Object)
public:
    bool m_flag { false };
    int m_count { 0 };
    long long m_big { 0 };
    float m_ratio { 0 };
    double m_amount { 0 };
    rt::Ref<NSString> m_text;
    rt::Ref<NSArray> m_list;
    rt::Ref<Sample> m_child;
    rt::Ref<NSValue> m_value;
    rt::SEL m_action { nullptr };
    rt::Class* m_kind { nullptr };
    CGRect m_frame {};
    NSRange m_range {};
    void* m_pointer { nullptr };
    rt::Id m_owner; // declared as a CodingNode; its accessors store any object
};

class SubSample final : public Sample {
    RT_CLASS_NAMED(SubSample, "CodingSubSample", Sample)
};

// Its only property is a C array, which no accessor reaches.
class ArrayOnly final : public rt::Object {
    RT_CLASS_NAMED(ArrayOnly, "CodingArrayOnly", rt::Object)
public:
    int m_cells[4] {};
};

class Empty final : public rt::Object {
    RT_CLASS_NAMED(Empty, "CodingEmpty", rt::Object)
};

class Node final : public rt::Object {
    RT_CLASS_NAMED(Node, "CodingNode", rt::Object)
public:
    rt::Ref<NSString> m_name;
    rt::Id m_items;
    rt::Ref<Node> m_next;
    rt::SEL m_action { nullptr };
    double m_weight { 0 };
};

template <class T> void bindModelMembers(rt::ClassBuilder<T>& cls)
{
    cls.template method<&zyl::jzZYL_modelEncodeWithCoder>("encodeWithCoder:")
        .template method<&zyl::jzZYL_modelInitWithCoder>("initWithCoder:")
        .template method<&zyl::jzZYL_modelCopy>("copy")
        .template method<&zyl::jzZYL_modelHash>("hash")
        .template method<&zyl::jzZYL_modelIsEqual>("isEqual:")
        .template method<&zyl::jzZYL_modelDescription>("description");
}

rt::Id ownerOf(Sample* model)
{
    return model->m_owner;
}
void setOwnerOf(Sample* model, rt::Id owner)
{
    model->m_owner = std::move(owner);
}

RT_IMPLEMENT(Sample)
{
    using M = Sample;
    cls.field<&M::m_flag>("flag")
        .field<&M::m_count>("count")
        .field<&M::m_big>("big")
        .field<&M::m_ratio>("ratio")
        .field<&M::m_amount>("amount")
        .field<&M::m_text>("text", rt::Ownership::Copy)
        .field<&M::m_list>("list", rt::Ownership::Strong)
        .field<&M::m_child>("child", rt::Ownership::Strong)
        .field<&M::m_value>("value", rt::Ownership::Strong)
        .field<&M::m_action>("action")
        .field<&M::m_kind>("kind")
        .field<&M::m_frame>("frame")
        .field<&M::m_range>("range")
        .field<&M::m_pointer>("pointer");
    cls.method<&ownerOf>("owner").method<&setOwnerOf>("setOwner:");
    cls.cls()->addProperty(rt::Property("owner", "@\"CodingNode\"", rt::Ownership::Strong,
        rt::Access::ReadWrite, rt::sel("owner"), rt::sel("setOwner:"), "_owner"));
    bindModelMembers(cls);
}

RT_IMPLEMENT(SubSample) { }

RT_IMPLEMENT(ArrayOnly)
{
    cls.cls()->addProperty(rt::Property("cells", "[4i]", rt::Ownership::Assign, rt::Access::ReadWrite,
        rt::sel("cells"), rt::sel("setCells:"), "_cells"));
    bindModelMembers(cls);
}

RT_IMPLEMENT(Empty)
{
    bindModelMembers(cls);
}

RT_IMPLEMENT(Node)
{
    using M = Node;
    cls.field<&M::m_name>("name", rt::Ownership::Copy)
        .field<&M::m_items>("items", rt::Ownership::Strong)
        .field<&M::m_next>("next", rt::Ownership::Strong)
        .field<&M::m_action>("action")
        .field<&M::m_weight>("weight");
    bindModelMembers(cls);
}

} // namespace codingsamples

namespace {

using namespace codingsamples;

rt::Ref<Sample> filled()
{
    auto model = rt::make<Sample>();
    model->m_flag = true;
    model->m_count = -7;
    model->m_big = 1LL << 50;
    model->m_ratio = 0.25f;
    model->m_amount = 1e-3;
    model->m_text = nsstr("text");
    model->m_list = NSArray::array({ nsstr("a"), NSNumber::numberWithInt(2) });
    model->m_child = rt::make<Sample>();
    model->m_child->m_text = nsstr("child");
    model->m_value = NSValue::valueWithCGPoint(CGPoint { 1, 2 });
    model->m_action = rt::sel("tap:");
    model->m_kind = NSArray::staticClass();
    model->m_frame = CGRect { { 1, 2 }, { 3, 4.5 } };
    model->m_range = NSRange { 5, 6 };
    model->m_pointer = &model;
    return model;
}

std::string address(const void* pointer)
{
    char text[32];
    std::snprintf(
        text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

bool equal(const rt::Id& a, const rt::Id& b)
{
    return rt::send<bool>(a, rt::sel("jzZYL_modelIsEqual:"), b);
}

uint64_t hashOf(const rt::Id& a)
{
    return rt::send<uint64_t>(a, rt::sel("jzZYL_modelHash"));
}

std::string description(const rt::Object* value)
{
    return zyl::JZModelDescription(value)->utf8();
}

TEST(JZKivModelCoding, ACopySharesTheObjectsOfItsSource)
{
    auto source = filled();
    auto copy = rt::dynamicCast<Sample>(rt::send<rt::Id>(source, rt::sel("jzZYL_modelCopy")));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->isa(), source->isa());
    EXPECT_EQ(copy->m_text.get(), source->m_text.get());
    EXPECT_EQ(copy->m_list.get(), source->m_list.get());
    EXPECT_EQ(copy->m_child.get(), source->m_child.get());
    EXPECT_EQ(copy->m_value.get(), source->m_value.get());
    EXPECT_TRUE(copy->m_flag);
    EXPECT_EQ(copy->m_count, -7);
    EXPECT_EQ(copy->m_big, 1LL << 50);
    EXPECT_EQ(copy->m_ratio, 0.25f);
    EXPECT_EQ(copy->m_amount, 1e-3);
    EXPECT_EQ(copy->m_action, rt::sel("tap:"));
    EXPECT_EQ(copy->m_kind, NSArray::staticClass());
    EXPECT_EQ(copy->m_frame, source->m_frame);
    EXPECT_EQ(copy->m_range, source->m_range);
    EXPECT_EQ(copy->m_pointer, source->m_pointer);
    EXPECT_TRUE(equal(copy, source));

    // Value classes answer their own copy; the null object copies to itself.
    auto text = NSMutableString::string("grow");
    auto textCopy = zyl::jzZYL_modelCopy(text.get());
    EXPECT_NE(textCopy.get(), text.get());
    EXPECT_EQ(textCopy->isa(), NSString::staticClass());
    EXPECT_EQ(zyl::jzZYL_modelCopy(NSNull::null()).get(), NSNull::null());
    EXPECT_FALSE(zyl::jzZYL_modelCopy(nullptr));
}

TEST(JZKivModelCoding, EqualityNeedsTheSameClassHashAndValues)
{
    auto a = filled();
    auto b = filled();
    b->m_child = a->m_child;
    a->m_pointer = b->m_pointer = nullptr; // pointers take no part
    EXPECT_TRUE(equal(a, b));
    EXPECT_EQ(hashOf(a), hashOf(b));

    struct Case {
        const char* name;
        std::function<void(Sample&)> change;
    } cases[] = {
        { "a number", [](Sample& m) { m.m_count = 8; } },
        { "a text", [](Sample& m) { m.m_text = nsstr("other"); } },
        { "a missing object", [](Sample& m) { m.m_list = nullptr; } },
        { "a structure", [](Sample& m) { m.m_frame.size.width = 9; } },
        { "a class", [](Sample& m) { m.m_kind = NSString::staticClass(); } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = filled();
        changed->m_child = a->m_child;
        c.change(*changed);
        EXPECT_FALSE(equal(a, changed));
        EXPECT_FALSE(equal(changed, a));
    }

    // A subclass instance is never equal to its superclass's, whatever its values.
    auto sub = rt::make<SubSample>();
    auto base = rt::make<Sample>();
    EXPECT_FALSE(equal(base, sub));
    EXPECT_FALSE(equal(sub, base));
    EXPECT_FALSE(equal(base, nullptr));

    // Without a property the values can be read from, the address is the hash and only the object
    // itself is equal.
    auto cells = rt::make<ArrayOnly>();
    auto otherCells = rt::make<ArrayOnly>();
    EXPECT_EQ(hashOf(cells), reinterpret_cast<uintptr_t>(cells.get()));
    EXPECT_TRUE(equal(cells, cells));
    EXPECT_FALSE(equal(cells, otherCells));
    EXPECT_FALSE(equal(rt::make<Empty>(), rt::make<Empty>()));
}

TEST(JZKivModelCoding, ModelsHoldingThemselvesHashAndCompare)
{
    auto a = rt::make<Node>();
    auto b = rt::make<Node>();
    a->m_name = b->m_name = nsstr("loop");
    a->m_next = a;
    b->m_next = b;
    EXPECT_EQ(hashOf(a), hashOf(b));
    EXPECT_TRUE(equal(a, b));
    b->m_name = nsstr("other");
    EXPECT_FALSE(equal(a, b));
    a->m_next = nullptr;
    b->m_next = nullptr;
}

rt::Ref<NSData> archiveOf(const rt::Id& model)
{
    auto archiver = rt::make<NSKeyedArchiver>();
    zyl::jzZYL_modelEncodeWithCoder(model.get(), archiver.get());
    return archiver->encodedData();
}

TEST(JZKivModelCoding, ArchivingKeepsWhatTheArchiveCanHold)
{
    auto source = filled();
    source->m_ratio = std::numeric_limits<float>::quiet_NaN();
    auto owner = rt::make<Node>();
    owner->m_name = nsstr("owner");
    source->m_owner = owner;
    auto data = archiveOf(source);
    ASSERT_TRUE(data);

    // What is in the archive: numbers, the selector's name, archivable objects, the rectangle.
    auto reader = NSKeyedUnarchiver::unarchiverForReadingWithData(data.get());
    ASSERT_TRUE(reader);
    for (const char* key : { "flag", "count", "big", "amount", "text", "list", "child", "action", "frame" })
        EXPECT_TRUE(reader->containsValueForKey(key)) << key;
    for (const char* key : { "ratio", "value", "kind", "range", "pointer" })
        EXPECT_FALSE(reader->containsValueForKey(key)) << key;
    EXPECT_EQ(reader->decodeObject("action")->describe(), "tap:");

    auto back = rt::make<Sample>();
    back->m_ratio = 5;
    back->m_range = NSRange { 1, 1 };
    EXPECT_EQ(zyl::jzZYL_modelInitWithCoder(back.get(), reader.get()).get(), back.get());
    EXPECT_TRUE(back->m_flag);
    EXPECT_EQ(back->m_count, -7);
    EXPECT_EQ(back->m_big, 1LL << 50);
    EXPECT_EQ(back->m_ratio, 5); // missing from the archive: left as it was
    EXPECT_EQ(back->m_amount, 1e-3);
    EXPECT_EQ(back->m_text->utf8(), "text");
    EXPECT_TRUE(back->m_list->isEqual(source->m_list.get()));
    ASSERT_TRUE(back->m_child);
    EXPECT_EQ(back->m_child->m_text->utf8(), "child");
    EXPECT_FALSE(back->m_value);
    EXPECT_EQ(back->m_action, rt::sel("tap:"));
    EXPECT_EQ(back->m_frame, source->m_frame);
    EXPECT_EQ(back->m_range, (NSRange { 1, 1 }));
    auto backOwner = rt::dynamicCast<Node>(back->m_owner);
    ASSERT_TRUE(backOwner);
    EXPECT_EQ(backOwner->m_name->utf8(), "owner");

    // Through the class's own coding methods, as the archiver calls them: a NaN float comes back 0.
    auto whole = rt::dynamicCast<Sample>(NSKeyedUnarchiver::unarchiveObjectWithData(
        NSKeyedArchiver::archivedDataWithRootObject(source.get()).get()));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->m_ratio, 0);
    EXPECT_EQ(whole->m_frame, source->m_frame);
    EXPECT_EQ(whole->m_range, (NSRange {}));
    EXPECT_EQ(whole->m_child->m_text->utf8(), "child");
}

TEST(JZKivModelCoding, AnArchiveOfTheWrongKindsLeavesPropertiesSafe)
{
    auto archiver = rt::make<NSKeyedArchiver>();
    archiver->encodeObject(NSNumber::numberWithInt(1).get(), "text"); // a number where a text belongs
    archiver->encodeObject(nsstr("many").get(), "count"); // a text where a number belongs
    archiver->encodeObject(rt::make<Node>().get(), "child"); // another model class
    archiver->encodeObject(NSValue::valueWithRange(NSRange { 1, 2 }).get(), "frame"); // another structure
    archiver->encodeObject(NSNumber::numberWithInt(3).get(), "action"); // no text for the selector
    archiver->encodeObject(NSArray::array({ nsstr("fits") }).get(), "list");
    archiver->encodeObject(NSArray::array({}).get(), "owner"); // a list where a node belongs
    auto reader = NSKeyedUnarchiver::unarchiverForReadingWithData(archiver->encodedData().get());
    ASSERT_TRUE(reader);

    auto model = filled();
    model->m_owner = rt::make<Node>();
    zyl::jzZYL_modelInitWithCoder(model.get(), reader.get());
    EXPECT_FALSE(model->m_owner);
    EXPECT_FALSE(model->m_text);
    EXPECT_FALSE(model->m_child);
    EXPECT_EQ(model->m_count, -7);
    EXPECT_EQ(model->m_frame, (CGRect { { 1, 2 }, { 3, 4.5 } }));
    EXPECT_EQ(model->m_action, rt::sel("tap:"));
    EXPECT_EQ(model->m_list->count(), 1u);
    EXPECT_FALSE(model->m_value); // missing: set to nothing

    // No coder, or a value class, answer the receiver unchanged.
    EXPECT_EQ(zyl::jzZYL_modelInitWithCoder(model.get(), nullptr).get(), model.get());
    EXPECT_EQ(model->m_count, -7);
    auto text = nsstr("same");
    EXPECT_EQ(zyl::jzZYL_modelInitWithCoder(text.get(), reader.get()).get(), text.get());
}

TEST(JZKivModelCoding, DescriptionsOfValues)
{
    const long long eight[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    auto longValue = NSValue::valueWithBytes(eight, "{Eight=qqqqqqqq}");
    std::string longText = longValue->describe();
    ASSERT_GT(longText.size(), 100u);
    struct Case {
        const char* name;
        rt::Id value;
        std::string text;
    } cases[] = {
        { "nothing", nullptr, "<nil>" },
        { "null", rt::Id(NSNull::null()), "<null>" },
        { "text", nsstr("a b"), "\"a b\"" },
        { "number", NSNumber::numberWithDouble(1.5), "1.5" },
        { "empty array", NSArray::array({}), "[]" },
        { "empty dictionary", NSDictionary::dictionary({}), "{}" },
        { "array", NSArray::array({ nsstr("x"), NSNumber::numberWithInt(1) }), "[\n    \"x\";\n    1\n]" },
        { "nested arrays", NSArray::array({ NSArray::array({ NSArray::array({ nsstr("deep") }) }) }),
            "[\n    [\n        [\n            \"deep\"\n        ]\n    ]\n]" },
        { "dictionary",
            NSDictionary::dictionary(
                { { nsstr("k"), NSArray::array({ nsstr("v") }) }, { nsstr("n"), nsstr("w") } }),
            "{\n    k = [\n        \"v\"\n    ];\n    n = \"w\"\n}" },
        { "long value", longValue, longText.substr(0, 100) + "..." },
        { "bytes", NSData::dataWithText("ab"), "{length = 2, bytes = 0x6162}" },
        { "short value", NSValue::valueWithCGPoint(CGPoint { 1, 2 }),
            NSValue::valueWithCGPoint(CGPoint { 1, 2 })->describe() },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(description(c.value.get()), c.text);
    }
}

TEST(JZKivModelCoding, DescriptionsOfModels)
{
    auto empty = rt::make<Empty>();
    EXPECT_EQ(description(empty.get()), "<CodingEmpty: " + address(empty.get()) + ">");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(empty, rt::sel("jzZYL_modelDescription"))->utf8(),
        "<CodingEmpty: " + address(empty.get()) + ">");

    auto inner = rt::make<Node>();
    inner->m_name = nsstr("inner");
    inner->m_weight = std::numeric_limits<double>::infinity();
    auto outer = rt::make<Node>();
    outer->m_name = nsstr("outer");
    outer->m_items = NSArray::array({ nsstr("x"), NSArray::array({ NSNumber::numberWithInt(1) }) });
    outer->m_next = inner;
    outer->m_action = rt::sel("go:");
    outer->m_weight = 2.5;
    std::string innerText = "<CodingNode: " + address(inner.get())
        + "> {\n"
          "        action = <NULL>;\n"
          "        items = <nil>;\n"
          "        name = \"inner\";\n"
          "        next = <nil>;\n"
          "        weight = (null)\n"
          "    }";
    EXPECT_EQ(description(outer.get()),
        "<CodingNode: " + address(outer.get())
            + "> {\n"
              "    action = go:;\n"
              "    items = [\n"
              "        \"x\";\n"
              "        [\n"
              "            1\n"
              "        ]\n"
              "    ];\n"
              "    name = \"outer\";\n"
              "    next = "
            + innerText
            + ";\n"
              "    weight = 2.5\n"
              "}");
}

TEST(JZKivModelCoding, ADescriptionOfAModelHoldingItselfEnds)
{
    auto node = rt::make<Node>();
    auto list = NSMutableArray::array();
    node->m_next = node;
    node->m_items = list;
    list->addObject(node);
    list->addObject(list);
    std::string head = "<CodingNode: " + address(node.get()) + ">";
    std::string listHead = "<NSMutableArray: " + address(list.get()) + ">";
    EXPECT_EQ(description(node.get()),
        head
            + " {\n"
              "    action = <NULL>;\n"
              "    items = [\n"
              "        "
            + head + " (cycle);\n        " + listHead + " (cycle)\n"
            + "    ];\n"
              "    name = <nil>;\n"
              "    next = "
            + head
            + " (cycle);\n"
              "    weight = 0\n"
              "}");
    // A model met twice, but not inside itself, prints whole both times.
    auto leaf = rt::make<Node>();
    leaf->m_name = nsstr("leaf");
    auto twice = NSArray::array({ leaf, leaf });
    std::string both = description(twice.get());
    EXPECT_EQ(both.find("(cycle)"), std::string::npos);
    EXPECT_NE(both.find("\"leaf\"", both.find("\"leaf\"") + 1), std::string::npos);
    node->m_next = nullptr;
    list->removeAllObjects();
}

TEST(JZKivModelCoding, IndentationFollowsEveryLineBreak)
{
    struct Case {
        const char* text;
        const char* indented;
    } cases[] = {
        { "", "" },
        { "one line", "one line" },
        { "a\nb", "a\n    b" },
        { "\n\n", "\n    \n    " },
        { "[\n    x\n]", "[\n        x\n    ]" },
    };
    for (auto& c : cases) {
        auto text = NSMutableString::string(c.text);
        EXPECT_EQ(zyl::JZModelDescriptionAddIndent(text.get()), text.get());
        EXPECT_EQ(text->utf8(), c.indented) << c.text;
    }
    EXPECT_EQ(zyl::JZModelDescriptionAddIndent(nullptr), nullptr);
}

} // namespace
