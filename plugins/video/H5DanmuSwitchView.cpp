#include "plugins/video/H5DanmuSwitchView.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/uikit/UIViewConstraints.h"

#include <string>

H5DanmuSwitchView::H5DanmuSwitchView()
{
    setUp();
}

H5DanmuSwitchView::H5DanmuSwitchView(CGRect frame)
    : UIControl(frame)
{
    setUp();
}

void H5DanmuSwitchView::setUp()
{
    setBackgroundColor(UIColor::clearColor());
    m_textLabel = rt::make<UILabel>();
    auto caption = JZLocalizable::userLocalizedStringForKey(nsstr("Barrage"));
    m_textLabel->setText(caption ? caption->utf8() : std::string("Barrage"));
    m_textLabel->setFont(UIFont::systemFontOfSize(10));
    m_textLabel->setTextAlignment(NSTextAlignmentCenter);
    m_textLabel->layer()->setBorderWidth(1);
    m_textLabel->sizeToFit();
    m_fitted = m_textLabel->bounds().size;
    m_textLabel->layer()->setCornerRadius(m_fitted.height / 2 + 3);
    addSubview(m_textLabel);
    CGSize fitted = m_fitted;
    UIViewMakeConstraints(*m_textLabel, [fitted](ConstraintMaker& make) {
        make.center().equalToSuperview();
        make.width().equalTo(fitted.width + 20);
        make.height().equalTo(fitted.height + 6);
    });
    addTarget(rt::Id(this), rt::sel("clickSwitch"), UIControlEventTouchUpInside);
}

void H5DanmuSwitchView::setSelected(bool selected)
{
    UIControl::setSelected(selected);
    auto colour = selected ? UIColor::colorWithRed(0.095, 0.65, 0.043, 1) : UIColor::whiteColor();
    m_textLabel->setTextColor(colour);
    m_textLabel->layer()->setBorderColor(colour->CGColor());
}

void H5DanmuSwitchView::clickSwitch()
{
    setSelected(!isSelected());
    sendActionsForControlEvents(UIControlEventValueChanged);
}

RT_IMPLEMENT(H5DanmuSwitchView)
{
    cls.method<&H5DanmuSwitchView::clickSwitch>("clickSwitch");
}
