#include "platform/uikit/UIBarButtonItem.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIViewController.h"

#include <cmath>
#include <mutex>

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

// The attributes set for exactly `state`, else nothing.
rt::Ref<NSDictionary> barItemAttributesFor(
    const std::vector<std::pair<unsigned long, rt::Ref<NSDictionary>>>& table, unsigned long state)
{
    for (auto& [at, attributes] : table) {
        if (at == state)
            return attributes;
    }
    return nullptr;
}

void barItemStoreAttributes(std::vector<std::pair<unsigned long, rt::Ref<NSDictionary>>>& table,
    rt::Ref<NSDictionary> attributes, unsigned long state)
{
    std::erase_if(table, [state](const auto& entry) { return entry.first == state; });
    if (attributes)
        table.emplace_back(state, attributes->copy());
}

// Appearance proxies, newest last. Bars are main-thread things, but a proxy may be made anywhere.
struct BarItemAppearanceRegistry {
    std::mutex lock;
    std::vector<rt::Ref<UIBarButtonItemAppearanceProxy>> proxies;
};

BarItemAppearanceRegistry& barItemAppearances()
{
    static auto* registry = new BarItemAppearanceRegistry;
    return *registry;
}

bool barItemContainedInAny(const UIResponder* start, const std::vector<const rt::Class*>& classes)
{
    rt::Id walk(const_cast<UIResponder*>(start));
    // Views lead to their controllers and superviews, controllers to their parents or, at the top
    // of a containment tree, to where their view lies.
    for (size_t steps = 0; walk && steps < 4096; ++steps) {
        for (const rt::Class* cls : classes) {
            if (cls && walk->isa()->isSubclassOf(cls))
                return true;
        }
        if (auto view = rt::dynamicCast<UIView>(walk)) {
            walk = view->nextResponder();
        } else if (auto controller = rt::dynamicCast<UIViewController>(walk)) {
            if (auto parent = controller->parentViewController())
                walk = parent;
            else
                walk = controller->isViewLoaded() ? rt::Id(controller->view()->superview()) : nullptr;
        } else {
            break;
        }
    }
    return false;
}

rt::Ref<UIColor> barItemColorIn(const NSDictionary* attributes)
{
    return attributes ? rt::dynamicCast<UIColor>(attributes->objectForKey(NSForegroundColorAttributeName))
                      : nullptr;
}

rt::Ref<UIFont> barItemFontIn(const NSDictionary* attributes)
{
    return attributes ? rt::dynamicCast<UIFont>(attributes->objectForKey(NSFontAttributeName)) : nullptr;
}

} // namespace

void UIBarButtonItemAppearanceProxy::setTitleTextAttributes(
    rt::Ref<NSDictionary> attributes, unsigned long state)
{
    std::lock_guard guard(barItemAppearances().lock);
    barItemStoreAttributes(m_attributes, std::move(attributes), state);
}

rt::Ref<NSDictionary> UIBarButtonItemAppearanceProxy::titleTextAttributesForState(unsigned long state) const
{
    std::lock_guard guard(barItemAppearances().lock);
    return barItemAttributesFor(m_attributes, state);
}

rt::Ref<UIBarButtonItemAppearanceProxy> UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses(
    std::vector<const rt::Class*> classes)
{
    auto& registry = barItemAppearances();
    std::lock_guard guard(registry.lock);
    for (auto& proxy : registry.proxies) {
        if (proxy->m_classes == classes)
            return proxy;
    }
    auto proxy = rt::make<UIBarButtonItemAppearanceProxy>();
    proxy->m_classes = std::move(classes);
    registry.proxies.push_back(proxy);
    return proxy;
}

rt::Ref<NSDictionary> UIBarButtonItem::appearanceTitleTextAttributes(
    const UIResponder* container, unsigned long state)
{
    if (!container)
        return nullptr;
    std::vector<rt::Ref<UIBarButtonItemAppearanceProxy>> proxies;
    {
        auto& registry = barItemAppearances();
        std::lock_guard guard(registry.lock);
        proxies = registry.proxies;
    }
    for (auto it = proxies.rbegin(); it != proxies.rend(); ++it) {
        auto attributes = (*it)->titleTextAttributesForState(state);
        if (attributes && barItemContainedInAny(container, (*it)->m_classes))
            return attributes;
    }
    return nullptr;
}

void UIBarButtonItem::resetAppearanceForTests()
{
    auto& registry = barItemAppearances();
    std::lock_guard guard(registry.lock);
    registry.proxies.clear();
}

void UIBarButtonItem::setTitleTextAttributes(rt::Ref<NSDictionary> attributes, unsigned long state)
{
    barItemStoreAttributes(m_titleAttributes, std::move(attributes), state);
}

rt::Ref<NSDictionary> UIBarButtonItem::titleTextAttributesForState(unsigned long state) const
{
    return barItemAttributesFor(m_titleAttributes, state);
}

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

rt::Ref<UIView> UIBarButtonItem::makeView(
    rt::Ref<UIColor> tint, const UIResponder* container, rt::Ref<NSDictionary> barAttributes)
{
    if (isFlexibleSpace() || isFixedSpace())
        return nullptr;
    if (m_customView) {
        m_view = m_customView;
        return m_customView;
    }
    auto button = rt::dynamicCast<UIButton>(m_view.lock());
    bool made = !button;
    if (made) {
        button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTitle(displayTitle(), 0);
        if (m_image)
            button->setImage(m_image, 0);
        button->addTarget(rt::Id(rt::Ref<UIBarButtonItem>(this)), rt::sel("_barButtonTapped:"), 1 << 6);
        m_view = button;
    }
    // Each state's look, first found: the item's own, the proxies', the bar's.
    auto lookFor = [&](unsigned long state) -> rt::Ref<NSDictionary> {
        if (auto own = titleTextAttributesForState(state))
            return own;
        if (auto proxied = appearanceTitleTextAttributes(container, state))
            return proxied;
        return state == 0 ? barAttributes : nullptr;
    };
    auto normal = lookFor(0);
    rt::Ref<UIColor> color = barItemColorIn(normal.get());
    if (!color)
        color = m_tintColor ? m_tintColor : tint;
    if (!color)
        color = UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
    button->setTitleColor(color, 0);
    auto highlighted = lookFor(1);
    button->setTitleColor(barItemColorIn(highlighted.get()), 1);
    auto disabled = lookFor(2);
    auto disabledColor = barItemColorIn(disabled.get());
    button->setTitleColor(disabledColor ? disabledColor : UIColor::colorWithWhite(0.6, 1), 2);
    auto font = barItemFontIn(normal.get());
    if (!font)
        font = m_style == UIBarButtonItemStyleDone ? UIFont::boldSystemFontOfSize(17)
                                                   : UIFont::systemFontOfSize(17);
    button->titleLabel()->setFont(font);
    button->setEnabled(m_enabled);
    button->sizeToFit();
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
    changed();
}

void UINavigationItem::setRightBarButtonItem(rt::Ref<UIBarButtonItem> item)
{
    m_right.clear();
    if (item)
        m_right.push_back(std::move(item));
    changed();
}

void UINavigationItem::setShowingBar(UIView* bar)
{
    m_bar = rt::Weak<UIView>(bar);
}

void UINavigationItem::changed()
{
    if (auto bar = rt::dynamicCast<UINavigationBar>(m_bar.lock()))
        bar->reloadTopItem();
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
rt::Ref<UIBarButtonItemAppearanceProxy> appearanceContainedIn(rt::Class*, NSArray* classes)
{
    std::vector<const rt::Class*> list;
    if (classes) {
        for (auto& each : *classes) {
            if (auto* cls = dynamic_cast<const rt::Class*>(each.get()))
                list.push_back(cls->instanceSide());
        }
    }
    return UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses(std::move(list));
}
rt::Ref<UIBarButtonItem> initWithCustomView(UIBarButtonItem*, UIView* view)
{
    return UIBarButtonItem::itemWithCustomView(rt::Ref<UIView>(view));
}
} // namespace

RT_IMPLEMENT(UIBarButtonItemAppearanceProxy)
{
    cls.method<&UIBarButtonItemAppearanceProxy::setTitleTextAttributes>("setTitleTextAttributes:forState:");
    cls.method<&UIBarButtonItemAppearanceProxy::titleTextAttributesForState>("titleTextAttributesForState:");
}

RT_IMPLEMENT(UIBarButtonItem)
{
    cls.classMethod<&appearanceContainedIn>("appearanceWhenContainedInInstancesOfClasses:");
    cls.method<&UIBarButtonItem::setTitleTextAttributes>("setTitleTextAttributes:forState:");
    cls.method<&UIBarButtonItem::titleTextAttributesForState>("titleTextAttributesForState:");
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
