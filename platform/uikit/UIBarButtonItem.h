// Bar items: buttons of toolbars and navigation bars, their fixed and flexible spaces, and the
// navigation item a view controller shows in a navigation bar.
//
// A bar shows each item that is no space as a button (UIBarButtonItem::makeView) whose title is the
// item's title (or the system item's word: "Done", "Cancel", ...) and whose touch up inside sends
// the item's action to its target with the item as sender (0 or 1 argument; a target of nothing
// asks the responder chain of the button). A custom view is shown as it is.
//
// The button's title colour and font come, first found: from the item's own title attributes for
// the state, from an appearance proxy whose containing classes hold the bar (its views and their
// controllers, up the responder chain), from the bar's appearance, from the item's tint, from the
// bar's tint, else the system blue in the system font of 17 points (bold for the done style).
#pragma once

#include "platform/base/NSDictionary.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Selector.h"
#include "platform/uikit/UIView.h"

#include <string>
#include <vector>

enum UIBarButtonItemStyle : long {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

enum UIBarButtonSystemItem : long {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemEdit = 2,
    UIBarButtonSystemItemSave = 3,
    UIBarButtonSystemItemAdd = 4,
    UIBarButtonSystemItemFlexibleSpace = 5,
    UIBarButtonSystemItemFixedSpace = 6,
    UIBarButtonSystemItemCompose = 7,
    UIBarButtonSystemItemReply = 8,
    UIBarButtonSystemItemAction = 9,
    UIBarButtonSystemItemOrganize = 10,
    UIBarButtonSystemItemBookmarks = 11,
    UIBarButtonSystemItemSearch = 12,
    UIBarButtonSystemItemRefresh = 13,
    UIBarButtonSystemItemStop = 14,
    UIBarButtonSystemItemCamera = 15,
    UIBarButtonSystemItemTrash = 16,
    UIBarButtonSystemItemPlay = 17,
    UIBarButtonSystemItemPause = 18,
    UIBarButtonSystemItemRewind = 19,
    UIBarButtonSystemItemFastForward = 20,
    UIBarButtonSystemItemUndo = 21,
    UIBarButtonSystemItemRedo = 22,
};

// What appearanceWhenContainedInInstancesOfClasses: answers: title attributes per control state for
// the items of bars held by an instance of one of its classes.
class UIBarButtonItemAppearanceProxy final : public rt::Object {
    RT_CLASS(UIBarButtonItemAppearanceProxy, rt::Object)
public:
    UIBarButtonItemAppearanceProxy() = default;
    const std::vector<const rt::Class*>& containerClasses() const { return m_classes; }
    void setTitleTextAttributes(rt::Ref<NSDictionary> attributes, unsigned long state);
    // Nothing when none was set for exactly this state.
    rt::Ref<NSDictionary> titleTextAttributesForState(unsigned long state) const;

private:
    friend class UIBarButtonItem;
    std::vector<const rt::Class*> m_classes;
    std::vector<std::pair<unsigned long, rt::Ref<NSDictionary>>> m_attributes;
};

class UIBarButtonItem final : public rt::Object {
    RT_CLASS(UIBarButtonItem, rt::Object)
public:
    UIBarButtonItem() = default;
    static rt::Ref<UIBarButtonItem> itemWithTitle(
        std::string_view title, long style, rt::Id target, rt::SEL action);
    static rt::Ref<UIBarButtonItem> itemWithImage(
        rt::Ref<UIImage> image, long style, rt::Id target, rt::SEL action);
    static rt::Ref<UIBarButtonItem> itemWithSystemItem(long systemItem, rt::Id target, rt::SEL action);
    static rt::Ref<UIBarButtonItem> itemWithCustomView(rt::Ref<UIView> view);
    static rt::Ref<UIBarButtonItem> flexibleSpace()
    {
        return itemWithSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
    }
    static rt::Ref<UIBarButtonItem> fixedSpace(double width);

    const std::string& title() const { return m_title; }
    void setTitle(std::string_view title) { m_title = title; }
    rt::Ref<UIImage> image() const { return m_image; }
    void setImage(rt::Ref<UIImage> image) { m_image = std::move(image); }
    UIBarButtonItemStyle style() const { return m_style; }
    void setStyle(long style);
    // Only spaces and items made from a system item have one; -1 otherwise.
    long systemItem() const { return m_systemItem; }
    bool isFlexibleSpace() const { return m_systemItem == UIBarButtonSystemItemFlexibleSpace; }
    bool isFixedSpace() const { return m_systemItem == UIBarButtonSystemItemFixedSpace; }
    // A fixed space's width, or a button's own (0: its content decides).
    double width() const { return m_width; }
    void setWidth(double width) { m_width = std::isfinite(width) && width > 0 ? width : 0; }
    rt::Ref<UIView> customView() const { return m_customView; }
    void setCustomView(rt::Ref<UIView> view) { m_customView = std::move(view); }
    // Held weakly, as on the platform.
    rt::Id target() const { return m_target.lock(); }
    void setTarget(const rt::Id& target) { m_target = target; }
    rt::SEL action() const { return m_action; }
    void setAction(rt::SEL action) { m_action = action; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    rt::Ref<UIColor> tintColor() const { return m_tintColor; }
    void setTintColor(rt::Ref<UIColor> color) { m_tintColor = std::move(color); }

    // Title attributes ("NSFont", "NSColor") for a control state (normal 0, highlighted 1,
    // disabled 2); nothing set for a state means the normal state's.
    void setTitleTextAttributes(rt::Ref<NSDictionary> attributes, unsigned long state);
    rt::Ref<NSDictionary> titleTextAttributesForState(unsigned long state) const;

    // The proxy for items of bars contained in an instance of any of `classes`; the same proxy for
    // the same list. Kept for the process (a test may forget them all).
    static rt::Ref<UIBarButtonItemAppearanceProxy> appearanceWhenContainedInInstancesOfClasses(
        std::vector<const rt::Class*> classes);
    // The attributes for `state` of the newest proxy whose classes contain `container` (itself, its
    // superviews and their controllers); nothing when none does.
    static rt::Ref<NSDictionary> appearanceTitleTextAttributes(
        const UIResponder* container, unsigned long state);
    static void resetAppearanceForTests();

    // The words shown: the title, else the system item's ("Done", "Cancel", "Edit", ...).
    std::string displayTitle() const;
    // Sends the action as a tap would; false when disabled or no one takes it.
    bool sendAction(UIView* from);
    // The view a bar shows for the item (made once; nothing for spaces). Each call styles the
    // button again from `tint`, the proxies containing `container` and `barAttributes` (the bar
    // appearance's normal title attributes), so a bar that changes its look re-asks.
    rt::Ref<UIView> makeView(rt::Ref<UIColor> tint, const UIResponder* container = nullptr,
        rt::Ref<NSDictionary> barAttributes = nullptr);
    rt::Ref<UIView> shownView() const { return m_view.lock(); }

    // The bar button's touch up inside.
    void tapped(rt::Object* sender);

private:
    std::string m_title;
    rt::Ref<UIImage> m_image;
    UIBarButtonItemStyle m_style { UIBarButtonItemStylePlain };
    long m_systemItem { -1 };
    double m_width { 0 };
    rt::Ref<UIView> m_customView;
    rt::Weak<rt::Object> m_target;
    rt::SEL m_action {};
    bool m_enabled { true };
    long m_tag { 0 };
    rt::Ref<UIColor> m_tintColor;
    std::vector<std::pair<unsigned long, rt::Ref<NSDictionary>>> m_titleAttributes;
    rt::Weak<UIView> m_view;
};

// What a view controller shows in a navigation bar: a title (or title view), the items on either
// side and the back item its successors show.
class UINavigationItem final : public rt::Object {
    RT_CLASS(UINavigationItem, rt::Object)
public:
    UINavigationItem() = default;
    static rt::Ref<UINavigationItem> itemWithTitle(std::string_view title);

    const std::string& title() const { return m_title; }
    void setTitle(std::string_view title)
    {
        m_title = title;
        changed();
    }
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(std::string_view prompt) { m_prompt = prompt; }
    rt::Ref<UIView> titleView() const { return m_titleView; }
    void setTitleView(rt::Ref<UIView> view)
    {
        m_titleView = std::move(view);
        changed();
    }
    const std::vector<rt::Ref<UIBarButtonItem>>& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(std::vector<rt::Ref<UIBarButtonItem>> items)
    {
        m_left = std::move(items);
        changed();
    }
    const std::vector<rt::Ref<UIBarButtonItem>>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<rt::Ref<UIBarButtonItem>> items)
    {
        m_right = std::move(items);
        changed();
    }
    rt::Ref<UIBarButtonItem> leftBarButtonItem() const { return m_left.empty() ? nullptr : m_left.front(); }
    void setLeftBarButtonItem(rt::Ref<UIBarButtonItem> item);
    rt::Ref<UIBarButtonItem> rightBarButtonItem() const
    {
        return m_right.empty() ? nullptr : m_right.front();
    }
    void setRightBarButtonItem(rt::Ref<UIBarButtonItem> item);
    rt::Ref<UIBarButtonItem> backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(rt::Ref<UIBarButtonItem> item) { m_back = std::move(item); }
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides)
    {
        m_hidesBackButton = hides;
        changed();
    }

    // The bar showing the item hears of its changes (held weakly; set by the bar).
    void setShowingBar(UIView* bar);

private:
    void changed();

    std::string m_title;
    std::string m_prompt;
    rt::Ref<UIView> m_titleView;
    std::vector<rt::Ref<UIBarButtonItem>> m_left;
    std::vector<rt::Ref<UIBarButtonItem>> m_right;
    rt::Ref<UIBarButtonItem> m_back;
    bool m_hidesBackButton { false };
    rt::Weak<UIView> m_bar;
};
