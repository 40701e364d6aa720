// Script classes over runtime classes that take "JSExport", and the way back from script values to
// runtime objects.
#include "platform/javascriptcore/JSContext.h"

#include "platform/javascriptcore/ContextCore.h"
#include "platform/javascriptcore/String.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Invocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

rt::Protocol* jsExportProtocol()
{
    static rt::Protocol* protocol = rt::Protocol::named("JSExport");
    return protocol;
}

// The native object behind a script object.
struct ExportedObject final : jsc::HostData {
    explicit ExportedObject(rt::Id object)
        : object { std::move(object) }
    {
    }
    rt::Id object;
};

// The methods the class's own export protocols name (those inheriting "JSExport"), superclasses'
// included, each once.
std::vector<rt::MethodDescription> exportedMethods(const rt::Class* cls)
{
    std::vector<rt::MethodDescription> methods;
    for (const rt::Class* walk = cls; walk; walk = walk->superclass()) {
        for (rt::Protocol* protocol : walk->protocols()) {
            if (protocol == jsExportProtocol() || !protocol->conformsTo(jsExportProtocol()))
                continue;
            for (auto& method : protocol->methods()) {
                bool known = false;
                for (auto& seen : methods)
                    known = known
                        || (seen.selector == method.selector && seen.instanceMethod == method.instanceMethod);
                if (!known)
                    methods.push_back(method);
            }
        }
    }
    return methods;
}

// "doFoo:withBar:" is doFooWithBar to scripts.
std::string scriptName(std::string_view selector)
{
    std::string name;
    bool upper = false;
    for (char c : selector) {
        if (c == ':') {
            upper = true;
            continue;
        }
        name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return name;
}

bool isIdentifier(std::string_view name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '$';
        if (!ok)
            return false;
    }
    return true;
}

template <class T> void setNumber(rt::Invocation& invocation, size_t index, double value)
{
    T scalar {};
    if (std::isfinite(value)) {
        if constexpr (std::is_floating_point_v<T>)
            scalar = static_cast<T>(value);
        else if (value >= static_cast<double>(std::numeric_limits<T>::min())
            && value <= static_cast<double>(std::numeric_limits<T>::max()))
            scalar = static_cast<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        scalar = static_cast<T>(value);
    }
    invocation.setArgument(&scalar, index);
}

// Sets argument `index` (2 and up) from a script value by the parameter's encoding.
void setArgument(JSContext& owner, rt::Invocation& invocation, size_t index, const jsc::Value& value)
{
    std::string_view type = rt::encoding::stripQualifiers(invocation.signature()->argumentType(index));
    if (type.empty())
        throw jsc::ThrowError { "an argument of an unknown type", jsc::ErrorType::TypeError };
    if (type[0] == '@') {
        rt::Id object;
        if (type == "@\"JSValue\"")
            object = rt::make<JSValue>(rt::Ref<JSContext>(&owner), value);
        else if (type != "@?")
            object = owner.objectFor(value);
        rt::Object* raw = object.get();
        invocation.setArgument(&raw, index);
        return;
    }
    if (type[0] == 'B') {
        bool flag = value.toBoolean();
        invocation.setArgument(&flag, index);
        return;
    }
    auto number = value.toNumber();
    double d = number ? *number : std::nan("");
    switch (type[0]) {
    case 'c':
        return setNumber<signed char>(invocation, index, d);
    case 'C':
        return setNumber<unsigned char>(invocation, index, d);
    case 's':
        return setNumber<short>(invocation, index, d);
    case 'S':
        return setNumber<unsigned short>(invocation, index, d);
    case 'i':
        return setNumber<int>(invocation, index, d);
    case 'I':
        return setNumber<unsigned>(invocation, index, d);
    case 'l':
        return setNumber<long>(invocation, index, d);
    case 'L':
        return setNumber<unsigned long>(invocation, index, d);
    case 'q':
        return setNumber<long long>(invocation, index, d);
    case 'Q':
        return setNumber<unsigned long long>(invocation, index, d);
    case 'f':
        return setNumber<float>(invocation, index, d);
    case 'd':
        return setNumber<double>(invocation, index, d);
    default:
        throw jsc::ThrowError { "a parameter of type " + std::string(type) + " cannot be passed from script",
            jsc::ErrorType::TypeError };
    }
}

template <class T> double readAs(const void* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<double>(value);
}

} // namespace

bool JSContext::takesJSExport(const rt::Object* objectOrClass)
{
    if (!objectOrClass)
        return false;
    const rt::Class* cls = dynamic_cast<const rt::Class*>(objectOrClass);
    if (!cls)
        cls = objectOrClass->isa();
    return cls->instanceSide()->conformsTo(jsExportProtocol());
}

jsc::Value JSContext::callExported(rt::Object* target, rt::SEL selector, std::span<const jsc::Value> args)
{
    auto signature = rt::methodSignatureFor(target, selector);
    if (!signature)
        throw jsc::ThrowError { std::string(rt::selName(selector)) + " is not answered",
            jsc::ErrorType::TypeError };
    auto invocation = rt::Invocation::withSignature(signature);
    invocation->setTarget(rt::Id(target));
    invocation->setSelector(selector);
    size_t parameters = signature->numberOfArguments() - 2;
    for (size_t i = 0; i < parameters && i < args.size(); ++i)
        setArgument(*this, *invocation, i + 2, args[i]);
    invocation->invoke();
    std::string_view type = rt::encoding::stripQualifiers(signature->returnType());
    const void* bytes = invocation->returnBytes();
    if (type.empty() || type[0] == 'v' || !bytes)
        return m_context.undefined();
    switch (type[0]) {
    case '@': {
        rt::Object* object = nullptr;
        std::memcpy(&object, bytes, sizeof object);
        return valueFor(object);
    }
    case 'B':
        return m_context.makeBoolean(*static_cast<const bool*>(bytes));
    case 'c':
        return m_context.makeNumber(readAs<signed char>(bytes));
    case 'C':
        return m_context.makeNumber(readAs<unsigned char>(bytes));
    case 's':
        return m_context.makeNumber(readAs<short>(bytes));
    case 'S':
        return m_context.makeNumber(readAs<unsigned short>(bytes));
    case 'i':
        return m_context.makeNumber(readAs<int>(bytes));
    case 'I':
        return m_context.makeNumber(readAs<unsigned>(bytes));
    case 'l':
        return m_context.makeNumber(readAs<long>(bytes));
    case 'L':
        return m_context.makeNumber(readAs<unsigned long>(bytes));
    case 'q':
        return m_context.makeNumber(readAs<long long>(bytes));
    case 'Q':
        return m_context.makeNumber(readAs<unsigned long long>(bytes));
    case 'f':
        return m_context.makeNumber(readAs<float>(bytes));
    case 'd':
        return m_context.makeNumber(readAs<double>(bytes));
    default:
        return m_context.undefined();
    }
}

JSContext::ExportedClass& JSContext::exportedClass(rt::Class* cls)
{
    if (auto found = m_exportedClasses.find(cls); found != m_exportedClasses.end())
        return found->second;

    auto methods = exportedMethods(cls);
    jsc::Value prototype = m_context.makeObject();
    std::vector<rt::SEL> accessors;
    rt::SEL initialiser = nullptr;
    for (auto& method : methods) {
        if (method.instanceMethod && !initialiser && rt::selName(method.selector).starts_with("init"))
            initialiser = method.selector;
    }
    auto exported = [&](rt::SEL selector) {
        for (auto& method : methods)
            if (method.instanceMethod && method.selector == selector)
                return true;
        return false;
    };
    auto fail = [](const auto& result) {
        if (!result)
            throw rt::Exception(rt::kInvalidArgumentException, "JSContext: " + result.error().message);
    };
    auto member = [this](rt::SEL selector, std::string_view name) {
        return m_context.makeFunction(
            name, [this, selector](jsc::Context&, const jsc::Value& self, std::span<const jsc::Value> args) {
                auto* data = dynamic_cast<ExportedObject*>(jsc::Context::hostData(self));
                if (!data)
                    throw jsc::ThrowError { "not a native object", jsc::ErrorType::TypeError };
                return callExported(data->object.get(), selector, args);
            });
    };
    // Properties first, so their accessors take their selectors.
    for (const rt::Class* walk = cls; walk; walk = walk->superclass()) {
        for (const rt::Property* property : walk->properties()) {
            if (!exported(property->getter()) || prototype.has(property->name()))
                continue;
            jsc::Value setter;
            if (property->setter() && exported(property->setter())) {
                setter = member(property->setter(), "set " + property->name());
                accessors.push_back(property->setter());
            }
            fail(prototype.defineAccessor(
                property->name(), member(property->getter(), "get " + property->name()), setter));
            accessors.push_back(property->getter());
        }
    }
    jsc::Value makeFunction = m_context.makeFunction(
        "make", [this, cls, initialiser](jsc::Context&, const jsc::Value&, std::span<const jsc::Value> args) {
            rt::Id instance = cls->alloc();
            if (!instance)
                throw jsc::ThrowError { cls->name() + " cannot be made from script",
                    jsc::ErrorType::TypeError };
            rt::SEL init = initialiser ? initialiser : rt::sel("init");
            jsc::Value made = callExported(instance.get(), init, args);
            if (!jsc::Context::hostData(made))
                throw jsc::ThrowError { cls->name() + ": its initialiser answered nothing",
                    jsc::ErrorType::TypeError };
            return made;
        });
    std::string name = isIdentifier(cls->name()) ? cls->name() : std::string();
    auto factory = m_context.evaluate(
        "(function (make) { return function " + name + "() { return make.apply(undefined, arguments); }; })");
    fail(factory);
    auto constructor = factory->call(m_context.undefined(), { makeFunction });
    fail(constructor);
    for (auto& method : methods) {
        std::string_view selector = rt::selName(method.selector);
        if (!method.instanceMethod) {
            rt::SEL s = method.selector;
            fail(constructor->set(scriptName(selector),
                m_context.makeFunction(scriptName(selector),
                    [this, cls, s](jsc::Context&, const jsc::Value&, std::span<const jsc::Value> args) {
                        return callExported(cls, s, args);
                    })));
            continue;
        }
        if (method.selector == initialiser || selector.starts_with("init")
            || std::find(accessors.begin(), accessors.end(), method.selector) != accessors.end())
            continue;
        fail(prototype.set(scriptName(selector), member(method.selector, scriptName(selector)),
            jsc::PropertyAttributes::DontEnum));
    }
    fail(constructor->set("prototype", prototype));
    fail(prototype.set("constructor", *constructor, jsc::PropertyAttributes::DontEnum));
    return m_exportedClasses.emplace(cls, ExportedClass { std::move(*constructor), std::move(prototype) })
        .first->second;
}

jsc::Value JSContext::exportedValue(const rt::Object* objectOrClass)
{
    if (auto* cls = dynamic_cast<const rt::Class*>(objectOrClass))
        return exportedClass(cls->instanceSide()).constructor;
    ExportedClass& exported = exportedClass(objectOrClass->isa());
    return m_context.makeHostObject(
        std::make_unique<ExportedObject>(rt::Id(const_cast<rt::Object*>(objectOrClass))), exported.prototype);
}

rt::Id JSContext::objectFor(const jsc::Value& value)
{
    auto* core = const_cast<jsc::detail::ContextCore*>(jsc::detail::ValueAccess::core(value));
    if (!core || !core->global() || !value.ref())
        return nullptr;
    // Held for the whole conversion: the engine calls inside then only count it, and it orders the
    // threads that use this context's member names.
    jsc::detail::EngineLock lock(core->global());
    // Getters, proxies and array lengths along the way are the page's code.
    jsc::detail::ScriptEntry entry(*core);
    // The member names hold script values of this context, which must never meet another's.
    bool own = core == &jsc::detail::ContextAccess::core(m_context);
    return objectFor(core, value.ref(), 0, own ? &m_names : nullptr);
}

// Values are read with the engine's own calls and looked at as borrowed values: the container
// holds its elements and members while they are converted (and the engine scans native stacks), so
// protecting each one would only cost time. Each kind is told apart with as few engine calls as
// the kinds above it need, in the order jsc::Value::kind() answers them.
rt::Id JSContext::objectFor(
    jsc::detail::ContextCore* core, JSValueRef value, int depth, jsc::MemberNames* names)
{
    // Containers may hold themselves; past this depth a value stays a script value.
    constexpr int kMaxDepth = 64;
    JSContextRef context = core->global();
    // A value kept as a script value outlives the conversion: it is protected, unlike the borrowed
    // values walked below.
    auto scriptValue = [&] {
        return rt::make<JSValue>(
            rt::Ref<JSContext>(this), jsc::detail::ValueAccess::protect(core->shared_from_this(), value));
    };
    switch (JSValueGetType(context, value)) {
    case kJSTypeUndefined:
        return nullptr;
    case kJSTypeNull:
        return rt::Id(NSNull::null());
    case kJSTypeBoolean:
        return NSNumber::numberWithBool(JSValueToBoolean(context, value));
    case kJSTypeNumber: {
        double number = JSValueToNumber(context, value, nullptr);
        if (std::trunc(number) == number && std::fabs(number) <= 9007199254740992.0
            && !(number == 0 && std::signbit(number)))
            return NSNumber::numberWithLongLong(static_cast<long long>(number));
        return NSNumber::numberWithDouble(number);
    }
    case kJSTypeString: {
        JSValueRef exception = nullptr;
        jsc::String text = jsc::String::adopt(JSValueToStringCopy(context, value, &exception));
        return exception || !text.ref() ? nullptr : rt::Id(NSString::stringWithUTF16(text.toUTF16()));
    }
    case kJSTypeObject:
        break;
    default:
        return scriptValue();
    }
    auto object = const_cast<JSObjectRef>(value);
    if (JSValueIsArray(context, value)) {
        if (depth >= kMaxDepth)
            return scriptValue();
        JSValueRef exception = nullptr;
        static const jsc::String lengthName("length");
        JSValueRef lengthKey = names ? names->key(*core, u"length") : nullptr;
        JSValueRef length = lengthKey ? JSObjectGetPropertyForKey(context, object, lengthKey, &exception)
                                      : JSObjectGetProperty(context, object, lengthName.ref(), &exception);
        double count = exception ? 0 : JSValueToNumber(context, length, &exception);
        // A page can set any length on an empty array; one past this many elements stays a script
        // value rather than billions of nulls.
        constexpr double kMaxElements = 1 << 24;
        if (!exception && count > kMaxElements)
            return scriptValue();
        uint32_t total = exception || !(count > 0) ? 0 : static_cast<uint32_t>(count);
        std::vector<rt::Id> elements;
        elements.reserve(total);
        for (uint32_t i = 0; i < total; ++i) {
            exception = nullptr;
            JSValueRef item = JSObjectGetPropertyAtIndex(context, object, i, &exception);
            rt::Id converted = exception ? nullptr : objectFor(core, item, depth + 1, names);
            elements.push_back(converted ? std::move(converted) : rt::Id(NSNull::null()));
        }
        return rt::make<NSMutableArray>(std::move(elements));
    }
    if (JSObjectIsFunction(context, object) || JSValueIsDate(context, value))
        return scriptValue();
    JSValueRef typeException = nullptr;
    if (JSValueGetTypedArrayType(context, value, &typeException) != kJSTypedArrayTypeNone && !typeException)
        return scriptValue();
    // Only an object made with private data can be a host object: reading it takes no engine lock,
    // so the plain objects pages pass skip the class check and the borrowed value.
    if (JSObjectGetPrivate(object)) {
        if (auto* data = dynamic_cast<ExportedObject*>(
                jsc::Context::hostData(jsc::detail::ValueAccess::borrow(core, value))))
            return data->object;
    }
    if (depth >= kMaxDepth)
        return scriptValue();
    JSPropertyNameArrayRef propertyNames = JSObjectCopyPropertyNames(context, object);
    size_t count = JSPropertyNameArrayGetCount(propertyNames);
    // Gathered first and handed over whole: growing the dictionary one member at a time
    // reallocates its entries at every doubling.
    std::vector<NSDictionary::Entry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        JSStringRef name = JSPropertyNameArrayGetNameAtIndex(propertyNames, i);
        auto member = names ? names->member(*core, name) : jsc::MemberNames::unkept(name);
        JSValueRef exception = nullptr;
        JSValueRef item = member.key ? JSObjectGetPropertyForKey(context, object, member.key, &exception)
                                     : JSObjectGetProperty(context, object, name, &exception);
        if (exception)
            continue;
        if (rt::Id converted = objectFor(core, item, depth + 1, names))
            entries.emplace_back(std::move(member.text), std::move(converted));
    }
    JSPropertyNameArrayRelease(propertyNames);
    return rt::make<NSMutableDictionary>(std::move(entries));
}
