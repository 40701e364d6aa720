// Bars: the toolbar and the navigation bar, 44 points high, laying their items out in a row.
//
// Toolbar: items left to right with 16 points at the ends and 8 between them; a fixed space takes
// its width, a flexible space shares what is left with the other flexible spaces, every other item
// its view's fitting size (its own width when set), centred vertically.
// Navigation bar: the top item's left items from the left (or, when it has none and does not hide
// it, a back button titled by the item below: its back item's title, else its title, else
// "Back"), its right items from the right (the first outermost), and the title (or title view)
// in the middle. Popping by the back button is the owner's business: the bar only sends the back
// item's action when it has one.
#pragma once

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"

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
    // Shows the top item afresh (after its items or title changed).
    void reloadTopItem();
    rt::Ref<UILabel> titleLabel() const { return m_titleLabel; }

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    std::vector<rt::Ref<UINavigationItem>> m_items;
    std::vector<rt::Ref<UIView>> m_leftViews;
    std::vector<rt::Ref<UIView>> m_rightViews;
    rt::Ref<UIView> m_titleView;
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UIBarButtonItem> m_backItem;
    rt::Ref<UIColor> m_barTint;
};
