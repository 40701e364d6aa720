// A weex component: the native side of one element of a weex page. The page's component manager
// (WXComponentManager) makes it by the class registered for the element's type, loads its view
// when the element is placed, lays it out, hands it attribute and style updates and the events the
// page listens to, and unloads it when the element is removed or the page closes. Subclasses
// override the hooks; everything runs on the main thread.
//
// Life: initWithRef:type:styles:attributes:events:weexInstance: → (placed) viewWillLoad →
// loadView → viewDidLoad → layoutDidFinish after each layout pass that placed it → updates →
// viewWillUnload → viewDidUnload → dealloc when the last reference goes.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NSArray;
class NSDictionary;
class NSMutableDictionary;
class NSString;
class UIView;
class WXSDKInstance;
class WXComponentManager;

// The layout box of a component as its styles give it, in the page's points: left, top, width and
// height, each absent until set. The manager reads it in each layout pass; a component that
// changes it marks it dirty so that the next pass places it again.
class WXCssNode final {
public:
    std::optional<double> styleLeft() const { return m_left; }
    std::optional<double> styleTop() const { return m_top; }
    std::optional<double> styleWidth() const { return m_width; }
    std::optional<double> styleHeight() const { return m_height; }
    void setStyleLeft(std::optional<double> value) { m_left = value; }
    void setStyleTop(std::optional<double> value) { m_top = value; }
    void setStyleWidth(std::optional<double> value) { m_width = value; }
    void setStyleHeight(std::optional<double> value) { m_height = value; }
    void markDirty() { m_dirty = true; }
    bool isDirty() const { return m_dirty; }
    void clearDirty() { m_dirty = false; }
    // Takes "left", "top", "width" and "height" of a style dictionary that holds them (numbers, or
    // texts such as "12px"); a key that is present but unreadable leaves that side absent.
    void applyStyles(const NSDictionary* styles);

private:
    std::optional<double> m_left;
    std::optional<double> m_top;
    std::optional<double> m_width;
    std::optional<double> m_height;
    bool m_dirty { true };
};

class WXComponent : public rt::Object {
    RT_CLASS(WXComponent, rt::Object)
public:
    WXComponent();
    ~WXComponent() override;

    // "initWithRef:type:styles:attributes:events:weexInstance:": keeps copies of the dictionaries
    // and the event names (texts only), the instance weakly.
    virtual rt::Ref<WXComponent> initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
        rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
        rt::Ref<WXSDKInstance> weexInstance);

    rt::Ref<NSString> ref() const { return m_ref; }
    rt::Ref<NSString> type() const { return m_type; }
    // The current styles and attributes: those of creation with every update merged in.
    rt::Ref<NSDictionary> styles() const;
    rt::Ref<NSDictionary> attributes() const;
    // The names of the events the page listens to.
    rt::Ref<NSArray> events() const;
    rt::Ref<WXSDKInstance> weexInstance() const;
    rt::Ref<WXComponent> supercomponent() const { return m_supercomponent.lock(); }
    const std::vector<rt::Ref<WXComponent>>& subcomponents() const { return m_subcomponents; }

    // The view, loaded on first ask: viewWillLoad, loadView, the view styles, viewDidLoad.
    rt::Ref<UIView> view();
    bool isViewLoaded() const { return static_cast<bool>(m_view); }

    // Hooks. The base's do nothing, except loadView (a plain view).
    virtual void viewWillLoad() { }
    virtual rt::Ref<UIView> loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillUnload() { }
    virtual void viewDidUnload() { }
    // After a layout pass that placed the component (the first, and each one after its box changed
    // or it asked for layout).
    virtual void layoutDidFinish() { }
    // After the manager merged the update into `attributes` / `styles`.
    virtual void updateAttributes(rt::Ref<NSDictionary> attributes);
    virtual void updateStyles(rt::Ref<NSDictionary> styles);
    // After the page began or stopped listening to an event (the name is already in or out of
    // `events`): sets or clears the component's flag for it (eventFlag).
    virtual void addEvent(rt::Ref<NSString> eventName);
    virtual void removeEvent(rt::Ref<NSString> eventName);
    // Where a component keeps whether the page listens to an event: a flag of its own, set from
    // the events given at creation and by addEvent:/removeEvent:. Nothing by default.
    virtual bool* eventFlag(std::string_view) { return nullptr; }
    // Measures a component whose width or height its styles leave open: a block taking the size
    // it may fill (CGSize) and answering the size it wants; nothing when it does not measure.
    // Asked again at each measure, so a block that holds its component is not kept.
    virtual rt::Ref<rt::Block> measureBlock();
    // Places a subcomponent's view (loading it) among this view's subviews at `index` (clamped).
    virtual void insertSubview(WXComponent* subcomponent, long index);

    // Hands an event to the page (on the main thread, in a later turn); it reaches the page only
    // when the page listens to it. Nothing happens once the page is gone.
    void fireEvent(rt::Ref<NSString> eventName, rt::Ref<NSDictionary> params);
    // Asks for a layout pass that places this component again.
    void setNeedsLayout();
    // The frame of the last layout pass, in the supercomponent's view.
    CGRect calculatedFrame() const { return m_calculatedFrame; }
    WXCssNode& flexCssNode() { return m_cssNode; }
    const WXCssNode& flexCssNode() const { return m_cssNode; }
    // "jz_setDefaultWidthPixel:defaultHeightPixel:": the size, in the page's points, of a side the
    // styles leave open when no measure block answers for it (instead of the room left). Asks for
    // a layout pass. A length that is negative or not finite counts as 0.
    void jz_setDefaultWidthPixel(double width, double height);
    // The size given to jz_setDefaultWidthPixel:defaultHeightPixel:, if any.
    std::optional<CGSize> defaultSize() const { return m_defaultSize; }

private:
    friend class WXComponentManager;
    // Unloads the view of this component and its subcomponents (viewWillUnload first, parents
    // before children; viewDidUnload once the view left its superview).
    void unloadView();
    void applyViewStyles(const NSDictionary* styles);

    rt::Ref<NSString> m_ref;
    rt::Ref<NSString> m_type;
    rt::Ref<NSMutableDictionary> m_styles;
    rt::Ref<NSMutableDictionary> m_attributes;
    std::vector<std::string> m_events;
    rt::Weak<WXSDKInstance> m_instance;
    rt::Weak<WXComponent> m_supercomponent;
    std::vector<rt::Ref<WXComponent>> m_subcomponents;
    rt::Ref<UIView> m_view;
    bool m_loadingView { false };
    WXCssNode m_cssNode;
    CGRect m_calculatedFrame {};
    bool m_placed { false };
    std::optional<CGSize> m_defaultSize;
};

// The engine's component base: a weex component that tells its subclasses of its creation through
// onCreateComponentWithRef:type:styles:attributes:events:kivInstance:.
class JZKivComponent : public WXComponent {
    RT_CLASS(JZKivComponent, WXComponent)
public:
    rt::Ref<WXComponent> initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
        rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
        rt::Ref<WXSDKInstance> weexInstance) override;
    // Does nothing in the base.
    virtual void onCreateComponentWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
        rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
        rt::Ref<WXSDKInstance> kivInstance);
};
