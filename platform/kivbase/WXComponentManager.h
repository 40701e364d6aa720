// The components of one weex page: made by registered type, kept by ref, their views placed under
// the page's root view and laid out there, their events handed to whoever listens for the page.
// Main thread only.
//
// Layout: each component's box is its styles' left, top, width and height in the page's points,
// inside its supercomponent's view (the root view for a top-level one); left and top default to 0.
// A width or height the styles leave open comes from the component's measure block, given the
// room left in the container on each side (the given length where there is one); without a block
// it is that room. Passes run a main-loop turn after something asked for one (a new or removed
// component, a style update, setNeedsLayout, a change of the root view's size).
#pragma once

#include "platform/kivbase/WXComponent.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

class NSDictionary;
class UIView;

class WXComponentManager final : public rt::Object {
    RT_CLASS(WXComponentManager, rt::Object)
public:
    WXComponentManager();
    ~WXComponentManager() override;

    // Events that components fire: (ref, event name, parameters or nothing).
    using EventSink = std::function<void(const std::string&, const std::string&, rt::Ref<NSDictionary>)>;
    void setEventSink(EventSink sink) { m_sink = std::move(sink); }

    // The view the top-level components' views sit in; it fills the page.
    const rt::Ref<UIView>& rootView() const { return m_rootView; }

    // Makes a component of the type's registered class with a new ref, initialises it for
    // `instance`, and places it under `parentRef` (top level when empty) at `index` (the end when
    // negative). Answers the component, or the reason it was not made.
    struct Created {
        rt::Ref<WXComponent> component;
        std::string error;
    };
    Created createComponent(std::string_view type, const rt::Ref<NSDictionary>& styles,
        const rt::Ref<NSDictionary>& attributes, const std::vector<std::string>& events,
        const rt::Ref<WXSDKInstance>& instance, std::string_view parentRef, long index);
    rt::Ref<WXComponent> componentForRef(std::string_view ref) const;
    // Merges the update and calls the component's hook; false for an unknown ref.
    bool updateAttributes(std::string_view ref, const rt::Ref<NSDictionary>& attributes);
    bool updateStyles(std::string_view ref, const rt::Ref<NSDictionary>& styles);
    bool addEvent(std::string_view ref, std::string_view eventName);
    bool removeEvent(std::string_view ref, std::string_view eventName);
    // Calls the method the component's class (or a superclass) exports under `selectorName`
    // (WXSDKEngine::exportMethod, either kind): a selector with a colon gets `argument` (which may
    // be nothing), one without gets no argument. Answers whether the component and the exported
    // method exist; a selector of two arguments gets `argument` and nothing (one of more raises).
    // What the method raises goes to the caller.
    bool callComponentMethod(std::string_view ref, std::string_view selectorName, rt::Id argument);
    // Unloads and forgets the component and its subcomponents; false for an unknown ref.
    bool removeComponent(std::string_view ref);
    // Removes every component (the page closes).
    void removeAll();
    size_t componentCount() const { return m_byRef.size(); }

    void setNeedsLayout();
    // Runs a pending pass now.
    void layoutIfNeeded();

    // From WXComponent::fireEvent.
    void fireEvent(const WXComponent& component, rt::Ref<NSString> eventName, rt::Ref<NSDictionary> params);

private:
    void layoutComponent(
        WXComponent& component, CGSize container, bool force, std::vector<rt::Ref<WXComponent>>& placed);
    void forget(WXComponent& component);

    rt::Ref<UIView> m_rootView;
    std::map<std::string, rt::Ref<WXComponent>, std::less<>> m_byRef;
    std::vector<rt::Ref<WXComponent>> m_topLevel;
    EventSink m_sink;
    uint64_t m_nextRef { 1 };
    bool m_layoutPending { false };
    bool m_layingOut { false };
    CGSize m_lastRootSize {};
};
