// The base of native view components written in typed script. The weex runtime makes a subclass by
// the type name the application registered for it (`WXSDKEngine::registerComponent`) and drives it
// through JZKivComponent's life; this class turns that life into the script's hooks, sets the
// component's own properties from its attributes through the model mapper, runs the property
// watchers the script registered and forwards events to the page. `ZYLContainer` is the same base
// for components that hold children. Main thread only; nothing is locked.
//
// Script names with a "__$$" or "__" prefix are bound under those selectors; their C++ members drop
// the prefix (`__$$init` is `scriptInit`, `__$$emit:` `emit`, `__$$watch::` `watch`, `__callWatch::`
// `callWatch`, `__$$el` `el`, `__watchMap` `watchMap`).
#pragma once

#include "platform/kivbase/WXComponent.h"

class NSMutableDictionary;

namespace zyl {

class ZYLComponent : public JZKivComponent {
    RT_CLASS(ZYLComponent, JZKivComponent)
public:
    // Hooks for subclasses; each does nothing in the base unless said.
    virtual void scriptInit() { }
    virtual void created() { }
    virtual void NVBeforeLoad() { }
    // The component's view; a new plain view in the base.
    virtual rt::Ref<UIView> NVLoad();
    // Calls onViewLayout in the base.
    virtual void NVLoaded();
    virtual void onViewLayout() { }
    virtual void NVLayouted() { }
    virtual void NVBeforeUnload() { }
    virtual void NVUnloaded() { }
    virtual void unmounted() { }
    // The size wanted within the constrained size; the zero size in the base.
    virtual CGSize NVMeasure(CGSize constrained);
    virtual void NVUpdateStyles(rt::Ref<NSDictionary>) { }

    // The component driver's calls.
    void onCreateComponentWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type, rt::Ref<NSDictionary> styles,
        rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
        rt::Ref<WXSDKInstance> kivInstance) override;
    void viewWillLoad() override;
    rt::Ref<UIView> loadView() override;
    void viewDidLoad() override;
    void layoutDidFinish() override;
    void viewWillUnload() override;
    void viewDidUnload() override;
    void updateAttributes(rt::Ref<NSDictionary> attributes) override;
    void updateStyles(rt::Ref<NSDictionary> styles) override;
    // A block over NVMeasure: of this component (it holds the component).
    rt::Ref<rt::Block> measureBlock() override;

    // Script-facing members.
    // "__$$emit:" and "__$$emit::": fireEvent:params: with no parameters or with these.
    void emit(rt::Ref<NSString> eventName);
    void emit(rt::Ref<NSString> eventName, rt::Ref<NSDictionary> params);
    // "fireEvent:" (no parameters); "fireEvent::" is the base's fireEvent:params:.
    void fireEvent(rt::Ref<NSString> eventName);
    using WXComponent::fireEvent;
    // "forceUpdate": a layout pass places the component again.
    void forceUpdate() { setNeedsLayout(); }
    // "__$$watch::" and "__$$watch:::": adds a watcher block (new value, current value) of the
    // property `name`; options (a dictionary, or nothing to keep earlier ones) replace the earlier.
    void watch(rt::Ref<NSString> name, rt::Ref<rt::Block> watcher);
    void watch(rt::Ref<NSString> name, rt::Ref<rt::Block> watcher, rt::Ref<NSDictionary> options);
    // "__callWatch::": for each key of `attributes` in order, the key's watchers in registration
    // order with (the attribute's value, the property's current value or the empty text); with
    // `immediateOnly` only keys whose options say "immediate".
    void callWatch(rt::Ref<NSDictionary> attributes, bool immediateOnly);
    // "__$$el": the view.
    rt::Ref<UIView> el() { return view(); }
    // "__watchMap", made on first read.
    rt::Ref<NSMutableDictionary> watchMap();

protected:
    // unmounted, then the base's.
    void dealloc() override;

private:
    rt::Ref<NSMutableDictionary> m_watchMap;
};

// A component that holds children; nothing of its own.
class ZYLContainer : public ZYLComponent {
    RT_CLASS(ZYLContainer, ZYLComponent)
};

} // namespace zyl
