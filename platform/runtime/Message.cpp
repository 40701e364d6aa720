#include "platform/runtime/Message.h"

#include "platform/runtime/Invocation.h"

namespace rt {

namespace {
SEL respondsSelector()
{
    static SEL s = sel("respondsToSelector:");
    return s;
}
SEL forwardingSelector()
{
    static SEL s = sel("forwardingTargetForSelector:");
    return s;
}
const Method* rootMethod(SEL s)
{
    return Object::staticClass()->lookup(s);
}
} // namespace

bool respondsTo(const Object* target, SEL selector)
{
    if (!target || !selector)
        return false;
    Class* cls = target->isa();
    const Method* responds = cls->lookup(respondsSelector());
    // A class that overrides respondsToSelector: (a wrapper answering for what it forwards) decides.
    if (cls->isMetaClass() || responds == rootMethod(respondsSelector()))
        return cls->lookup(selector) != nullptr;
    return send<bool>(target, respondsSelector(), selector);
}

const Method* resolveMethod(Object*& target, SEL selector)
{
    for (int hops = 0; hops < 16; ++hops) {
        Class* cls = target->isa();
        if (const Method* method = cls->lookup(selector))
            return method;
        const Method* forwarding = cls->lookup(forwardingSelector());
        if (!forwarding || forwarding == rootMethod(forwardingSelector()))
            break;
        Id next = send<Id>(target, forwardingSelector(), selector);
        if (!next || next.get() == target)
            break;
        // The forwarding target is kept alive by whoever answered it (its owner holds it).
        target = next.get();
    }
    raiseUnrecognized(target, selector);
}

void raiseUnrecognized(const Object* target, SEL selector)
{
    bool isClass = target && target->isa()->isMetaClass();
    std::string reason = std::string(isClass ? "+[" : "-[") + std::string(classNameOf(target)) + " "
        + std::string(selName(selector)) + "]: unrecognized selector sent to "
        + (isClass ? "class " : "instance ") + addressText(target);
    throw Exception(kInvalidArgumentException, reason);
}

void raiseBadCall(const Object* target, SEL selector, std::string_view detail)
{
    bool isClass = target && target->isa()->isMetaClass();
    std::string reason = std::string(isClass ? "+[" : "-[") + std::string(classNameOf(target)) + " "
        + std::string(selName(selector)) + "]: " + std::string(detail);
    throw Exception(kInvalidArgumentException, reason);
}

namespace detail {
void checkSendTypes(const Object* target, const Method& method, const CallerTypes& caller)
{
    const auto& expected = method.argumentLayouts();
    if (expected.size() != caller.argumentLayouts.size())
        raiseBadCall(target, method.selector(), "wrong number of arguments");
    for (size_t i = 0; i < expected.size(); ++i) {
        if (!slotFits(
                caller.argumentLayouts[i], caller.argumentTypes[i], expected[i], method.argumentTypes()[i]))
            raiseBadCall(target, method.selector(),
                "argument " + std::to_string(i) + " is " + caller.argumentTypes[i] + ", expected "
                    + method.argumentTypes()[i]);
    }
    // A caller may ignore any return value; otherwise it must read what the method writes.
    if (caller.returnLayout.family != encoding::Family::Void
        && !slotFits(caller.returnLayout, caller.returnType, method.returnLayout(), method.returnType()))
        raiseBadCall(
            target, method.selector(), "returns " + method.returnType() + ", not " + caller.returnType);
}
} // namespace detail

} // namespace rt
