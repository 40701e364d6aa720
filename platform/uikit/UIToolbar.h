// Bars: the toolbar and the navigation bar, 44 points high, laying their items out in a row.
//
// Toolbar: items left to right with 16 points at the ends and 8 between them; a fixed space takes
// its width, a flexible space shares what is left with the other flexible spaces, every other item
// its view's fitting size (its own width when set), centred vertically.
// Navigation bar: the top item's left items from the left (or, when it has none and does not hide
// it, a back button titled by the item below: its back item's title, else its title, else
// "Back"), its right items from the right (the first outermost), and the title (or title view)
// in the middle. Popping by the back button is the owner's business: the bar sends the back
// item's action when it has one, else the back handler its owner gave it.
// Look: the standard appearance, when set, decides the background, the shadow line, the title
// attributes and the items' title attributes (the scroll-edge and compact ones are kept, the bar
// has no scrolled or compact state here); otherwise the bar tint (else white, or near black for
// the black style) and the title attributes (else black, or white for the black style, in the
// bold system font of 17 points). A translucent bar lets a little of what is under it show. The
// tint colours the item buttons and the back indicator; the back indicator image (when set) stands
// left of the back button's title.
#pragma once

#include "platform/uikit/UIBarAppearance.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <functional>

enum UIBarStyle : long {
    UIBarStyleDefault = 0,
    UIBarStyleBlack = 1,
};

class UIToolbar : public UIView {
    RT_CLASS(UIToolbar, UIView)
public:
    UIToolbar();
    explicit UIToolbar(CGRect frame);

    const std::vector<rt::Ref<UIBarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<rt::Ref<UIBarButtonItem>> items, bool animated = false);
    rt::Ref<UIColor> barTintColor() const { return m_barTint; }
    void setBarTintColor(const rt::Ref<UIColor>& color);
    rt::Ref<UIColor> tintColor() const { return m_tint; }
    void setTintColor(const rt::Ref<UIColor>& color);

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    void rebuild();

    std::vector<rt::Ref<UIBarButtonItem>> m_items;
    std::vector<rt::Ref<UIView>> m_itemViews;
    rt::Ref<UIColor> m_barTint;
    rt::Ref<UIColor> m_tint;
};

class UINavigationBar : public UIView {
    RT_CLASS(UINavigationBar, UIView)
public:
    UINavigationBar();
    explicit UINavigationBar(CGRect frame);

    const std::vector<rt::Ref<UINavigationItem>>& items() const { return m_items; }
    void setItems(std::vector<rt::Ref<UINavigationItem>> items, bool animated = false);
    void pushNavigationItem(const rt::Ref<UINavigationItem>& item, bool animated);
    // Nothing when only one item is left.
    rt::Ref<UINavigationItem> popNavigationItem(bool animated);
    rt::Ref<UINavigationItem> topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    rt::Ref<UINavigationItem> backItem() const
    {
        return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
    }
    rt::Ref<UIColor> barTintColor() const { return m_barTint; }
    void setBarTintColor(const rt::Ref<UIColor>& color);
    UIBarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(long style);
    // Yes by default.
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    // Colours the items; nothing: the system blue.
    rt::Ref<UIColor> tintColor() const { return m_tint; }
    void setTintColor(const rt::Ref<UIColor>& color);
    // The title's "NSFont" and "NSColor"; nothing: the style's.
    rt::Ref<NSDictionary> titleTextAttributes() const { return m_titleTextAttributes; }
    void setTitleTextAttributes(rt::Ref<NSDictionary> attributes);
    rt::Ref<UIImage> backIndicatorImage() const { return m_backIndicatorImage; }
    void setBackIndicatorImage(rt::Ref<UIImage> image);
    rt::Ref<UIImage> backIndicatorTransitionMaskImage() const { return m_backIndicatorMask; }
    void setBackIndicatorTransitionMaskImage(rt::Ref<UIImage> image)
    {
        m_backIndicatorMask = std::move(image);
    }
    rt::Ref<UINavigationBarAppearance> standardAppearance() const { return m_standardAppearance; }
    void setStandardAppearance(rt::Ref<UINavigationBarAppearance> appearance);
    rt::Ref<UINavigationBarAppearance> scrollEdgeAppearance() const { return m_scrollEdgeAppearance; }
    void setScrollEdgeAppearance(rt::Ref<UINavigationBarAppearance> appearance);
    rt::Ref<UINavigationBarAppearance> compactAppearance() const { return m_compactAppearance; }
    void setCompactAppearance(rt::Ref<UINavigationBarAppearance> appearance);
    rt::Ref<UINavigationBarAppearance> compactScrollEdgeAppearance() const
    {
        return m_compactScrollEdgeAppearance;
    }
    void setCompactScrollEdgeAppearance(rt::Ref<UINavigationBarAppearance> appearance);
    // What the back button does when the item below gives it no action (the navigation controller
    // pops). Hold the owner weakly in it.
    void setBackHandler(std::function<void()> handler) { m_backHandler = std::move(handler); }
    // Where appearance proxies look for their containing classes: the owner (held weakly), else
    // the bar and its superviews.
    void setAppearanceContainer(UIResponder* container)
    {
        m_appearanceContainer = rt::Weak<UIResponder>(container);
    }
    // Told when the translucency changes, so the owner places what lies under the bar again.
    void setTranslucencyHandler(std::function<void()> handler) { m_translucencyHandler = std::move(handler); }
    // The back button shown now, if any (its item's view is the button).
    rt::Ref<UIBarButtonItem> shownBackItem() const { return m_backItem; }
    // The colour the bar is drawn in now.
    rt::Ref<UIColor> shownBackgroundColor() const;
    // How far the bar's background runs up above its top (behind the status bar, for a bar at the
    // top of the screen); the bar itself keeps its height and takes no touches up there.
    double backgroundTopExtension() const { return m_backgroundTopExtension; }
    void setBackgroundTopExtension(double extension);
    // Shows the top item afresh (after its items or title changed).
    void reloadTopItem();
    rt::Ref<UILabel> titleLabel() const { return m_titleLabel; }
    // The back button's action when it has none of its own.
    void backTapped();

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    // Background, title style and item styling from the appearance or the bar's own settings.
    void applyLook();

    std::vector<rt::Ref<UINavigationItem>> m_items;
    std::vector<rt::Ref<UIView>> m_leftViews;
    std::vector<rt::Ref<UIView>> m_rightViews;
    rt::Ref<UIView> m_titleView;
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UIBarButtonItem> m_backItem;
    rt::Ref<UIImageView> m_backIndicatorView;
    rt::Ref<UIView> m_shadowView;
    rt::Ref<UIView> m_backdropView;
    double m_backgroundTopExtension { 0 };
    rt::Ref<UIColor> m_barTint;
    UIBarStyle m_barStyle { UIBarStyleDefault };
    bool m_translucent { true };
    rt::Ref<UIColor> m_tint;
    rt::Ref<NSDictionary> m_titleTextAttributes;
    rt::Ref<UIImage> m_backIndicatorImage;
    rt::Ref<UIImage> m_backIndicatorMask;
    rt::Ref<UINavigationBarAppearance> m_standardAppearance;
    rt::Ref<UINavigationBarAppearance> m_scrollEdgeAppearance;
    rt::Ref<UINavigationBarAppearance> m_compactAppearance;
    rt::Ref<UINavigationBarAppearance> m_compactScrollEdgeAppearance;
    std::function<void()> m_backHandler;
    std::function<void()> m_translucencyHandler;
    rt::Weak<UIResponder> m_appearanceContainer;
};
