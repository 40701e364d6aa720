#include "plugins/video/H5DanmuSwitchView.h"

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
    m_textLabel = rt::make<UILabel>();
    addSubview(m_textLabel);
    addTarget(rt::Id(this), rt::sel("clickSwitch"), UIControlEventTouchUpInside);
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
