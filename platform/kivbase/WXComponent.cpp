#include "platform/kivbase/WXComponent.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <cmath>

namespace {

// A style length: a number or a text that starts with one; nothing for what is unreadable or not
// finite.
std::optional<double> componentStyleLength(const rt::Id& value)
{
    if (!value || (!rt::dynamicCast<NSNumber>(value) && !rt::dynamicCast<NSString>(value)))
        return std::nullopt;
    if (auto text = rt::dynamicCast<NSString>(value)) {
        std::string utf8 = text->utf8();
        size_t start = utf8.find_first_not_of(" \t");
        if (start == std::string::npos
            || !(std::isdigit(static_cast<unsigned char>(utf8[start])) || utf8[start] == '-'
                || utf8[start] == '+' || utf8[start] == '.'))
            return std::nullopt;
    }
    double length = WXConvert::convertCGFloat(value);
    return std::isfinite(length) ? std::optional<double>(length) : std::nullopt;
}

} // namespace

void WXCssNode::applyStyles(const NSDictionary* styles)
{
    if (!styles)
        return;
    struct Side {
        const char* key;
        void (WXCssNode::*set)(std::optional<double>);
    };
    static constexpr Side kSides[]
        = { { "left", &WXCssNode::setStyleLeft }, { "top", &WXCssNode::setStyleTop },
              { "width", &WXCssNode::setStyleWidth }, { "height", &WXCssNode::setStyleHeight } };
    for (const auto& side : kSides) {
        rt::Id value = styles->objectForKey(side.key);
        if (!value)
            continue;
        (this->*side.set)(componentStyleLength(value));
        markDirty();
    }
}

RT_IMPLEMENT(WXComponent)
{
    using C = WXComponent;
    cls.method<&C::initWithRef>("initWithRef:type:styles:attributes:events:weexInstance:");
    cls.method<&C::ref>("ref");
    cls.method<&C::type>("type");
    cls.method<&C::styles>("styles");
    cls.method<&C::attributes>("attributes");
    cls.method<&C::events>("events");
    cls.method<&C::weexInstance>("weexInstance");
    cls.method<&C::supercomponent>("supercomponent");
    cls.method<&C::view>("view");
    cls.method<&C::isViewLoaded>("isViewLoaded");
    cls.method<&C::viewWillLoad>("viewWillLoad");
    cls.method<&C::loadView>("loadView");
    cls.method<&C::viewDidLoad>("viewDidLoad");
    cls.method<&C::viewWillUnload>("viewWillUnload");
    cls.method<&C::viewDidUnload>("viewDidUnload");
    cls.method<&C::layoutDidFinish>("layoutDidFinish");
    cls.method<&C::updateAttributes>("updateAttributes:");
    cls.method<&C::updateStyles>("updateStyles:");
    cls.method<&C::addEvent>("addEvent:");
    cls.method<&C::removeEvent>("removeEvent:");
    cls.method<&C::measureBlock>("measureBlock");
    cls.method<&C::insertSubview>("insertSubview:atIndex:");
    cls.method<&C::fireEvent>("fireEvent:params:");
    cls.method<&C::setNeedsLayout>("setNeedsLayout");
    cls.method<&C::calculatedFrame>("calculatedFrame");
    cls.method<&C::jz_setDefaultWidthPixel>("jz_setDefaultWidthPixel:defaultHeightPixel:");
}

RT_IMPLEMENT(JZKivComponent)
{
    cls.method<&JZKivComponent::onCreateComponentWithRef>(
        "onCreateComponentWithRef:type:styles:attributes:events:kivInstance:");
}

WXComponent::WXComponent()
    : m_styles { NSMutableDictionary::dictionary() }
    , m_attributes { NSMutableDictionary::dictionary() }
{
}

WXComponent::~WXComponent() = default;

rt::Ref<WXComponent> WXComponent::initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
    rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
    rt::Ref<WXSDKInstance> weexInstance)
{
    m_ref = std::move(ref);
    m_type = std::move(type);
    m_styles = styles ? styles->mutableCopy() : NSMutableDictionary::dictionary();
    m_attributes = attributes ? attributes->mutableCopy() : NSMutableDictionary::dictionary();
    m_events.clear();
    if (events) {
        for (size_t i = 0; i < events->count(); ++i) {
            if (auto name = rt::dynamicCast<NSString>(events->objectAtIndex(i));
                name && std::find(m_events.begin(), m_events.end(), name->utf8()) == m_events.end())
                m_events.push_back(name->utf8());
        }
    }
    // The listeners the page gave at creation count as added.
    for (const auto& name : m_events)
        if (bool* flag = eventFlag(name))
            *flag = true;
    m_instance = weexInstance;
    m_cssNode.applyStyles(m_styles.get());
    return rt::Ref<WXComponent>(this);
}

rt::Ref<WXSDKInstance> WXComponent::weexInstance() const
{
    return m_instance.lock();
}

rt::Ref<NSDictionary> WXComponent::styles() const
{
    return m_styles->copy();
}

rt::Ref<NSDictionary> WXComponent::attributes() const
{
    return m_attributes->copy();
}

rt::Ref<NSArray> WXComponent::events() const
{
    auto list = NSMutableArray::array();
    for (const auto& name : m_events)
        list->addObject(nsstr(name));
    return list->copy();
}

rt::Ref<UIView> WXComponent::view()
{
    if (m_view || m_loadingView)
        return m_view;
    m_loadingView = true;
    viewWillLoad();
    rt::Ref<UIView> view = loadView();
    m_view = view ? view : rt::make<UIView>();
    m_loadingView = false;
    applyViewStyles(m_styles.get());
    viewDidLoad();
    return m_view;
}

rt::Ref<UIView> WXComponent::loadView()
{
    return rt::make<UIView>();
}

void WXComponent::updateAttributes(rt::Ref<NSDictionary>) { }

void WXComponent::updateStyles(rt::Ref<NSDictionary>) { }

void WXComponent::addEvent(rt::Ref<NSString> eventName)
{
    if (bool* flag = eventName ? eventFlag(eventName->utf8()) : nullptr)
        *flag = true;
}

void WXComponent::removeEvent(rt::Ref<NSString> eventName)
{
    if (bool* flag = eventName ? eventFlag(eventName->utf8()) : nullptr)
        *flag = false;
}

rt::Ref<rt::Block> WXComponent::measureBlock()
{
    return nullptr;
}

void WXComponent::insertSubview(WXComponent* subcomponent, long index)
{
    if (!subcomponent)
        return;
    auto parentView = view();
    auto childView = subcomponent->view();
    if (!parentView || !childView)
        return;
    long count = static_cast<long>(parentView->subviews().size());
    parentView->insertSubviewAtIndex(childView, index < 0 || index > count ? count : index);
}

void WXComponent::fireEvent(rt::Ref<NSString> eventName, rt::Ref<NSDictionary> params)
{
    auto instance = m_instance.lock();
    if (!instance || !eventName)
        return;
    instance->componentManager()->fireEvent(*this, std::move(eventName), std::move(params));
}

void WXComponent::setNeedsLayout()
{
    m_cssNode.markDirty();
    if (auto instance = m_instance.lock())
        instance->componentManager()->setNeedsLayout();
}

void WXComponent::jz_setDefaultWidthPixel(double width, double height)
{
    auto length = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    m_defaultSize = CGSize { length(width), length(height) };
    setNeedsLayout();
}

void WXComponent::unloadView()
{
    if (!m_view)
        return;
    viewWillUnload();
    for (auto& sub : m_subcomponents)
        sub->unloadView();
    auto view = std::exchange(m_view, nullptr);
    view->removeFromSuperview();
    view = nullptr;
    m_placed = false;
    viewDidUnload();
}

void WXComponent::applyViewStyles(const NSDictionary* styles)
{
    if (!m_view || !styles)
        return;
    if (rt::Id color = styles->objectForKey("backgroundColor"))
        m_view->setBackgroundColor(WXConvert::convertUIColor(color));
    if (rt::Id opacity = styles->objectForKey("opacity")) {
        double alpha = WXConvert::convertCGFloat(opacity);
        m_view->setAlpha(std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0));
    }
}

rt::Ref<WXComponent> JZKivComponent::initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
    rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
    rt::Ref<WXSDKInstance> weexInstance)
{
    auto self = WXComponent::initWithRef(ref, type, styles, attributes, events, weexInstance);
    if (!self)
        return nullptr;
    onCreateComponentWithRef(self->ref(), self->type(), self->styles(), self->attributes(), this->events(),
        std::move(weexInstance));
    return self;
}

void JZKivComponent::onCreateComponentWithRef(rt::Ref<NSString>, rt::Ref<NSString>, rt::Ref<NSDictionary>,
    rt::Ref<NSDictionary>, rt::Ref<NSArray>, rt::Ref<WXSDKInstance>)
{
}
