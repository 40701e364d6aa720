#include "platform/runtime/Block.h"

#include "platform/runtime/Exception.h"

namespace rt {

Block::Block(std::string signature, Body body)
    : m_signature { std::move(signature) }
    , m_body { std::move(body) }
{
    std::string_view types = m_signature;
    m_returnType = std::string(encoding::nextType(types));
    std::string_view self = encoding::nextType(types); // "@?"
    (void)self;
    while (!types.empty()) {
        std::string_view arg = encoding::nextType(types);
        if (arg.empty())
            break;
        m_argumentTypes.emplace_back(arg);
        m_argumentLayouts.push_back(encoding::layoutOf(arg).value_or(encoding::Layout {}));
    }
    m_returnLayout = encoding::layoutOf(m_returnType).value_or(encoding::Layout {});
}

Ref<Block> Block::withSignature(std::string signature, Body body)
{
    return Ref<Block>(new Block(std::move(signature), std::move(body)), Adopt::Yes);
}

Ref<Block> Block::withAnyArguments(Body body)
{
    Ref<Block> block(new Block("v@?", std::move(body)), Adopt::Yes);
    block->m_anyArguments = true;
    return block;
}

void Block::checkCall(const detail::CallerTypes& caller) const
{
    if (m_anyArguments)
        return;
    bool fits = caller.argumentLayouts.size() == m_argumentLayouts.size();
    for (size_t i = 0; fits && i < m_argumentLayouts.size(); ++i)
        fits = detail::slotFits(
            caller.argumentLayouts[i], caller.argumentTypes[i], m_argumentLayouts[i], m_argumentTypes[i]);
    if (fits && caller.returnLayout.family != encoding::Family::Void)
        fits = detail::slotFits(caller.returnLayout, caller.returnType, m_returnLayout, m_returnType);
    if (!fits)
        throw Exception(kInvalidArgumentException,
            "block of signature " + m_signature + " called with the wrong arguments");
}

std::string Block::describe() const
{
    return "<__NSMallocBlock__: " + addressText(this) + ">";
}

} // namespace rt
