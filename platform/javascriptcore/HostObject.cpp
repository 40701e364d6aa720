// Host objects are objects of one engine class whose private data is a holder of their native state.
// As for native functions, the finalizer buries the holder with the Context, because the state may
// own Values that must unprotect, which a finalizer may not do.
#include "platform/javascriptcore/Context.h"

#include "platform/javascriptcore/ContextCore.h"

#include <JavaScriptCore/JavaScript.h>

namespace jsc {

using detail::ContextCore;
using detail::ValueAccess;

namespace {

class HostHolder final : public detail::Buried {
public:
    HostHolder(std::shared_ptr<ContextCore> core, std::unique_ptr<HostData> data)
        : m_core { std::move(core) }
        , m_data { std::move(data) }
    {
    }
    // Keeps the core alive for the finalizer, which may run after its Context is gone.
    std::shared_ptr<ContextCore> m_core;
    std::unique_ptr<HostData> m_data;
};

void finalizeHost(JSObjectRef object)
{
    auto* holder = static_cast<HostHolder*>(JSObjectGetPrivate(object));
    if (!holder)
        return;
    ContextCore* core = holder->m_core.get();
    core->bury(std::unique_ptr<detail::Buried>(holder));
}

JSClassRef hostClass()
{
    static JSClassRef instance = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Object";
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.finalize = finalizeHost;
        return JSClassCreate(&definition);
    }();
    return instance;
}

} // namespace

Value Context::makeHostObject(std::unique_ptr<HostData> data, const Value& prototype)
{
    JSContextRef context = m_core->global();
    m_core->drainGraveyard();
    auto* holder = new HostHolder(m_core, std::move(data));
    JSObjectRef object = JSObjectMake(context, hostClass(), holder);
    Value result = ValueAccess::protect(m_core, object);
    if (prototype.isObject() && ValueAccess::core(prototype) == m_core.get())
        JSObjectSetPrototype(context, object, prototype.ref());
    else
        JSObjectSetPrototype(
            context, object, JSObjectGetPrototype(context, JSObjectMake(context, nullptr, nullptr)));
    return result;
}

HostData* Context::hostData(const Value& value)
{
    const ContextCore* core = ValueAccess::core(value);
    if (!core || !core->global() || !value.ref())
        return nullptr;
    JSContextRef context = core->global();
    if (!JSValueIsObjectOfClass(context, value.ref(), hostClass()))
        return nullptr;
    auto* holder = static_cast<HostHolder*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value.ref())));
    return holder ? holder->m_data.get() : nullptr;
}

} // namespace jsc
