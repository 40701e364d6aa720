#include "foundation/core/ZYLIterator.h"

#include "foundation/core/Reflection.h"
#include "foundation/core/ZYLError.h"
#include "foundation/core/ZYLKeyIterator.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"

namespace zyl {

RT_IMPLEMENT(ZYLIteratorResultBase)
{
    cls.property<&ZYLIteratorResultBase::done, &ZYLIteratorResultBase::setDone>("done");
    auto result = [](const rt::Object& o) -> const ZYLIteratorResultBase& {
        return static_cast<const ZYLIteratorResultBase&>(o);
    };
    addReflectedChild(cls.cls(), "done", [result](const rt::Object& o) { return Any(result(o).done()); });
    addReflectedChild(
        cls.cls(), "value", [result](const rt::Object& o) { return result(o).reflectedValue(); });
}

RT_IMPLEMENT(ZYLIteratorBase)
{
    auto iterator = [](const rt::Object& o) -> const ZYLIteratorBase& {
        return static_cast<const ZYLIteratorBase&>(o);
    };
    addReflectedChild(
        cls.cls(), "next_handler", [iterator](const rt::Object& o) { return iterator(o).reflectedStep(); });
    addReflectedChild(
        cls.cls(), "done", [iterator](const rt::Object& o) { return Any(iterator(o).reflectedDone()); });
    addReflectedChild(cls.cls(), "_done",
        [iterator](const rt::Object& o) { return Any(iterator(o).reflectedScriptDone()); });
}

void throwInvalidValueType()
{
    throwError(Any(NSError::error("value type is invalid", -999)));
}

namespace {

Any selfAsValue(const rt::Object& object)
{
    return Any(rt::Id(const_cast<rt::Object*>(&object)));
}

std::optional<Any> childNamed(const std::vector<MirrorChild>& children, const String& name)
{
    std::string label = toUTF8(name);
    for (auto& child : children)
        if (child.label == label)
            return child.value;
    return std::nullopt;
}

} // namespace

// ---- JZZYLSequence ----------------------------------------------------------------------------

const rt::Object& JZZYLSequence::sequenceObject() const
{
    return dynamic_cast<const rt::Object&>(*this);
}

Any JZZYLSequence::subscript(const String& key) const
{
    return zylSubscriptGetValue(key);
}

void JZZYLSequence::setSubscript(const String& key, Any value)
{
    auto& object = const_cast<rt::Object&>(sequenceObject());
    std::string name = toUTF8(key);
    auto* property = object.isa()->property(name);
    if (!property || property->isReadOnly())
        return;
    setValueForKey(&object, toObject(value), name);
}

std::shared_ptr<JZZYLSequenceIterator> JZZYLSequence::makeIterator() const
{
    return std::make_shared<JZKivIterator>(reflect(selfAsValue(sequenceObject())).children);
}

Any JZZYLSequence::zylSubscriptGetValue(const String& name) const
{
    return childNamed(reflect(selfAsValue(sequenceObject())).children, name).value_or(Any());
}

// ---- ZYLKeyIterable ---------------------------------------------------------------------------

const rt::Object& ZYLKeyIterable::keyIterableObject() const
{
    return dynamic_cast<const rt::Object&>(*this);
}

rt::Ref<ZYLIterator<String>> ZYLKeyIterable::keyIterator() const
{
    return rt::make<ZYLKeyIterator>(selfAsValue(keyIterableObject()), ignoredKeys());
}

Any ZYLKeyIterable::zylSubscriptGetValue(const String& name) const
{
    std::optional<Mirror> level = reflect(selfAsValue(keyIterableObject()));
    while (level) {
        if (auto found = childNamed(level->children, name))
            return *found;
        level = level->superclassMirror ? level->superclassMirror() : std::nullopt;
    }
    return {};
}

} // namespace zyl
