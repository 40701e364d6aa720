// The page's side of its components: `weex.createElement(type, options)` and the element objects it
// answers. Each element is the script face of one component of the page's component manager; the
// handlers of the events the page listens to live here, and an event a component fires reaches its
// handler in a later turn on the page's thread.
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPage.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/web/WebConsole.h"

#include <chrono>
#include <cmath>
#include <set>

namespace {

// A dictionary of the script value, or nothing when it is none.
rt::Ref<NSDictionary> elementDictionary(JSContext& jsContext, const jsc::Value& value)
{
    if (!value.isObject() || value.kind() == jsc::Kind::Function)
        return nullptr;
    return rt::dynamicCast<NSDictionary>(jsContext.objectFor(value));
}

// A property of an object, undefined when there is none or reading it threw.
jsc::Value elementProperty(const jsc::Value& object, std::string_view name)
{
    if (!object.isObject())
        return {};
    auto value = object.get(name);
    return value ? *value : jsc::Value();
}

// A text value as UTF-8, or the empty text for anything else.
std::string elementText(const jsc::Value& value)
{
    if (value.kind() != jsc::Kind::String)
        return {};
    auto text = value.toString();
    return text ? *text : std::string();
}

// A component hook that throws is the component's fault: the page hears of it on its console and
// gets its plain failure answer instead of an exception.
template <class F> auto elementGuarded(std::string_view what, F&& body, decltype(body()) failure)
{
    std::string reason;
    try {
        return body();
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "an unknown error";
    }
    webconsole::write(webconsole::Level::Error, "weex: " + std::string(what) + " failed: " + reason);
    return failure;
}

jsc::Value elementArgument(std::span<const jsc::Value> args, size_t index)
{
    return index < args.size() ? args[index] : jsc::Value();
}

} // namespace

void WXPage::installComponents(jsc::Context& context, const jsc::Value& weex)
{
    std::weak_ptr<WXPage> weak = weak_from_this();
    (void)weex.set("createElement",
        context.makeFunction(
            "createElement", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
                auto page = weak.lock();
                if (!page || page->m_closed)
                    return c.null();
                return elementGuarded(
                    "createElement", [&] { return page->createElement(c, args); }, c.null());
            }));
    m_instance->componentManager()->setEventSink(
        [weak](const std::string& ref, const std::string& type, rt::Ref<NSDictionary> params) {
            dsp::Queue::main().async([weak, ref, type, params = std::move(params)] {
                if (auto page = weak.lock())
                    page->deliverEvent(ref, type, params);
            });
        });
}

jsc::Value WXPage::createElement(jsc::Context& context, std::span<const jsc::Value> args)
{
    auto warn = [&](const std::string& text) {
        webconsole::write(webconsole::Level::Warn, "weex: createElement: " + text);
        return context.null();
    };
    std::string type = elementText(elementArgument(args, 0));
    if (type.empty())
        return warn("the type must be a text");
    jsc::Value options = elementArgument(args, 1);
    bool hasOptions = options.isObject() && options.kind() != jsc::Kind::Function;
    if (!options.isUndefined() && !options.isNull() && !hasOptions)
        return warn("the options must be an object");
    auto& jsContext = *m_page->jsContext();
    rt::Ref<NSDictionary> styles = elementDictionary(jsContext, elementProperty(options, "styles"));
    rt::Ref<NSDictionary> attributes = elementDictionary(jsContext, elementProperty(options, "attributes"));
    std::map<std::string, jsc::Value, std::less<>> handlers;
    std::vector<std::string> events;
    jsc::Value listed = elementProperty(options, "events");
    for (const auto& name : listed.isObject() ? listed.keys() : std::vector<std::string>()) {
        jsc::Value handler = elementProperty(listed, name);
        if (handler.kind() == jsc::Kind::Function) {
            handlers.emplace(name, handler);
            events.push_back(name);
        }
    }
    std::string parentRef;
    if (jsc::Value parent = elementProperty(options, "parent"); !parent.isUndefined() && !parent.isNull()) {
        parentRef = elementText(elementProperty(parent, "ref"));
        if (parentRef.empty() || !m_elements.contains(parentRef))
            return warn("the parent is no element of this page");
    }
    long index = -1;
    if (jsc::Value at = elementProperty(options, "index"); at.kind() == jsc::Kind::Number) {
        auto number = at.toNumber();
        index = number && std::isfinite(*number) && *number >= 0 && *number < 1e9 ? static_cast<long>(*number)
                                                                                  : -1;
    }
    auto manager = m_instance->componentManager();
    auto created = manager->createComponent(type, styles, attributes, events, m_instance, parentRef, index);
    if (!created.component)
        return warn(created.error);
    std::string ref = created.component->ref()->utf8();
    jsc::Value object = elementObject(context, ref, type);
    m_elements.emplace(ref, Element { object, std::move(handlers) });
    return object;
}

jsc::Value WXPage::elementObject(jsc::Context& context, const std::string& ref, const std::string& type)
{
    auto object = context.makeObject();
    using Flags = jsc::PropertyAttributes;
    (void)object.set("ref", context.makeString(ref), Flags::ReadOnly | Flags::DontDelete);
    (void)object.set("type", context.makeString(type), Flags::ReadOnly | Flags::DontDelete);
    std::weak_ptr<WXPage> weak = weak_from_this();
    // Each method answers whether the element was still on the page.
    using Method = bool (*)(WXPage&, const std::string&, std::span<const jsc::Value>);
    struct Row {
        const char* name;
        Method method;
    };
    static constexpr Row kElementMethods[] = {
        { "updateAttributes",
            [](WXPage& page, const std::string& ref, std::span<const jsc::Value> args) {
                auto& js = *page.m_page->jsContext();
                auto value = args.empty() ? jsc::Value() : args[0];
                auto update = elementDictionary(js, value);
                return page.m_instance->componentManager()->updateAttributes(ref, update);
            } },
        { "updateStyles",
            [](WXPage& page, const std::string& ref, std::span<const jsc::Value> args) {
                auto& js = *page.m_page->jsContext();
                auto value = args.empty() ? jsc::Value() : args[0];
                auto update = elementDictionary(js, value);
                return page.m_instance->componentManager()->updateStyles(ref, update);
            } },
        { "addEvent",
            [](WXPage& page, const std::string& ref, std::span<const jsc::Value> args) {
                auto found = page.m_elements.find(ref);
                if (found == page.m_elements.end())
                    return false;
                if (args.size() < 2 || args[0].kind() != jsc::Kind::String
                    || args[1].kind() != jsc::Kind::Function)
                    return false;
                auto name = args[0].toString();
                if (!name || name->empty())
                    return false;
                found->second.handlers.insert_or_assign(*name, args[1]);
                return page.m_instance->componentManager()->addEvent(ref, *name);
            } },
        { "removeEvent",
            [](WXPage& page, const std::string& ref, std::span<const jsc::Value> args) {
                auto found = page.m_elements.find(ref);
                if (found == page.m_elements.end() || args.empty() || args[0].kind() != jsc::Kind::String)
                    return false;
                auto name = args[0].toString();
                if (!name)
                    return false;
                if (auto handler = found->second.handlers.find(*name);
                    handler != found->second.handlers.end())
                    found->second.handlers.erase(handler);
                return page.m_instance->componentManager()->removeEvent(ref, *name);
            } },
        { "remove",
            [](WXPage& page, const std::string& ref, std::span<const jsc::Value>) {
                bool removed = page.m_instance->componentManager()->removeComponent(ref);
                page.forgetRemovedElements();
                return removed;
            } },
    };
    for (const auto& row : kElementMethods) {
        (void)object.set(row.name,
            context.makeFunction(row.name,
                [weak, ref, method = row](
                    jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
                    auto page = weak.lock();
                    if (!page || page->m_closed)
                        return c.makeBoolean(false);
                    bool done = elementGuarded(
                        method.name, [&] { return method.method(*page, ref, args); }, false);
                    return c.makeBoolean(done);
                }),
            Flags::DontEnum);
    }
    // The methods the component's class exports, named as requireModule names a module's: the
    // selector up to its first colon. The element's own members keep their names.
    auto component = m_instance->componentManager()->componentForRef(ref);
    auto exported = component ? WXSDKEngine::exportedMethods(component->isa()) : WXExportedMethods {};
    std::set<std::string, std::less<>> taken { "ref", "type" };
    for (const auto& row : kElementMethods)
        taken.emplace(row.name);
    for (const auto* list : { &exported.async, &exported.sync }) {
        for (const auto& selector : *list) {
            std::string name = selector.substr(0, selector.find(':'));
            if (name.empty() || !taken.insert(name).second)
                continue;
            bool takesArgument = selector.find(':') != std::string::npos;
            (void)object.set(name,
                context.makeFunction(name,
                    [weak, ref, name, selector, takesArgument](
                        jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
                        auto page = weak.lock();
                        if (!page || page->m_closed)
                            return c.makeBoolean(false);
                        bool done = elementGuarded(
                            name,
                            [&] {
                                rt::Id argument;
                                if (takesArgument && !args.empty())
                                    argument = page->m_page->jsContext()->objectFor(args[0]);
                                return page->m_instance->componentManager()->callComponentMethod(
                                    ref, selector, std::move(argument));
                            },
                            false);
                        return c.makeBoolean(done);
                    }),
                Flags::DontEnum);
        }
    }
    return object;
}

void WXPage::forgetRemovedElements()
{
    auto manager = m_instance->componentManager();
    std::erase_if(m_elements, [&](const auto& entry) { return !manager->componentForRef(entry.first); });
}

void WXPage::deliverEvent(const std::string& ref, const std::string& type, rt::Ref<NSDictionary> params)
{
    if (m_closed)
        return;
    auto element = m_elements.find(ref);
    if (element == m_elements.end())
        return;
    auto handler = element->second.handlers.find(type);
    if (handler == element->second.handlers.end())
        return;
    jsc::Value function = handler->second;
    jsc::Value target = element->second.object;
    auto& jsContext = *m_page->jsContext();
    auto& context = jsContext.context();
    jsc::Value detail = context.null();
    if (params) {
        try {
            detail = jsContext.valueFor(params.get());
        } catch (...) {
            detail = context.makeString(params->describe());
        }
    }
    auto event = context.makeObject();
    (void)event.set("type", context.makeString(type));
    (void)event.set("target", target);
    (void)event.set("detail", detail);
    auto called = function.call(target, { event });
    if (!called)
        m_page->reportUncaught(called.error());
}

void WXPage::closeComponents()
{
    m_elements.clear();
    if (!m_instance)
        return;
    auto manager = m_instance->componentManager();
    manager->setEventSink(nullptr);
    manager->removeAll();
    if (auto root = manager->rootView())
        root->removeFromSuperview();
}
