#include "foundation/core/ZYLPromise.h"

#include "foundation/core/Reflection.h"
#include "foundation/core/console.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"

namespace zyl {

RT_IMPLEMENT(ZYLPromiseSettledResultCore) { }

RT_IMPLEMENT(ZYLPromiseCore)
{
    auto core = [](const rt::Object& object) -> const ZYLPromiseCore& {
        return static_cast<const ZYLPromiseCore&>(object);
    };
    addReflectedChild(cls.cls(), "status", [core](const rt::Object& o) { return Any(core(o).status()); });
    addReflectedChild(cls.cls(), "value", [core](const rt::Object& o) { return core(o).reflectedValue(); });
    addReflectedChild(cls.cls(), "reason", [core](const rt::Object& o) { return core(o).error(); });
    addReflectedChild(cls.cls(), "handled", [core](const rt::Object& o) { return Any(core(o).handled()); });
    // A custom view without a display style: held as a property, a promise shows as its text.
    setReflectedDisplayStyle(cls.cls(), DisplayStyle::None);
}

Any ZYLPromiseCore::error() const
{
    return promise_detail::anyOfObject(m_objCPromise->error());
}

std::string ZYLPromiseCore::status() const
{
    switch (m_objCPromise->state()) {
    case ZYLObjcPromise::State::Fulfilled:
        return "fulfilled";
    case ZYLObjcPromise::State::Rejected:
        return "rejected";
    case ZYLObjcPromise::State::Pending:
        break;
    }
    return "pending";
}

bool ZYLPromiseCore::handled() const
{
    return !m_objCPromise->isPending();
}

namespace promise_detail {

// The runtime classes of the two kinds of settled record; no instance of them is made, the typed
// records answer them as their class.
class ZYLPromiseFulfilledResultClass final : public ZYLPromiseSettledResultCore {
    RT_CLASS_NAMED(ZYLPromiseFulfilledResultClass, "ZYLPromiseFulfilledResult", ZYLPromiseSettledResultCore)
};
class ZYLPromiseRejectedResultClass final : public ZYLPromiseSettledResultCore {
    RT_CLASS_NAMED(ZYLPromiseRejectedResultClass, "ZYLPromiseRejectedResult", ZYLPromiseSettledResultCore)
};

namespace {
void reflectRecord(rt::Class* cls, const char* outcomeLabel)
{
    auto record = [](const rt::Object& o) -> const ZYLPromiseSettledResultCore& {
        return static_cast<const ZYLPromiseSettledResultCore&>(o);
    };
    addReflectedChild(cls, "status", [record](const rt::Object& o) { return Any(record(o).status()); });
    addReflectedChild(
        cls, outcomeLabel, [record](const rt::Object& o) { return record(o).reflectedOutcome(); });
}
} // namespace

RT_IMPLEMENT(ZYLPromiseFulfilledResultClass)
{
    reflectRecord(cls.cls(), "value");
}

RT_IMPLEMENT(ZYLPromiseRejectedResultClass)
{
    reflectRecord(cls.cls(), "reason");
}

rt::Class* fulfilledResultClass()
{
    return ZYLPromiseFulfilledResultClass::staticClass();
}

rt::Class* rejectedResultClass()
{
    return ZYLPromiseRejectedResultClass::staticClass();
}

rt::Id nullObject()
{
    return rt::Id(NSNull::null());
}

Any anyOfObject(const rt::Id& object)
{
    if (auto* boxed = dynamic_cast<const BoxedValue*>(object.get()))
        return boxed->value();
    return Any(object);
}

rt::Id rejectedWithCurrentException()
{
    return ZYLObjcPromise::rejectedWith(ZYLObjcPromise::objectOfCurrentException());
}

rt::Id castFailureInChain(const std::string& typeName)
{
    std::string text = "Cannot cast Optional<AnyObject> to " + typeName;
    console::report({ Any(text + ", please check your code.") }, "WARN");
    return ZYLObjcPromise::rejectedWith(errorWithMessage(text));
}

void reportObjectCastFailure(const std::string& text)
{
    console::report({ Any(text) }, "ERROR");
}

rt::Ref<ZYLError> errorWithMessage(const std::string& message)
{
    return ZYLError::make(fromUTF8(message));
}

rt::Ref<ZYLError> errorOfRejection(const rt::Id& reason)
{
    if (auto* error = dynamic_cast<ZYLError*>(reason.get()))
        return rt::Ref<ZYLError>(error);
    if (dynamic_cast<NSError*>(reason.get()))
        return ZYLError::fromError(Any(reason));
    // Any other reason (a text, a number, the aggregate error of any, nothing) travels as its text.
    return errorWithMessage(describeOutcome(anyOfObject(reason)));
}

std::string describeOutcome(const Any& value)
{
    return describe(value);
}

rt::Id listObject(std::vector<rt::Id> items)
{
    return rt::make<NSArray>(std::move(items));
}

std::vector<rt::Id> itemsOfList(const rt::Id& list)
{
    if (auto* array = dynamic_cast<NSArray*>(list.get()))
        return array->items();
    return {};
}

} // namespace promise_detail

} // namespace zyl
