#include "platform/kivbase/WXComponentManager.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/runtime/Class.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <cmath>

// The view a weex page's top-level components sit in: a change of its size lays them out again.
class WXRootView final : public UIView {
    RT_CLASS(WXRootView, UIView)
public:
    rt::Weak<WXComponentManager> manager;

protected:
    void boundsDidChange() override
    {
        if (auto owner = manager.lock())
            owner->setNeedsLayout();
    }
};

RT_IMPLEMENT(WXRootView) { }

RT_IMPLEMENT(WXComponentManager) { }

WXComponentManager::WXComponentManager()
{
    auto root = rt::make<WXRootView>();
    root->manager = rt::Weak<WXComponentManager>(this);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_rootView = root;
}

WXComponentManager::~WXComponentManager()
{
    removeAll();
}

WXComponentManager::Created WXComponentManager::createComponent(std::string_view type,
    const rt::Ref<NSDictionary>& styles, const rt::Ref<NSDictionary>& attributes,
    const std::vector<std::string>& events, const rt::Ref<WXSDKInstance>& instance,
    std::string_view parentRef, long index)
{
    rt::Class* cls = WXSDKEngine::componentClassForType(type);
    if (!cls)
        return { nullptr, "no component type \"" + std::string(type) + "\"" };
    if (!cls->isSubclassOf(WXComponent::staticClass()))
        return { nullptr, "the class of component type \"" + std::string(type) + "\" is no component" };
    rt::Ref<WXComponent> parent;
    if (!parentRef.empty()) {
        parent = componentForRef(parentRef);
        if (!parent)
            return { nullptr, "no element " + std::string(parentRef) + " to place it in" };
    }
    auto list = NSMutableArray::array();
    for (const auto& name : events)
        list->addObject(nsstr(name));
    std::string ref = std::to_string(m_nextRef++);
    auto made = rt::dynamicCast<WXComponent>(cls->alloc());
    if (!made)
        return { nullptr, "the class of component type \"" + std::string(type) + "\" is no component" };
    auto component = made->initWithRef(nsstr(ref), nsstr(type), styles, attributes, list, instance);
    if (!component)
        return { nullptr, "component type \"" + std::string(type) + "\" refused to be made" };
    m_byRef.emplace(ref, component);
    if (parent) {
        auto& siblings = parent->m_subcomponents;
        size_t at
            = index < 0 || static_cast<size_t>(index) > siblings.size() ? siblings.size() : size_t(index);
        siblings.insert(siblings.begin() + static_cast<long>(at), component);
        component->m_supercomponent = parent;
        if (parent->isViewLoaded())
            parent->insertSubview(component.get(), static_cast<long>(at));
    } else {
        size_t at
            = index < 0 || static_cast<size_t>(index) > m_topLevel.size() ? m_topLevel.size() : size_t(index);
        m_topLevel.insert(m_topLevel.begin() + static_cast<long>(at), component);
        if (auto view = component->view()) {
            long count = static_cast<long>(m_rootView->subviews().size());
            m_rootView->insertSubviewAtIndex(view, std::min(static_cast<long>(at), count));
        }
    }
    setNeedsLayout();
    return { component, {} };
}

rt::Ref<WXComponent> WXComponentManager::componentForRef(std::string_view ref) const
{
    auto found = m_byRef.find(ref);
    return found == m_byRef.end() ? nullptr : found->second;
}

bool WXComponentManager::updateAttributes(std::string_view ref, const rt::Ref<NSDictionary>& attributes)
{
    auto component = componentForRef(ref);
    if (!component)
        return false;
    auto update = attributes ? attributes : NSDictionary::dictionary({});
    component->m_attributes->addEntriesFromDictionary(update.get());
    component->updateAttributes(update);
    return true;
}

bool WXComponentManager::updateStyles(std::string_view ref, const rt::Ref<NSDictionary>& styles)
{
    auto component = componentForRef(ref);
    if (!component)
        return false;
    auto update = styles ? styles : NSDictionary::dictionary({});
    component->m_styles->addEntriesFromDictionary(update.get());
    component->m_cssNode.applyStyles(update.get());
    component->applyViewStyles(update.get());
    component->updateStyles(update);
    if (component->m_cssNode.isDirty())
        setNeedsLayout();
    return true;
}

bool WXComponentManager::addEvent(std::string_view ref, std::string_view eventName)
{
    auto component = componentForRef(ref);
    if (!component)
        return false;
    auto& events = component->m_events;
    if (std::find(events.begin(), events.end(), eventName) == events.end()) {
        events.emplace_back(eventName);
        component->addEvent(nsstr(eventName));
    }
    return true;
}

bool WXComponentManager::removeEvent(std::string_view ref, std::string_view eventName)
{
    auto component = componentForRef(ref);
    if (!component)
        return false;
    auto& events = component->m_events;
    if (auto found = std::find(events.begin(), events.end(), eventName); found != events.end()) {
        events.erase(found);
        component->removeEvent(nsstr(eventName));
    }
    return true;
}

bool WXComponentManager::callComponentMethod(
    std::string_view ref, std::string_view selectorName, rt::Id argument)
{
    auto component = componentForRef(ref);
    if (!component || selectorName.empty())
        return false;
    auto exported = WXSDKEngine::exportedMethods(component->isa());
    auto exports = [&](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), selectorName) != list.end();
    };
    if (!exports(exported.async) && !exports(exported.sync))
        return false;
    rt::SEL selector = rt::sel(std::string(selectorName));
    switch (std::count(selectorName.begin(), selectorName.end(), ':')) {
    case 0:
        rt::send(component, selector);
        break;
    case 1:
        rt::send(component, selector, std::move(argument));
        break;
    default:
        // Pages hand one argument; a second parameter gets nothing (a longer selector raises).
        rt::send(component, selector, std::move(argument), rt::Id());
        break;
    }
    return true;
}

bool WXComponentManager::removeComponent(std::string_view ref)
{
    auto component = componentForRef(ref);
    if (!component)
        return false;
    component->unloadView();
    if (auto parent = component->supercomponent())
        std::erase(parent->m_subcomponents, component);
    else
        std::erase(m_topLevel, component);
    component->m_supercomponent = rt::Weak<WXComponent>();
    forget(*component);
    setNeedsLayout();
    return true;
}

void WXComponentManager::forget(WXComponent& component)
{
    // Children first, so that a component goes after the ones it holds.
    auto children = std::move(component.m_subcomponents);
    component.m_subcomponents.clear();
    for (auto& child : children) {
        child->m_supercomponent = rt::Weak<WXComponent>();
        forget(*child);
    }
    children.clear();
    if (component.m_ref)
        m_byRef.erase(component.m_ref->utf8());
}

void WXComponentManager::removeAll()
{
    auto topLevel = std::move(m_topLevel);
    m_topLevel.clear();
    for (auto& component : topLevel)
        component->unloadView();
    for (auto& component : topLevel)
        forget(*component);
    topLevel.clear();
    m_byRef.clear();
    m_layoutPending = false;
}

void WXComponentManager::setNeedsLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    dsp::Queue::main().async([weak = rt::Weak<WXComponentManager>(this)] {
        if (auto manager = weak.lock())
            manager->layoutIfNeeded();
    });
}

void WXComponentManager::layoutIfNeeded()
{
    if (!m_layoutPending || m_layingOut)
        return;
    m_layoutPending = false;
    m_layingOut = true;
    CGSize root = m_rootView->bounds().size;
    bool resized = root.width != m_lastRootSize.width || root.height != m_lastRootSize.height;
    m_lastRootSize = root;
    std::vector<rt::Ref<WXComponent>> placed;
    auto topLevel = m_topLevel;
    for (auto& component : topLevel)
        layoutComponent(*component, root, resized, placed);
    m_layingOut = false;
    // Told after the whole pass, parents before children, so each sees its subcomponents placed.
    for (auto& component : placed)
        component->layoutDidFinish();
}

void WXComponentManager::layoutComponent(
    WXComponent& component, CGSize container, bool force, std::vector<rt::Ref<WXComponent>>& placed)
{
    auto& node = component.m_cssNode;
    bool dirty = force || node.isDirty() || !component.m_placed;
    CGRect frame = component.m_calculatedFrame;
    if (dirty) {
        auto length = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
        double left = node.styleLeft().value_or(0);
        double top = node.styleTop().value_or(0);
        double roomWidth = length(container.width - left);
        double roomHeight = length(container.height - top);
        std::optional<double> width = node.styleWidth();
        std::optional<double> height = node.styleHeight();
        if (!width || !height) {
            CGSize wanted { width.value_or(roomWidth), height.value_or(roomHeight) };
            bool measured = false;
            if (auto measure = component.measureBlock()) {
                // A block of another shape is a fault of its component, not of the pass.
                try {
                    wanted = measure->call<CGSize>(
                        CGSize { width.value_or(roomWidth), height.value_or(roomHeight) });
                    measured = true;
                } catch (const rt::Exception&) {
                }
            }
            if (!measured && component.m_defaultSize)
                wanted = *component.m_defaultSize;
            width = width.value_or(wanted.width);
            height = height.value_or(wanted.height);
        }
        frame = CGRect { { left, top }, { length(*width), length(*height) } };
        node.clearDirty();
    }
    bool moved = frame != component.m_calculatedFrame || !component.m_placed;
    bool resized = frame.size != component.m_calculatedFrame.size || !component.m_placed;
    component.m_calculatedFrame = frame;
    if (auto view = component.isViewLoaded() ? component.view() : nullptr) {
        if (moved || view->frame() != frame)
            view->setFrame(frame);
    }
    if (dirty || moved) {
        component.m_placed = true;
        placed.push_back(rt::Ref<WXComponent>(&component));
    }
    auto children = component.m_subcomponents;
    for (auto& child : children)
        layoutComponent(*child, frame.size, force || resized, placed);
}

void WXComponentManager::fireEvent(
    const WXComponent& component, rt::Ref<NSString> eventName, rt::Ref<NSDictionary> params)
{
    if (!m_sink || !component.m_ref || !eventName)
        return;
    m_sink(component.m_ref->utf8(), eventName->utf8(), std::move(params));
}
