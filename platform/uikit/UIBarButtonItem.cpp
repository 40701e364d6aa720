#include "platform/uikit/UIBarButtonItem.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <cmath>

namespace {

const char* systemItemTitle(long item)
{
    static const char* const kTitles[] = { "Done", "Cancel", "Edit", "Save", "Add", "", "", "Compose",
        "Reply", "Share", "Organize", "Bookmarks", "Search", "Refresh", "Stop", "Camera", "Trash", "Play",
        "Pause", "Rewind", "Fast Forward", "Undo", "Redo" };
    if (item < 0 || item >= long(std::size(kTitles)))
        return "";
    return kTitles[item];
}

} // namespace

rt::Ref<UIBarButtonItem> UIBarButtonItem::itemWithTitle(
    std::string_view title, long style, rt::Id target, rt::SEL action)
{
    auto item = rt::make<UIBarButtonItem>();
    item->m_title = title;
    item->setStyle(style);
    item->m_target = target;
    item->m_action = action;
    return item;
}

rt::Ref<UIBarButtonItem> UIBarButtonItem::itemWithImage(
    rt::Ref<UIImage> image, long style, rt::Id target, rt::SEL action)
{
    auto item = itemWithTitle("", style, std::move(target), action);
    item->m_image = std::move(image);
    return item;
}

rt::Ref<UIBarButtonItem> UIBarButtonItem::itemWithSystemItem(long systemItem, rt::Id target, rt::SEL action)
{
    auto item = itemWithTitle("",
        systemItem == UIBarButtonSystemItemDone ? UIBarButtonItemStyleDone : UIBarButtonItemStylePlain,
        std::move(target), action);
    item->m_systemItem = systemItem >= UIBarButtonSystemItemDone && systemItem <= UIBarButtonSystemItemRedo
        ? systemItem
        : -1;
    return item;
}

rt::Ref<UIBarButtonItem> UIBarButtonItem::itemWithCustomView(rt::Ref<UIView> view)
{
    auto item = rt::make<UIBarButtonItem>();
    item->m_customView = std::move(view);
    return item;
}

rt::Ref<UIBarButtonItem> UIBarButtonItem::fixedSpace(double width)
{
    auto item = itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr, nullptr);
    item->setWidth(width);
    return item;
}

void UIBarButtonItem::setStyle(long style)
{
    m_style = style == UIBarButtonItemStyleBordered || style == UIBarButtonItemStyleDone
        ? static_cast<UIBarButtonItemStyle>(style)
        : UIBarButtonItemStylePlain;
}

void UIBarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (auto button = rt::dynamicCast<UIButton>(m_view.lock()))
        button->setEnabled(enabled);
}

std::string UIBarButtonItem::displayTitle() const
{
    return m_title.empty() ? systemItemTitle(m_systemItem) : m_title;
}

bool UIBarButtonItem::sendAction(UIView* from)
{
    if (!m_enabled || !m_action)
        return false;
    rt::Ref<UIBarButtonItem> self(this);
    // A nil target: up the responder chain from the bar's button, as the platform does.
    rt::Id receiver = m_target.lock();
    if (!receiver)
        receiver = ui::firstResponderAnswering(rt::Ref<UIView>(from), m_action);
    if (!receiver)
        return false;
    if (m_action->argumentCount == 0)
        rt::send<void>(receiver, m_action);
    else
        rt::send<void>(receiver, m_action, rt::Id(self));
    return true;
}

void UIBarButtonItem::tapped(rt::Object* sender)
{
    sendAction(dynamic_cast<UIView*>(sender));
}

rt::Ref<UIView> UIBarButtonItem::makeView(rt::Ref<UIColor> tint)
{
    if (isFlexibleSpace() || isFixedSpace())
        return nullptr;
    if (auto existing = m_view.lock())
        return existing;
    if (m_customView) {
        m_view = m_customView;
        return m_customView;
    }
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle(displayTitle(), 0);
    if (m_image)
        button->setImage(m_image, 0);
    rt::Ref<UIColor> color = m_tintColor ? m_tintColor : tint;
    if (!color)
        color = UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
    button->setTitleColor(color, 0);
    button->setTitleColor(UIColor::colorWithWhite(0.6, 1), 2); // disabled
    button->titleLabel()->setFont(m_style == UIBarButtonItemStyleDone ? UIFont::boldSystemFontOfSize(17)
                                                                      : UIFont::systemFontOfSize(17));
    button->setEnabled(m_enabled);
    button->addTarget(rt::Id(rt::Ref<UIBarButtonItem>(this)), rt::sel("_barButtonTapped:"), 1 << 6);
    button->sizeToFit();
    m_view = button;
    return button;
}

rt::Ref<UINavigationItem> UINavigationItem::itemWithTitle(std::string_view title)
{
    auto item = rt::make<UINavigationItem>();
    item->m_title = title;
    return item;
}

void UINavigationItem::setLeftBarButtonItem(rt::Ref<UIBarButtonItem> item)
{
    m_left.clear();
    if (item)
        m_left.push_back(std::move(item));
}

void UINavigationItem::setRightBarButtonItem(rt::Ref<UIBarButtonItem> item)
{
    m_right.clear();
    if (item)
        m_right.push_back(std::move(item));
}

namespace {
rt::Ref<UIBarButtonItem> initWithTitle(
    UIBarButtonItem* self, NSString* title, long style, rt::Object* target, rt::SEL action)
{
    self->setTitle(title ? title->utf8() : std::string());
    self->setStyle(style);
    self->setTarget(rt::Id(target));
    self->setAction(action);
    return rt::Ref<UIBarButtonItem>(self);
}
rt::Ref<UIBarButtonItem> initWithSystemItem(
    UIBarButtonItem*, long systemItem, rt::Object* target, rt::SEL action)
{
    return UIBarButtonItem::itemWithSystemItem(systemItem, rt::Id(target), action);
}
rt::Ref<UIBarButtonItem> initWithCustomView(UIBarButtonItem*, UIView* view)
{
    return UIBarButtonItem::itemWithCustomView(rt::Ref<UIView>(view));
}
} // namespace

RT_IMPLEMENT(UIBarButtonItem)
{
    cls.method<&initWithTitle>("initWithTitle:style:target:action:");
    cls.method<&initWithSystemItem>("initWithBarButtonSystemItem:target:action:");
    cls.method<&initWithCustomView>("initWithCustomView:");
    cls.method<&UIBarButtonItem::tapped>("_barButtonTapped:");
    cls.property<&UIBarButtonItem::title, &UIBarButtonItem::setTitle>("title", rt::Ownership::Copy);
    cls.property<&UIBarButtonItem::width, &UIBarButtonItem::setWidth>("width");
    cls.property<&UIBarButtonItem::isEnabled, &UIBarButtonItem::setEnabled>(
        "enabled", rt::Ownership::Assign, "isEnabled");
    cls.property<&UIBarButtonItem::tag, &UIBarButtonItem::setTag>("tag");
    cls.property<&UIBarButtonItem::customView, &UIBarButtonItem::setCustomView>(
        "customView", rt::Ownership::Strong);
}

RT_IMPLEMENT(UINavigationItem)
{
    cls.property<&UINavigationItem::title, &UINavigationItem::setTitle>("title", rt::Ownership::Copy);
    cls.property<&UINavigationItem::leftBarButtonItem, &UINavigationItem::setLeftBarButtonItem>(
        "leftBarButtonItem", rt::Ownership::Strong);
    cls.property<&UINavigationItem::rightBarButtonItem, &UINavigationItem::setRightBarButtonItem>(
        "rightBarButtonItem", rt::Ownership::Strong);
    cls.property<&UINavigationItem::titleView, &UINavigationItem::setTitleView>(
        "titleView", rt::Ownership::Strong);
    cls.property<&UINavigationItem::hidesBackButton, &UINavigationItem::setHidesBackButton>(
        "hidesBackButton");
}
