#include "platform/kivbase/WXPage.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSData.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/web/WebConsole.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The open pages, for the idle check of the whole program. Main thread only.
std::vector<WXPage*>& openPages()
{
    static std::vector<WXPage*> pages;
    return pages;
}

uint64_t g_nextInstance = 1;

// Lives as long as the module keeps a callback: once the module lets it go, nobody can answer it
// any more and the page stops holding the script function for it.
struct CallbackTicket final {
    std::weak_ptr<WXPage> page;
    uint64_t id { 0 };
    std::function<void(WXPage&, uint64_t)> forget;
    ~CallbackTicket()
    {
        dsp::Queue::main().async([page = std::move(page), id = id, forget = std::move(forget)] {
            if (auto alive = page.lock())
                forget(*alive, id);
        });
    }
};

// The script name of an exported selector: the part before its first colon.
std::string scriptName(std::string_view selector)
{
    return std::string(selector.substr(0, selector.find(':')));
}

std::string failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown error";
    }
}

} // namespace

bool WXPage::isBundleURL(const NSURL* url)
{
    if (!url || !url->isFileURL())
        return false;
    std::string path = url->path();
    std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    constexpr std::string_view suffix = ".weex.js";
    return name.size() > suffix.size() && name.ends_with(suffix);
}

std::shared_ptr<WXPage> WXPage::create(rt::Ref<NSURL> bundle, std::string_view appId)
{
    std::shared_ptr<WXPage> page(new WXPage(std::move(bundle), std::string(appId)));
    page->install();
    openPages().push_back(page.get());
    if (auto manager = WXSDKManager::bridgeManagerForAppID(page->m_appId))
        manager->setTopInstance(page->m_instance);
    return page;
}

WXPage::WXPage(rt::Ref<NSURL> bundle, std::string appId)
    : m_bundle { std::move(bundle) }
    , m_appId { std::move(appId) }
    , m_instanceId { std::to_string(g_nextInstance++) }
{
}

WXPage::~WXPage()
{
    close();
    // The last holder may be a native function of the page's own context (a module call that closed
    // its window): the context must not go from inside it, so it goes in a later turn.
    dsp::Queue::main().async([page = std::move(m_page)] {});
}

size_t WXPage::allPendingCallbacks()
{
    size_t total = 0;
    for (auto* page : openPages())
        total += page->m_pending;
    return total;
}

void WXPage::install()
{
    m_page = webpage::WebPage::create(m_bundle, {});
    m_instance = rt::make<WXSDKInstance>(rt::make<WXJSCoreBridge>(m_page->jsContext()), nsstr(m_instanceId));
    auto& context = m_page->context();
    auto weex = context.makeObject();
    auto config = context.makeObject();
    (void)config.set("bundleUrl", context.makeString(m_bundle ? m_bundle->absoluteString() : std::string()));
    (void)config.set("instanceId", context.makeString(m_instanceId));
    (void)weex.set("config", config);
    std::weak_ptr<WXPage> weak = weak_from_this();
    (void)weex.set("requireModule",
        context.makeFunction(
            "requireModule", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
                auto page = weak.lock();
                if (!page || page->m_closed || args.empty())
                    return c.undefined();
                auto name = args[0].toString();
                return name ? page->moduleObject(c, *name) : c.undefined();
            }));
    installComponents(context, weex);
    (void)context.globalObject().set("weex", weex);
    // The holders through which a page hands its byte buffers to typed-script code, and the text
    // codecs over them. They belong to the typed-script runtime, so they are offered only when it
    // is loaded.
    for (std::string_view name :
        { "ArrayBufferWrapper", "TypedArrayWrapper", "KivTextDecoder", "KivTextEncoder" })
        if (auto* cls = rt::classFromString(name))
            m_page->jsContext()->setObjectForKeyedSubscript(cls, nsstr(name).get());
}

bool WXPage::run()
{
    if (m_closed)
        return false;
    std::string source;
    bool read = false;
    if (isBundleURL(m_bundle.get())) {
        if (auto data = NSData::dataWithContentsOfFile(m_bundle->path())) {
            source = std::string(data->view());
            read = true;
        }
    }
    if (!read) {
        webconsole::write(webconsole::Level::Error,
            "weex: cannot read the bundle "
                + (m_bundle ? m_bundle->absoluteString() : std::string("(none)")));
        return false;
    }
    m_page->runScript(source, m_bundle->absoluteString(), 1);
    return true;
}

void WXPage::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (auto manager = WXSDKManager::bridgeManagerForAppID(m_appId);
        manager && manager->topInstance().get() == m_instance.get())
        manager->setTopInstance(nullptr);
    std::erase(openPages(), this);
    closeComponents();
    if (m_page) {
        m_page->detach();
        // A buffer holder the page made holds its buffer's value, and through it the context: the
        // holders the page no longer reaches must be collected now, or the context never goes.
        m_page->context().garbageCollect();
    }
    m_callbacks.clear();
    m_modules.clear();
    m_pending = 0;
}

jsc::Value WXPage::moduleObject(jsc::Context& context, std::string_view name)
{
    auto found = m_modules.find(name);
    if (found == m_modules.end()) {
        rt::Id module = WXSDKEngine::makeModule(name, m_instance);
        if (!module) {
            webconsole::write(webconsole::Level::Warn, "weex: no module named \"" + std::string(name) + "\"");
            return context.undefined();
        }
        found = m_modules.emplace(std::string(name), module).first;
    }
    rt::Id module = found->second;
    auto exported = WXSDKEngine::exportedMethods(module->isa());
    auto object = context.makeObject();
    std::weak_ptr<WXPage> weak = weak_from_this();
    for (bool synchronous : { true, false }) {
        for (const auto& selector : synchronous ? exported.sync : exported.async) {
            // The selector is found once here rather than by its text at every call.
            rt::SEL method = rt::sel(selector);
            bool inOrder = std::count(selector.begin(), selector.end(), ':') > 2;
            auto function = [weak, module, method, inOrder, synchronous](
                                jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
                auto page = weak.lock();
                if (!page || page->m_closed)
                    return c.undefined();
                return page->callMethod(c, module, method, inOrder, synchronous, args);
            };
            (void)object.set(scriptName(selector), context.makeFunction(scriptName(selector), function));
        }
    }
    return object;
}

rt::Ref<rt::Block> WXPage::callbackFor(const jsc::Value* function, bool synchronous)
{
    if (!function || !function->isFunction()) {
        // Nobody to answer: one block that drops answers serves every such call. It is permanent,
        // so a module may keep what it makes for it rather than make it again for every call.
        static rt::Block* const drop = [] {
            auto block = rt::Block::make([](rt::Id, bool) {});
            block->makePermanent();
            return block.leakRef();
        }();
        return rt::Ref<rt::Block>(drop);
    }
    uint64_t id = m_nextCallback++;
    m_callbacks.emplace(id, Held { *function, !synchronous });
    if (!synchronous)
        ++m_pending;
    auto ticket = std::make_shared<CallbackTicket>();
    ticket->page = weak_from_this();
    ticket->id = id;
    ticket->forget = [](WXPage& page, uint64_t id) { page.forget(id); };
    return rt::Block::make([ticket](rt::Id result, bool keepAlive) {
        dsp::Queue::main().async([page = ticket->page, id = ticket->id, result, keepAlive] {
            if (auto alive = page.lock())
                alive->answer(id, result, keepAlive);
        });
    });
}

jsc::Value WXPage::callMethod(jsc::Context& context, const rt::Id& module, rt::SEL method, bool inOrder,
    bool synchronous, std::span<const jsc::Value> args)
{
    rt::Id result;
    try {
        // The page made functions only for the selectors the module exported, so a call goes
        // straight to its method rather than asking the module for its exports every time.
        if (inOrder) {
            result = invokeInOrder(module, method, synchronous, args);
        } else {
            // (argument, callback), or the callback alone.
            size_t callbackAt = args.size() == 1 && args[0].isFunction() ? 0 : 1;
            bool hasArgument = callbackAt == 1 && !args.empty();
            rt::Id argument = hasArgument ? m_page->jsContext()->objectFor(args[0]) : nullptr;
            auto callback = callbackFor(args.size() > callbackAt ? &args[callbackAt] : nullptr, synchronous);
            if (synchronous)
                result = rt::send<rt::Id>(module, method, std::move(argument), std::move(callback));
            else
                rt::send(module, method, std::move(argument), std::move(callback));
        }
    } catch (...) {
        webconsole::write(webconsole::Level::Error,
            "weex: " + scriptName(rt::selName(method)) + " failed: " + failureText(std::current_exception()));
        return context.undefined();
    }
    if (!synchronous || !result)
        return context.undefined();
    auto& jsContext = *m_page->jsContext();
    try {
        return jsContext.valueFor(result.get());
    } catch (...) {
        // An answer the page cannot hold comes as its description rather than as a failure.
        return context.makeString(result->describe());
    }
}

rt::Id WXPage::invokeInOrder(
    const rt::Id& module, rt::SEL selector, bool synchronous, std::span<const jsc::Value> args)
{
    // A method of several parts takes the page's arguments in order; where its signature has a
    // block, the callback made of the page's function in that place goes (a block that drops
    // answers when the page passed none there). Arguments the page left out are nothing or zero,
    // and a scalar that the page's value does not fit is zero too.
    auto signature = rt::methodSignatureFor(module.get(), selector);
    if (!signature)
        rt::raiseUnrecognized(module.get(), selector);
    auto& jsContext = *m_page->jsContext();
    auto invocation = rt::Invocation::withSignature(signature);
    invocation->setTarget(module);
    invocation->setSelector(selector);
    for (size_t index = 2; index < signature->numberOfArguments(); ++index) {
        size_t at = index - 2;
        const jsc::Value* value = at < args.size() ? &args[at] : nullptr;
        std::string_view type = rt::encoding::stripQualifiers(signature->argumentType(index));
        if (type == "@?") {
            auto callback = callbackFor(value, synchronous);
            rt::Object* raw = callback.get();
            invocation->setArgument(&raw, index);
            continue;
        }
        rt::Id object = value && !value->isUndefined() ? jsContext.objectFor(*value) : nullptr;
        const auto& layout = signature->argumentLayout(index);
        if (layout.family == rt::encoding::Family::Object) {
            rt::Object* raw = object.get();
            invocation->setArgument(&raw, index);
            continue;
        }
        std::vector<unsigned char> bytes(std::max<size_t>(layout.size, sizeof(void*)), 0);
        if (!object || !unboxValue(object.get(), type, bytes.data()))
            std::fill(bytes.begin(), bytes.end(), 0);
        invocation->setArgument(bytes.data(), index);
    }
    invocation->invoke();
    if (!synchronous || signature->returnLayout().family != rt::encoding::Family::Object)
        return nullptr;
    rt::Object* returned = nullptr;
    invocation->getReturnValue(&returned);
    return rt::Id(returned);
}

void WXPage::answer(uint64_t id, rt::Id result, bool keepAlive)
{
    if (m_closed)
        return;
    auto found = m_callbacks.find(id);
    if (found == m_callbacks.end())
        return;
    jsc::Value function = found->second.function;
    if (found->second.pending) {
        found->second.pending = false;
        --m_pending;
    }
    if (!keepAlive)
        m_callbacks.erase(found);
    auto& jsContext = *m_page->jsContext();
    jsc::Value value;
    try {
        value = result ? jsContext.valueFor(result.get()) : jsContext.context().undefined();
    } catch (...) {
        value = jsContext.context().makeString(result->describe());
    }
    auto called = function.call(
        jsContext.context().undefined(), { value, jsContext.context().makeBoolean(keepAlive) });
    if (!called)
        m_page->reportUncaught(called.error());
}

void WXPage::forget(uint64_t id)
{
    auto found = m_callbacks.find(id);
    if (found == m_callbacks.end())
        return;
    if (found->second.pending)
        --m_pending;
    m_callbacks.erase(found);
}
