#include "platform/runtime/Invocation.h"

#include "platform/runtime/Message.h"

#include <cstring>

namespace rt {

Ref<MethodSignature> MethodSignature::fromTypes(std::string_view types)
{
    std::string_view ret;
    std::vector<std::string_view> args;
    if (!encoding::splitMethodTypes(types, ret, args) || args.size() < 2)
        return nullptr;
    if (encoding::stripQualifiers(args[0]).front() != '@' || args[1] != ":")
        return nullptr;
    Ref<MethodSignature> signature(new MethodSignature, Adopt::Yes);
    signature->m_types = std::string(types);
    signature->m_returnType = std::string(ret);
    auto retLayout = encoding::layoutOf(ret);
    if (!retLayout)
        return nullptr;
    signature->m_returnLayout = *retLayout;
    for (auto arg : args) {
        auto layout = encoding::layoutOf(arg);
        if (!layout || layout->family == encoding::Family::Void)
            return nullptr;
        signature->m_argumentTypes.emplace_back(arg);
        signature->m_argumentLayouts.push_back(*layout);
    }
    return signature;
}

Ref<MethodSignature> Method::signature() const
{
    // Parsed once per method; methods live for the process.
    Object* cached = m_signature.load(std::memory_order_acquire);
    if (!cached) {
        Ref<MethodSignature> made = MethodSignature::fromTypes(m_types);
        Object* expected = nullptr;
        if (m_signature.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
            (void)made.leakRef();
        cached = m_signature.load(std::memory_order_acquire);
    }
    return Ref<MethodSignature>(static_cast<MethodSignature*>(cached));
}

std::string MethodSignature::describe() const
{
    return "<NSMethodSignature: " + addressText(this) + " " + m_types + ">";
}

Ref<MethodSignature> methodSignatureFor(const Object* target, SEL selector)
{
    if (!target || !selector)
        return nullptr;
    Object* receiver = const_cast<Object*>(target);
    const Method* method = receiver->isa()->lookup(selector);
    if (!method) {
        // A forwarding object answers for its target.
        static SEL forwarding = sel("forwardingTargetForSelector:");
        const Method* forward = receiver->isa()->lookup(forwarding);
        if (forward && forward != Object::staticClass()->lookup(forwarding)) {
            Id next = send<Id>(receiver, forwarding, selector);
            if (next && next.get() != receiver)
                return methodSignatureFor(next.get(), selector);
        }
        return nullptr;
    }
    return method->signature();
}

Ref<Invocation> Invocation::withSignature(Ref<MethodSignature> signature)
{
    if (!signature)
        return nullptr;
    return Ref<Invocation>(new Invocation(std::move(signature)), Adopt::Yes);
}

Invocation::Invocation(Ref<MethodSignature> signature)
    : m_signature { std::move(signature) }
{
    size_t count = m_signature->numberOfArguments() - 2;
    // A call through a page's bridge makes an invocation every time, and each vector is an
    // allocation of its own: the slots are laid out twice (once to size the buffer, once to point
    // into it) rather than kept as offsets, and what holds objects and texts is made when one is set.
    size_t offset = 0;
    auto place = [&](const encoding::Layout& layout) {
        size_t align = std::max<size_t>(layout.align, 1);
        offset = (offset + align - 1) / align * align;
        size_t at = offset;
        offset += std::max<size_t>(layout.size, 1);
        return at;
    };
    for (size_t i = 0; i < count; ++i)
        place(m_signature->argumentLayout(i + 2));
    size_t returnOffset = place(m_signature->returnLayout());
    // Room for a +1 object or a scalar even when the return is void, so a callee never writes past it.
    offset = std::max(offset, returnOffset + 16);
    m_buffer = std::make_unique<unsigned char[]>(offset + 16);
    std::memset(m_buffer.get(), 0, offset + 16);
    m_return = m_buffer.get() + returnOffset;
    m_returnLength = m_signature->returnLength();
    m_returnFamily = m_signature->returnLayout().family;
    m_slotPointers.reserve(count + 1);
    m_plainSizes.reserve(count);
    offset = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto& layout = m_signature->argumentLayout(i + 2);
        m_slotPointers.push_back(m_buffer.get() + place(layout));
        bool held = layout.family == encoding::Family::Object || layout.family == encoding::Family::CString;
        m_plainSizes.push_back(held ? 0 : layout.size);
    }
    m_slotPointers.push_back(nullptr);
}

Invocation::~Invocation() = default;

void Invocation::setOtherArgument(const void* bytes, size_t index)
{
    if (index == 0) {
        setTarget(Id(*static_cast<Object* const*>(bytes)));
        return;
    }
    if (index == 1) {
        setSelector(*static_cast<const SEL*>(bytes));
        return;
    }
    size_t i = index - 2;
    if (index >= m_signature->numberOfArguments())
        throw Exception(kInvalidArgumentException,
            "-[NSInvocation setArgument:atIndex:]: index (" + std::to_string(index) + ") out of bounds");
    const auto& layout = m_signature->argumentLayout(index);
    switch (layout.family) {
    case encoding::Family::Object: {
        Object* object = *static_cast<Object* const*>(bytes);
        if (m_heldObjects.empty())
            m_heldObjects.resize(m_plainSizes.size());
        m_heldObjects[i] = Id(object);
        std::memcpy(slot(i), &object, sizeof object);
        break;
    }
    case encoding::Family::CString: {
        const char* text = *static_cast<const char* const*>(bytes);
        if (m_heldStrings.empty())
            m_heldStrings.resize(m_plainSizes.size());
        if (text) {
            size_t length = std::strlen(text) + 1;
            m_heldStrings[i] = std::make_unique<char[]>(length);
            std::memcpy(m_heldStrings[i].get(), text, length);
            text = m_heldStrings[i].get();
        } else {
            m_heldStrings[i].reset();
        }
        std::memcpy(slot(i), &text, sizeof text);
        break;
    }
    default:
        detail::copySlot(slot(i), bytes, layout.size);
        break;
    }
}

void Invocation::getArgument(void* out, size_t index) const
{
    if (index == 0) {
        Object* target = m_target.get();
        std::memcpy(out, &target, sizeof target);
        return;
    }
    if (index == 1) {
        std::memcpy(out, &m_selector, sizeof m_selector);
        return;
    }
    if (index >= m_signature->numberOfArguments())
        throw Exception(kInvalidArgumentException,
            "-[NSInvocation getArgument:atIndex:]: index (" + std::to_string(index) + ") out of bounds");
    detail::copySlot(out, slot(index - 2), m_signature->argumentLayout(index).size);
}

// The method that answers, and in `receiver` the object that does (a forwarding object hands the
// call on); remembered for the next call unless the call was forwarded, since the forwarding
// target may change.
const Method* Invocation::lookUp(Object*& receiver)
{
    Class* cls = receiver->isa();
    uint64_t epoch = methodEpoch();
    Object* asked = receiver;
    const Method* method = resolveMethod(receiver, m_selector);
    if (receiver == asked) {
        m_cachedClass = cls;
        m_cachedSelector = m_selector;
        m_cachedEpoch = epoch;
        m_cachedMethod = method;
    }
    return method;
}

// The invocation's slots must have the layout the method reads, or the call would read garbage.
void Invocation::checkFits(Object* receiver, const Method* method)
{
    const auto& layouts = method->argumentLayouts();
    bool fits = layouts.size() + 2 == m_signature->numberOfArguments();
    for (size_t i = 0; fits && i < layouts.size(); ++i)
        fits = layouts[i] == m_signature->argumentLayout(i + 2);
    const auto& ret = m_signature->returnLayout();
    fits = fits && (ret.family == encoding::Family::Void || ret == method->returnLayout());
    if (!fits)
        raiseBadCall(receiver, m_selector,
            "the invocation's signature " + m_signature->types() + " does not fit " + method->types());
    m_checkedMethod = method;
}

void Invocation::invoke()
{
    m_heldReturn = nullptr;
    if (m_returnLength <= 16)
        std::memset(m_return, 0, 16);
    else
        std::memset(m_return, 0, m_returnLength);
    if (!m_target)
        return;
    Object* receiver = m_target.get();
    // The last lookup stands while the receiver's class, the selector and every method table do.
    const Method* method = m_cachedMethod;
    if (receiver->isa() != m_cachedClass || m_selector != m_cachedSelector || methodEpoch() != m_cachedEpoch)
        [[unlikely]]
        method = lookUp(receiver);
    if (method != m_checkedMethod) [[unlikely]]
        checkFits(receiver, method);
    // The target is held by the invocation; a forwarding target by whoever answered it.
    bool wantsReturn = m_returnFamily != encoding::Family::Void;
    method->call(receiver, m_slotPointers.data(), wantsReturn ? m_return : nullptr);
    if (m_returnFamily == encoding::Family::Object)
        m_heldReturn = Id(*reinterpret_cast<Object**>(m_return), Adopt::Yes);
}

void Invocation::invokeWithTarget(Id target)
{
    setTarget(std::move(target));
    invoke();
}

} // namespace rt
