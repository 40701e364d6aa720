#include "plugins/video/H5SwitchButton.h"

#include "platform/uikit/UIViewConstraints.h"

H5SwitchButton::H5SwitchButton()
{
    setUp();
}

H5SwitchButton::H5SwitchButton(CGRect frame)
    : UIControl(frame)
{
    setUp();
}

void H5SwitchButton::setUp()
{
    m_textLabel = rt::make<UILabel>();
    addTarget(rt::Id(this), rt::sel("clickSwitch"), UIControlEventTouchUpInside);
}

rt::Ref<UIImageView> H5SwitchButton::imageview()
{
    if (!m_imageview) {
        m_imageview = rt::make<UIImageView>();
        addSubview(m_imageview);
        UIViewMakeConstraints(*m_imageview, [](ConstraintMaker& make) { make.center().equalToSuperview(); });
    }
    return m_imageview;
}

void H5SwitchButton::showImage()
{
    imageview()->setImage(m_on ? m_onImage : m_offImage);
}

void H5SwitchButton::setOn(bool on)
{
    m_on = on;
    showImage();
}

void H5SwitchButton::clickSwitch()
{
    m_on = !m_on;
    showImage();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void H5SwitchButton::setOnImage(const rt::Ref<UIImage>& image)
{
    m_onImage = image;
    if (m_on)
        showImage();
}

void H5SwitchButton::setOffImage(const rt::Ref<UIImage>& image)
{
    m_offImage = image;
    if (!m_on)
        showImage();
}

RT_IMPLEMENT(H5SwitchButton)
{
    cls.method<&H5SwitchButton::clickSwitch>("clickSwitch");
    cls.method<&H5SwitchButton::setOn>("setOn:");
    cls.method<&H5SwitchButton::isOn>("isOn");
    cls.method<&H5SwitchButton::isNeedPlay>("isNeedPlay");
    cls.method<&H5SwitchButton::setOnImage>("setOnImage:");
    cls.method<&H5SwitchButton::setOffImage>("setOffImage:");
}
