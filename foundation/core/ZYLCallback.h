// Script callbacks: a script function travels to native code as a numeric callback id, and the
// callback table turns it into a ZYLCallback whose call sends a callback message back to the page:
// {"type": "params", "keepAlive": true, "id": callback id, "name": callback name, "params": [values]}.
//
// The table is process-wide and locked: argument conversion fills it on the weex module thread while
// a callback may be called, and may remove itself, on any thread.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/core/JZZYLProxy.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class NSDictionary;

namespace zyl {

class ZYLCallback;

// The process-wide callback table, keyed "zylcallbackid_<id>".
class ZYLCallbackTable final : public rt::Object {
    RT_CLASS(ZYLCallbackTable, rt::Object)
public:
    // Made on first use; lives for the process.
    static ZYLCallbackTable& shared();
    static std::string keyFor(long long callbackId) { return "zylcallbackid_" + std::to_string(callbackId); }

    rt::Ref<ZYLCallback> objectForKey(const std::string& key) const;
    void setObject(rt::Ref<ZYLCallback> callback, const std::string& key);
    void removeObjectForKey(const std::string& key);
    size_t count() const;
    // The existing callback under the key, or `make()` stored there; one step under the lock.
    rt::Ref<ZYLCallback> findOrAdd(const std::string& key, const std::function<rt::Ref<ZYLCallback>()>& make);

private:
    mutable std::mutex m_lock;
    std::unordered_map<std::string, rt::Ref<ZYLCallback>> m_callbacks;
};

class ZYLCallback final : public rt::Object {
    RT_CLASS(ZYLCallback, rt::Object)
public:
    ZYLCallback() = default;

    // The bridge callback block (value, JZZYLBlockType), or nothing.
    rt::Ref<rt::Block> wxCallabck() const;
    void setWxCallabck(rt::Ref<rt::Block> block);
    long long callbackId() const { return m_callbackId; }
    void setCallbackId(long long id) { m_callbackId = id; }
    bool keepAlive() const { return m_keepAlive; }
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    rt::Ref<ZYLCallbackTable> callbackTable() const { return m_callbackTable.lock(); }
    void setCallbackTable(const rt::Ref<ZYLCallbackTable>& table) { m_callbackTable = table; }
    String callbackName() const;
    void setCallbackName(String name);

    // Sends the values to the page as one callback message (nothing without a bridge block); a
    // callback made without keep-alive then leaves the table.
    void callAsFunction(const std::vector<Any>& values);
    template <class... A> void operator()(const A&... values) { callAsFunction({ Any(values)... }); }

    // The callback message for these values.
    rt::Ref<NSDictionary> messageFor(const std::vector<Any>& values) const;

private:
    mutable std::mutex m_lock;
    rt::Ref<rt::Block> m_wxCallabck;
    long long m_callbackId { 0 };
    bool m_keepAlive { false };
    rt::Weak<ZYLCallbackTable> m_callbackTable;
    String m_callbackName;
};

// The bridge callback block over a C++ function, as the weex module makes one per call.
rt::Ref<rt::Block> makeBridgeCallback(std::function<void(rt::Id value, JZZYLBlockType kind)> body);

} // namespace zyl
