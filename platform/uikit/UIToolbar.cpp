#include "platform/uikit/UIToolbar.h"

#include "platform/coregraphics/UIFont.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBarHeight = 44;
constexpr double kEdge = 16;
constexpr double kGap = 8;

CGSize itemSize(const UIBarButtonItem& item, UIView& view)
{
    CGSize size = view.sizeThatFits(CGSizeMake(0, kBarHeight));
    if (item.width() > 0)
        size.width = item.width();
    return { std::ceil(size.width), std::min(std::ceil(size.height), kBarHeight) };
}

} // namespace

UIToolbar::UIToolbar()
    : m_barTint { UIColor::colorWithWhite(0.97, 1) }
{
    setBackgroundColor(m_barTint);
}

UIToolbar::UIToolbar(CGRect frame)
    : UIToolbar()
{
    setFrame(frame);
}

void UIToolbar::setItems(std::vector<rt::Ref<UIBarButtonItem>> items, bool)
{
    m_items = std::move(items);
    rebuild();
}

void UIToolbar::setBarTintColor(const rt::Ref<UIColor>& color)
{
    m_barTint = color;
    setBackgroundColor(color ? color : UIColor::colorWithWhite(0.97, 1));
}

void UIToolbar::setTintColor(const rt::Ref<UIColor>& color)
{
    m_tint = color;
    rebuild();
}

void UIToolbar::rebuild()
{
    for (auto& view : m_itemViews)
        view->removeFromSuperview();
    m_itemViews.clear();
    for (auto& item : m_items) {
        auto view = item->makeView(m_tint);
        if (view)
            addSubview(view);
        m_itemViews.push_back(view);
    }
    setNeedsLayout();
}

CGSize UIToolbar::sizeThatFits(CGSize) const
{
    return CGSizeMake(bounds().size.width, kBarHeight);
}

CGSize UIToolbar::intrinsicContentSize() const
{
    return CGSizeMake(UIViewNoIntrinsicMetric, kBarHeight);
}

void UIToolbar::layoutSubviews()
{
    CGRect b = bounds();
    std::vector<double> widths(m_items.size(), 0);
    std::vector<CGSize> sizes(m_items.size());
    double used = 2 * kEdge;
    size_t flexible = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = *m_items[i];
        if (item.isFlexibleSpace()) {
            ++flexible;
        } else if (item.isFixedSpace()) {
            widths[i] = item.width();
        } else if (m_itemViews[i]) {
            sizes[i] = itemSize(item, *m_itemViews[i]);
            widths[i] = sizes[i].width;
        }
        used += widths[i];
        if (i > 0)
            used += kGap;
    }
    double share = flexible ? std::max(0.0, b.size.width - used) / double(flexible) : 0;
    double x = b.origin.x + kEdge;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            x += kGap;
        double width = m_items[i]->isFlexibleSpace() ? share : widths[i];
        if (auto& view = m_itemViews[i]) {
            double height = sizes[i].height;
            view->setFrame(CGRectMake(
                std::round(x), std::round(b.origin.y + (b.size.height - height) / 2), width, height));
        }
        x += width;
    }
}

UINavigationBar::UINavigationBar()
    : m_titleLabel { rt::make<UILabel>() }
    , m_barTint { UIColor::colorWithWhite(0.97, 1) }
{
    setBackgroundColor(m_barTint);
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
}

UINavigationBar::UINavigationBar(CGRect frame)
    : UINavigationBar()
{
    setFrame(frame);
}

void UINavigationBar::setBarTintColor(const rt::Ref<UIColor>& color)
{
    m_barTint = color;
    setBackgroundColor(color ? color : UIColor::colorWithWhite(0.97, 1));
}

void UINavigationBar::setItems(std::vector<rt::Ref<UINavigationItem>> items, bool)
{
    m_items = std::move(items);
    reloadTopItem();
}

void UINavigationBar::pushNavigationItem(const rt::Ref<UINavigationItem>& item, bool)
{
    if (!item)
        return;
    m_items.push_back(item);
    reloadTopItem();
}

rt::Ref<UINavigationItem> UINavigationBar::popNavigationItem(bool)
{
    if (m_items.size() < 2)
        return nullptr;
    auto popped = m_items.back();
    m_items.pop_back();
    reloadTopItem();
    return popped;
}

void UINavigationBar::reloadTopItem()
{
    for (auto& view : m_leftViews)
        view->removeFromSuperview();
    for (auto& view : m_rightViews)
        view->removeFromSuperview();
    if (m_titleView)
        m_titleView->removeFromSuperview();
    m_leftViews.clear();
    m_rightViews.clear();
    m_titleView = nullptr;
    m_backItem = nullptr;
    auto top = topItem();
    if (!top) {
        setNeedsLayout();
        return;
    }
    std::vector<rt::Ref<UIBarButtonItem>> left = top->leftBarButtonItems();
    if (left.empty() && !top->hidesBackButton()) {
        if (auto below = backItem()) {
            auto back = below->backBarButtonItem();
            std::string title = back && !back->title().empty() ? back->title()
                : !below->title().empty()                      ? below->title()
                                                               : std::string("Back");
            m_backItem = UIBarButtonItem::itemWithTitle(title, UIBarButtonItemStylePlain,
                back ? back->target() : nullptr, back ? back->action() : nullptr);
            left.push_back(m_backItem);
        }
    }
    for (auto& item : left) {
        if (auto view = item->makeView(nullptr)) {
            addSubview(view);
            m_leftViews.push_back(view);
        }
    }
    for (auto& item : top->rightBarButtonItems()) {
        if (auto view = item->makeView(nullptr)) {
            addSubview(view);
            m_rightViews.push_back(view);
        }
    }
    if (top->titleView()) {
        m_titleView = top->titleView();
    } else {
        m_titleLabel->setText(top->title());
        m_titleView = m_titleLabel;
    }
    addSubview(m_titleView);
    setNeedsLayout();
}

CGSize UINavigationBar::sizeThatFits(CGSize) const
{
    return CGSizeMake(bounds().size.width, kBarHeight);
}

CGSize UINavigationBar::intrinsicContentSize() const
{
    return CGSizeMake(UIViewNoIntrinsicMetric, kBarHeight);
}

void UINavigationBar::layoutSubviews()
{
    CGRect b = bounds();
    auto place = [&](UIView& view, double x, CGSize size) {
        view.setFrame(CGRectMake(std::round(x), std::round(b.origin.y + (b.size.height - size.height) / 2),
            size.width, size.height));
    };
    double left = b.origin.x + kEdge;
    for (auto& view : m_leftViews) {
        CGSize size = view->sizeThatFits(CGSizeMake(0, kBarHeight));
        size.height = std::min(size.height, kBarHeight);
        place(*view, left, size);
        left += size.width + kGap;
    }
    double right = b.origin.x + b.size.width - kEdge;
    for (auto& view : m_rightViews) {
        CGSize size = view->sizeThatFits(CGSizeMake(0, kBarHeight));
        size.height = std::min(size.height, kBarHeight);
        right -= size.width;
        place(*view, right, size);
        right -= kGap;
    }
    if (m_titleView) {
        // Centred in the bar when it fits between the sides, else in the room between them.
        CGSize size = m_titleView->sizeThatFits(CGSizeMake(0, kBarHeight));
        size.height = std::min(size.height, kBarHeight);
        double room = std::max(0.0, right - left);
        size.width = std::min(size.width, room);
        double x = b.origin.x + (b.size.width - size.width) / 2;
        x = std::clamp(x, left, std::max(left, right - size.width));
        place(*m_titleView, x, size);
    }
}

RT_IMPLEMENT(UIToolbar)
{
    cls.property<&UIToolbar::barTintColor, &UIToolbar::setBarTintColor>(
        "barTintColor", rt::Ownership::Strong);
}

RT_IMPLEMENT(UINavigationBar)
{
    cls.property<&UINavigationBar::topItem>("topItem", rt::Ownership::Strong);
    cls.property<&UINavigationBar::backItem>("backItem", rt::Ownership::Strong);
}
