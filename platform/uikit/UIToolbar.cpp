#include "platform/uikit/UIToolbar.h"

#include "platform/coregraphics/NSStringDrawing.h"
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

namespace {

rt::Ref<UIColor> navigationBarColorIn(const NSDictionary* attributes)
{
    return attributes ? rt::dynamicCast<UIColor>(attributes->objectForKey(NSForegroundColorAttributeName))
                      : nullptr;
}

rt::Ref<UIFont> navigationBarFontIn(const NSDictionary* attributes)
{
    return attributes ? rt::dynamicCast<UIFont>(attributes->objectForKey(NSFontAttributeName)) : nullptr;
}

// Gap between the back indicator and the back button's title.
constexpr double kNavigationBarBackIndicatorGap = 6;

} // namespace

UINavigationBar::UINavigationBar()
    : m_titleLabel { rt::make<UILabel>() }
    , m_backIndicatorView { rt::make<UIImageView>() }
    , m_shadowView { rt::make<UIView>() }
    , m_backdropView { rt::make<UIView>() }
{
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_backIndicatorView->setHidden(true);
    m_backdropView->setHidden(true);
    m_backdropView->setUserInteractionEnabled(false);
    addSubview(m_backdropView);
    addSubview(m_backIndicatorView);
    addSubview(m_shadowView);
    applyLook();
}

UINavigationBar::UINavigationBar(CGRect frame)
    : UINavigationBar()
{
    setFrame(frame);
}

void UINavigationBar::setBarTintColor(const rt::Ref<UIColor>& color)
{
    m_barTint = color;
    applyLook();
}

void UINavigationBar::setBarStyle(long style)
{
    m_barStyle = style == UIBarStyleBlack ? UIBarStyleBlack : UIBarStyleDefault;
    applyLook();
}

void UINavigationBar::setTranslucent(bool translucent)
{
    bool changed = translucent != m_translucent;
    m_translucent = translucent;
    applyLook();
    if (changed && m_translucencyHandler)
        m_translucencyHandler();
}

void UINavigationBar::setTintColor(const rt::Ref<UIColor>& color)
{
    m_tint = color;
    reloadTopItem();
}

void UINavigationBar::setTitleTextAttributes(rt::Ref<NSDictionary> attributes)
{
    m_titleTextAttributes = attributes ? attributes->copy() : nullptr;
    applyLook();
}

void UINavigationBar::setBackIndicatorImage(rt::Ref<UIImage> image)
{
    m_backIndicatorImage = std::move(image);
    reloadTopItem();
}

void UINavigationBar::setStandardAppearance(rt::Ref<UINavigationBarAppearance> appearance)
{
    m_standardAppearance = std::move(appearance);
    reloadTopItem();
}

void UINavigationBar::setScrollEdgeAppearance(rt::Ref<UINavigationBarAppearance> appearance)
{
    m_scrollEdgeAppearance = std::move(appearance);
}

void UINavigationBar::setCompactAppearance(rt::Ref<UINavigationBarAppearance> appearance)
{
    m_compactAppearance = std::move(appearance);
}

void UINavigationBar::setCompactScrollEdgeAppearance(rt::Ref<UINavigationBarAppearance> appearance)
{
    m_compactScrollEdgeAppearance = std::move(appearance);
}

rt::Ref<UIColor> UINavigationBar::shownBackgroundColor() const
{
    if (m_standardAppearance)
        return m_standardAppearance->backgroundColor() ? m_standardAppearance->backgroundColor()
                                                       : UIColor::clearColor();
    rt::Ref<UIColor> color = m_barTint;
    if (!color)
        color = m_barStyle == UIBarStyleBlack ? UIColor::colorWithWhite(0.11, 1)
                                              : UIColor::colorWithWhite(0.97, 1);
    // A translucent bar lets a little of what lies under it through.
    if (m_translucent) {
        double red = 0, green = 0, blue = 0, alpha = 1;
        if (color->getRed(&red, &green, &blue, &alpha) && alpha >= 1)
            color = color->colorWithAlphaComponent(0.94);
    }
    return color;
}

void UINavigationBar::setBackgroundTopExtension(double extension)
{
    // Bounded so a bad status-bar height cannot make a huge view.
    double bounded = std::isfinite(extension) ? std::clamp(extension, 0.0, 1000.0) : 0.0;
    if (bounded == m_backgroundTopExtension)
        return;
    m_backgroundTopExtension = bounded;
    setNeedsLayout();
}

void UINavigationBar::applyLook()
{
    setBackgroundColor(shownBackgroundColor());
    m_backdropView->setBackgroundColor(backgroundColor());
    rt::Ref<UIColor> shadow;
    if (m_standardAppearance)
        shadow = m_standardAppearance->shadowColor();
    else
        shadow = m_barStyle == UIBarStyleBlack ? UIColor::colorWithWhite(0, 0.6)
                                               : UIColor::colorWithWhite(0, 0.3);
    m_shadowView->setBackgroundColor(shadow);
    m_shadowView->setHidden(!shadow);

    rt::Ref<NSDictionary> title
        = m_standardAppearance ? m_standardAppearance->titleTextAttributes() : m_titleTextAttributes;
    auto font = navigationBarFontIn(title.get());
    auto color = navigationBarColorIn(title.get());
    if (!color && m_standardAppearance)
        color = navigationBarColorIn(m_titleTextAttributes.get());
    m_titleLabel->setFont(font ? font : UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextColor(color        ? color
            : m_barStyle == UIBarStyleBlack ? UIColor::whiteColor()
                                            : UIColor::blackColor());
    setNeedsLayout();
}

void UINavigationBar::setItems(std::vector<rt::Ref<UINavigationItem>> items, bool)
{
    for (auto& item : m_items)
        item->setShowingBar(nullptr);
    m_items = std::move(items);
    for (auto& item : m_items)
        item->setShowingBar(this);
    reloadTopItem();
}

void UINavigationBar::pushNavigationItem(const rt::Ref<UINavigationItem>& item, bool)
{
    if (!item)
        return;
    m_items.push_back(item);
    item->setShowingBar(this);
    reloadTopItem();
}

rt::Ref<UINavigationItem> UINavigationBar::popNavigationItem(bool)
{
    if (m_items.size() < 2)
        return nullptr;
    auto popped = m_items.back();
    m_items.pop_back();
    if (std::find(m_items.begin(), m_items.end(), popped) == m_items.end())
        popped->setShowingBar(nullptr);
    reloadTopItem();
    return popped;
}

void UINavigationBar::backTapped()
{
    if (m_backHandler)
        m_backHandler();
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
    m_backIndicatorView->setHidden(true);
    applyLook();
    auto top = topItem();
    if (!top)
        return;
    rt::Ref<UIResponder> owner = m_appearanceContainer.lock();
    const UIResponder* container = owner ? owner.get() : this;
    auto buttonLook = [&](const rt::Ref<UIBarButtonItemAppearance>& appearance) -> rt::Ref<NSDictionary> {
        return m_standardAppearance && appearance ? appearance->normal()->titleTextAttributes() : nullptr;
    };
    auto viewOf = [&](UIBarButtonItem& item, const rt::Ref<UIBarButtonItemAppearance>& appearance) {
        auto& look = item.style() == UIBarButtonItemStyleDone && m_standardAppearance
            ? m_standardAppearance->doneButtonAppearance()
            : appearance;
        return item.makeView(m_tint, container, buttonLook(look));
    };
    auto plain = m_standardAppearance ? m_standardAppearance->buttonAppearance() : nullptr;
    std::vector<rt::Ref<UIBarButtonItem>> left = top->leftBarButtonItems();
    if (left.empty() && !top->hidesBackButton()) {
        if (auto below = backItem()) {
            auto back = below->backBarButtonItem();
            std::string title = back && !back->title().empty() ? back->title()
                : !below->title().empty()                      ? below->title()
                                                               : std::string("Back");
            if (back && back->action()) {
                m_backItem = UIBarButtonItem::itemWithTitle(
                    title, UIBarButtonItemStylePlain, back->target(), back->action());
            } else {
                m_backItem = UIBarButtonItem::itemWithTitle(title, UIBarButtonItemStylePlain,
                    rt::Id(rt::Ref<UINavigationBar>(this)), rt::sel("_backTapped"));
            }
            if (back)
                m_backItem->setTitleTextAttributes(back->titleTextAttributesForState(0), 0);
            if (auto view = m_backItem->makeView(m_tint, container,
                    buttonLook(
                        m_standardAppearance ? m_standardAppearance->backButtonAppearance() : nullptr))) {
                addSubview(view);
                m_leftViews.push_back(view);
            }
            if (m_backIndicatorImage) {
                m_backIndicatorView->setImage(m_backIndicatorImage);
                m_backIndicatorView->sizeToFit();
                m_backIndicatorView->setHidden(false);
            }
        }
    }
    for (auto& item : top->leftBarButtonItems()) {
        if (auto view = viewOf(*item, plain)) {
            addSubview(view);
            m_leftViews.push_back(view);
        }
    }
    for (auto& item : top->rightBarButtonItems()) {
        if (auto view = viewOf(*item, plain)) {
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
    m_shadowView->setFrame(CGRectMake(b.origin.x, b.origin.y + b.size.height, b.size.width, 0.5));
    m_backdropView->setFrame(CGRectMake(
        b.origin.x, b.origin.y - m_backgroundTopExtension, b.size.width, m_backgroundTopExtension));
    m_backdropView->setHidden(!(m_backgroundTopExtension > 0));
    double left = b.origin.x + kEdge;
    if (m_backItem && !m_backIndicatorView->isHidden()) {
        // The indicator stands nearer the edge, before the back button's title.
        CGSize size = m_backIndicatorView->frame().size;
        size.height = std::min(size.height, kBarHeight);
        place(*m_backIndicatorView, b.origin.x + kGap, size);
        left = std::max(left, b.origin.x + kGap + size.width + kNavigationBarBackIndicatorGap);
    }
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
    cls.method<&UINavigationBar::backTapped>("_backTapped");
    cls.property<&UINavigationBar::barTintColor, &UINavigationBar::setBarTintColor>(
        "barTintColor", rt::Ownership::Strong);
    cls.property<&UINavigationBar::barStyle, &UINavigationBar::setBarStyle>("barStyle");
    cls.property<&UINavigationBar::isTranslucent, &UINavigationBar::setTranslucent>(
        "translucent", rt::Ownership::Assign, "isTranslucent");
    cls.property<&UINavigationBar::tintColor, &UINavigationBar::setTintColor>(
        "tintColor", rt::Ownership::Strong);
    cls.property<&UINavigationBar::titleTextAttributes, &UINavigationBar::setTitleTextAttributes>(
        "titleTextAttributes", rt::Ownership::Copy);
    cls.property<&UINavigationBar::backIndicatorImage, &UINavigationBar::setBackIndicatorImage>(
        "backIndicatorImage", rt::Ownership::Strong);
    cls.property<&UINavigationBar::backIndicatorTransitionMaskImage,
        &UINavigationBar::setBackIndicatorTransitionMaskImage>(
        "backIndicatorTransitionMaskImage", rt::Ownership::Strong);
    cls.property<&UINavigationBar::standardAppearance, &UINavigationBar::setStandardAppearance>(
        "standardAppearance", rt::Ownership::Copy);
    cls.property<&UINavigationBar::scrollEdgeAppearance, &UINavigationBar::setScrollEdgeAppearance>(
        "scrollEdgeAppearance", rt::Ownership::Copy);
    cls.property<&UINavigationBar::compactAppearance, &UINavigationBar::setCompactAppearance>(
        "compactAppearance", rt::Ownership::Copy);
    cls.property<&UINavigationBar::compactScrollEdgeAppearance,
        &UINavigationBar::setCompactScrollEdgeAppearance>("compactScrollEdgeAppearance", rt::Ownership::Copy);
    cls.property<&UINavigationBar::topItem>("topItem", rt::Ownership::Strong);
    cls.property<&UINavigationBar::backItem>("backItem", rt::Ownership::Strong);
}
