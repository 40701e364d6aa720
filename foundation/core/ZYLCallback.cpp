#include "foundation/core/ZYLCallback.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

namespace zyl {

ZYLCallbackTable& ZYLCallbackTable::shared()
{
    static ZYLCallbackTable* table = rt::make<ZYLCallbackTable>().leakRef();
    return *table;
}

rt::Ref<ZYLCallback> ZYLCallbackTable::objectForKey(const std::string& key) const
{
    std::lock_guard guard { m_lock };
    auto found = m_callbacks.find(key);
    return found == m_callbacks.end() ? nullptr : found->second;
}

void ZYLCallbackTable::setObject(rt::Ref<ZYLCallback> callback, const std::string& key)
{
    std::lock_guard guard { m_lock };
    m_callbacks[key] = std::move(callback);
}

void ZYLCallbackTable::removeObjectForKey(const std::string& key)
{
    rt::Ref<ZYLCallback> removed;
    std::lock_guard guard { m_lock };
    if (auto found = m_callbacks.find(key); found != m_callbacks.end()) {
        // Released after the lock: the callback may hold the last reference to a bridge block whose
        // teardown reaches back here.
        removed = std::move(found->second);
        m_callbacks.erase(found);
    }
}

size_t ZYLCallbackTable::count() const
{
    std::lock_guard guard { m_lock };
    return m_callbacks.size();
}

rt::Ref<ZYLCallback> ZYLCallbackTable::findOrAdd(
    const std::string& key, const std::function<rt::Ref<ZYLCallback>()>& make)
{
    std::lock_guard guard { m_lock };
    auto& slot = m_callbacks[key];
    if (!slot)
        slot = make();
    return slot;
}

RT_IMPLEMENT(ZYLCallbackTable) { }

rt::Ref<rt::Block> ZYLCallback::wxCallabck() const
{
    std::lock_guard guard { m_lock };
    return m_wxCallabck;
}

void ZYLCallback::setWxCallabck(rt::Ref<rt::Block> block)
{
    std::lock_guard guard { m_lock };
    m_wxCallabck = std::move(block);
}

String ZYLCallback::callbackName() const
{
    std::lock_guard guard { m_lock };
    return m_callbackName;
}

void ZYLCallback::setCallbackName(String name)
{
    std::lock_guard guard { m_lock };
    m_callbackName = std::move(name);
}

rt::Ref<NSDictionary> ZYLCallback::messageFor(const std::vector<Any>& values) const
{
    auto params = NSMutableArray::array();
    for (const auto& value : values) {
        rt::Id object = toObject(value);
        params->addObject(object ? object : rt::Id(NSNull::null()));
    }
    auto message = NSMutableDictionary::dictionary();
    message->setObject(NSString::string("params"), "type");
    message->setObject(NSNumber::numberWithBool(true), "keepAlive");
    message->setObject(NSNumber::numberWithLongLong(m_callbackId), "id");
    message->setObject(NSString::stringWithUTF16(callbackName()), "name");
    message->setObject(params, "params");
    return message;
}

void ZYLCallback::callAsFunction(const std::vector<Any>& values)
{
    rt::Ref<rt::Block> block = wxCallabck();
    if (!block)
        return;
    block->call<void>(rt::Id(messageFor(values)), JZZYLBlockType::Message);
    if (!m_keepAlive) {
        if (auto table = m_callbackTable.lock())
            table->removeObjectForKey(ZYLCallbackTable::keyFor(m_callbackId));
    }
}

namespace {
// The runtime's way in: the values arrive as one array.
void callAsFunctionObject(ZYLCallback* callback, const NSArray* values)
{
    std::vector<Any> items;
    if (values) {
        for (const auto& item : *values)
            items.push_back(Any(item));
    }
    callback->callAsFunction(items);
}
} // namespace

RT_IMPLEMENT(ZYLCallback)
{
    cls.property<&ZYLCallback::wxCallabck, &ZYLCallback::setWxCallabck>("wxCallabck", rt::Ownership::Copy);
    cls.property<&ZYLCallback::callbackId, &ZYLCallback::setCallbackId>("callbackId");
    cls.property<&ZYLCallback::keepAlive, &ZYLCallback::setKeepAlive>("keepAlive");
    cls.property<&ZYLCallback::callbackTable, &ZYLCallback::setCallbackTable>(
        "callbackTable", rt::Ownership::Weak);
    cls.property<&ZYLCallback::callbackName, &ZYLCallback::setCallbackName>(
        "callbackName", rt::Ownership::Copy);
    cls.method<&callAsFunctionObject>("callAsFunction:");
}

rt::Ref<rt::Block> makeBridgeCallback(std::function<void(rt::Id value, JZZYLBlockType kind)> body)
{
    return rt::Block::make(
        [body = std::move(body)](rt::Id value, JZZYLBlockType kind) { body(std::move(value), kind); });
}

} // namespace zyl
