// A weex page: a bundle of the package run in a script context of its own, which becomes the
// application's top weex instance. The page has the web page environment (console on stdout,
// timers on the main loop, events) and `weex`, through which it reaches registered modules:
// `weex.requireModule(name)` answers an object with one function per exported method.
//
// Everything here runs on the main thread; a module may answer a callback from any thread and the
// answer is handed to the page on the main thread in a later turn.
#pragma once

#include "platform/kivbase/WXSDKManager.h"
#include "platform/uikit/web/WebPage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class NSURL;

class WXPage final : public std::enable_shared_from_this<WXPage> {
public:
    // A page for the bundle at `bundle`, made the top instance of the application `appId`.
    static std::shared_ptr<WXPage> create(rt::Ref<NSURL> bundle, std::string_view appId);
    ~WXPage();
    WXPage(const WXPage&) = delete;
    WXPage& operator=(const WXPage&) = delete;

    // Whether `url` names a weex bundle: a file URL whose path ends in ".weex.js".
    static bool isBundleURL(const NSURL* url);

    const std::string& instanceId() const { return m_instanceId; }
    const rt::Ref<WXSDKInstance>& instance() const { return m_instance; }
    webpage::WebPage& page() { return *m_page; }

    // Reads the bundle and runs it; a bundle that cannot be read is an error line on the console
    // and answers false.
    bool run();
    // Cancels the timers and forgets the callbacks; answers that still arrive are dropped.
    void close();

    // Callbacks of asynchronous calls that have had no answer yet.
    size_t pendingCallbacks() const { return m_pending; }
    // Script functions still held for answers (one-time ones until answered, kept ones as long as
    // the module holds their callback).
    size_t heldCallbacks() const { return m_callbacks.size(); }
    // Pending callbacks of every open page.
    static size_t allPendingCallbacks();

private:
    struct Held final {
        jsc::Value function;
        bool pending { false };
    };

    WXPage(rt::Ref<NSURL> bundle, std::string appId);
    void install();
    jsc::Value moduleObject(jsc::Context& context, std::string_view name);
    // `inOrder`: a method of more than two parts (see invokeInOrder).
    jsc::Value callMethod(jsc::Context& context, const rt::Id& module, rt::SEL method, bool inOrder,
        bool synchronous, std::span<const jsc::Value> args);
    // Calls a method of more than two parts with the page's arguments in order.
    rt::Id invokeInOrder(
        const rt::Id& module, rt::SEL selector, bool synchronous, std::span<const jsc::Value> args);
    // The keep-alive callback of a page function (a block that drops answers for anything else).
    rt::Ref<rt::Block> callbackFor(const jsc::Value* function, bool synchronous);
    void answer(uint64_t id, rt::Id result, bool keepAlive);
    void forget(uint64_t id);

    // Elements: the page's side of its components (WXPageComponents.cpp).
    struct Element final {
        jsc::Value object;
        std::map<std::string, jsc::Value, std::less<>> handlers;
    };
    void installComponents(jsc::Context& context, const jsc::Value& weex);
    jsc::Value createElement(jsc::Context& context, std::span<const jsc::Value> args);
    jsc::Value elementObject(jsc::Context& context, const std::string& ref, const std::string& type);
    void deliverEvent(const std::string& ref, const std::string& type, rt::Ref<class NSDictionary> params);
    void forgetRemovedElements();
    void closeComponents();

    rt::Ref<NSURL> m_bundle;
    std::string m_appId;
    std::string m_instanceId;
    std::shared_ptr<webpage::WebPage> m_page;
    rt::Ref<WXSDKInstance> m_instance;
    std::map<std::string, rt::Id, std::less<>> m_modules;
    std::map<uint64_t, Held> m_callbacks;
    uint64_t m_nextCallback { 1 };
    size_t m_pending { 0 };
    bool m_closed { false };
    std::map<std::string, Element, std::less<>> m_elements;
};
