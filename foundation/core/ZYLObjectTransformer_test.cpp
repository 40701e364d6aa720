#include "foundation/core/ZYLObjectTransformer.h"

#include "foundation/core/Reflection.h"
#include "foundation/stdlib/JSON.h"
#include "platform/base/NSNumber.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

class TransformBase : public rt::Object {
    RT_CLASS(TransformBase, rt::Object)
public:
    String x { u"base" };
    std::vector<String> tags { u"a", u"b" };
    Any plain;
    Any native;
    std::optional<String> missing;
};

class TransformDerived final : public TransformBase {
    RT_CLASS(TransformDerived, TransformBase)
public:
    Int x { 7 };
    Any counts;
    Double ratio { 0.5 };
    Any mixed;
};

} // namespace

RT_IMPLEMENT(TransformBase)
{
    zyl::stored<&TransformBase::x>(cls, "x");
    zyl::stored<&TransformBase::tags>(cls, "tags");
    zyl::stored<&TransformBase::plain>(cls, "plain");
    zyl::stored<&TransformBase::native>(cls, "native");
    zyl::stored<&TransformBase::missing>(cls, "missing");
}

RT_IMPLEMENT(TransformDerived)
{
    zyl::stored<&TransformDerived::x>(cls, "x");
    zyl::stored<&TransformDerived::counts>(cls, "counts");
    zyl::stored<&TransformDerived::ratio>(cls, "ratio");
    zyl::stored<&TransformDerived::mixed>(cls, "mixed");
}

TEST(ZYLObjectTransformer, PropertiesByLevelAndKind)
{
    auto object = rt::make<TransformDerived>();
    object->plain = JSON::parseObject(u"{\"a\":{\"b\":1},\"n\":null}");
    object->native = Any(rt::Id(NSNull::null()));
    object->counts = Any::dictionary({ { Any(u"n"), Any(Int(1)) } }, "Dictionary<String, Int>");
    object->mixed = Any(std::vector<Any> { Any(u"t"), JSON::parseObject(u"{\"c\":2}") });
    Any map = ZYLObjectTransformer::transformObj2Map(Any(rt::Id(object)));
    ASSERT_TRUE(map.dictionaryStorage());
    // The base level's x replaces the derived one; the native object the mapper cannot write and
    // the empty optional are left out; plain objects, nested ones included, become maps.
    EXPECT_EQ(JSON::stringify(map).value_or(u"-"),
        u"{\"counts\":{\"n\":1},\"mixed\":[\"t\",{\"c\":2}],\"plain\":{\"a\":{\"b\":1}},\"ratio\":0.5,"
        u"\"tags\":[\"a\",\"b\"],\"x\":\"base\"}");
    EXPECT_TRUE(map.dictionaryStorage()->find(Any(u"plain"))->dictionaryStorage());
    auto* nested = map.dictionaryStorage()->find(Any(u"plain"))->dictionaryStorage()->find(Any(u"a"));
    ASSERT_TRUE(nested);
    EXPECT_TRUE(nested->dictionaryStorage());
}

TEST(ZYLObjectTransformer, ValuesWithoutLabelledChildrenGiveTheEmptyMap)
{
    for (const Any& value : { Any(3), Any(u"text"), Any(std::vector<Any> { Any(1) }), Any() })
        EXPECT_EQ(ZYLObjectTransformer::transformObj2Map(value).dictionaryStorage()->entries.size(), 0u);
}
