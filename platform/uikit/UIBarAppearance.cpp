#include "platform/uikit/UIBarAppearance.h"

namespace {

rt::Ref<NSDictionary> barAppearanceOrEmpty(const rt::Ref<NSDictionary>& attributes)
{
    return attributes ? attributes : rt::make<NSDictionary>();
}

} // namespace

rt::Ref<NSDictionary> UIBarButtonItemStateAppearance::titleTextAttributes() const
{
    return barAppearanceOrEmpty(m_titleTextAttributes);
}

UIBarButtonItemAppearance::UIBarButtonItemAppearance()
    : m_normal { rt::make<UIBarButtonItemStateAppearance>() }
    , m_highlighted { rt::make<UIBarButtonItemStateAppearance>() }
    , m_disabled { rt::make<UIBarButtonItemStateAppearance>() }
{
}

rt::Ref<UIBarButtonItemAppearance> UIBarButtonItemAppearance::initWithStyle(long)
{
    return rt::make<UIBarButtonItemAppearance>();
}

UINavigationBarAppearance::UINavigationBarAppearance()
    : m_buttonAppearance { rt::make<UIBarButtonItemAppearance>() }
    , m_doneButtonAppearance { rt::make<UIBarButtonItemAppearance>() }
    , m_backButtonAppearance { rt::make<UIBarButtonItemAppearance>() }
{
    configureWithOpaqueBackground();
}

void UINavigationBarAppearance::configureWithOpaqueBackground()
{
    m_backgroundColor = UIColor::whiteColor();
    m_shadowColor = UIColor::colorWithWhite(0, 0.3);
}

void UINavigationBarAppearance::configureWithTransparentBackground()
{
    m_backgroundColor = UIColor::clearColor();
    m_shadowColor = nullptr;
}

rt::Ref<NSDictionary> UINavigationBarAppearance::titleTextAttributes() const
{
    return barAppearanceOrEmpty(m_titleTextAttributes);
}

void UINavigationBarAppearance::setButtonAppearance(rt::Ref<UIBarButtonItemAppearance> appearance)
{
    m_buttonAppearance = appearance ? std::move(appearance) : rt::make<UIBarButtonItemAppearance>();
}

void UINavigationBarAppearance::setDoneButtonAppearance(rt::Ref<UIBarButtonItemAppearance> appearance)
{
    m_doneButtonAppearance = appearance ? std::move(appearance) : rt::make<UIBarButtonItemAppearance>();
}

void UINavigationBarAppearance::setBackButtonAppearance(rt::Ref<UIBarButtonItemAppearance> appearance)
{
    m_backButtonAppearance = appearance ? std::move(appearance) : rt::make<UIBarButtonItemAppearance>();
}

RT_IMPLEMENT(UIBarButtonItemStateAppearance)
{
    cls.property<&UIBarButtonItemStateAppearance::titleTextAttributes,
        &UIBarButtonItemStateAppearance::setTitleTextAttributes>("titleTextAttributes", rt::Ownership::Copy);
}

RT_IMPLEMENT(UIBarButtonItemAppearance)
{
    cls.property<&UIBarButtonItemAppearance::normal>("normal", rt::Ownership::Strong);
    cls.property<&UIBarButtonItemAppearance::highlighted>("highlighted", rt::Ownership::Strong);
    cls.property<&UIBarButtonItemAppearance::disabled>("disabled", rt::Ownership::Strong);
}

RT_IMPLEMENT(UINavigationBarAppearance)
{
    cls.method<&UINavigationBarAppearance::configureWithOpaqueBackground>("configureWithOpaqueBackground");
    cls.method<&UINavigationBarAppearance::configureWithTransparentBackground>(
        "configureWithTransparentBackground");
    cls.property<&UINavigationBarAppearance::backgroundColor, &UINavigationBarAppearance::setBackgroundColor>(
        "backgroundColor", rt::Ownership::Copy);
    cls.property<&UINavigationBarAppearance::shadowColor, &UINavigationBarAppearance::setShadowColor>(
        "shadowColor", rt::Ownership::Copy);
    cls.property<&UINavigationBarAppearance::titleTextAttributes,
        &UINavigationBarAppearance::setTitleTextAttributes>("titleTextAttributes", rt::Ownership::Copy);
    cls.property<&UINavigationBarAppearance::buttonAppearance,
        &UINavigationBarAppearance::setButtonAppearance>("buttonAppearance", rt::Ownership::Copy);
    cls.property<&UINavigationBarAppearance::doneButtonAppearance,
        &UINavigationBarAppearance::setDoneButtonAppearance>("doneButtonAppearance", rt::Ownership::Copy);
    cls.property<&UINavigationBarAppearance::backButtonAppearance,
        &UINavigationBarAppearance::setBackButtonAppearance>("backButtonAppearance", rt::Ownership::Copy);
}
