#include "plugins/video/WXH5VideoWidgets.h"

rt::Ref<WXH5VideoVolumeView> WXH5VideoVolumeView::sharedView()
{
    return H5VideoLevel::sharedIndicator<WXH5VideoVolumeView>();
}

rt::Ref<WXH5VideoBrightnessView> WXH5VideoBrightnessView::sharedView()
{
    return H5VideoLevel::sharedIndicator<WXH5VideoBrightnessView>();
}

rt::Ref<WXH5DanmakuManager> WXH5DanmakuManager::initWithView(UIView* host)
{
    auto manager = rt::make<WXH5DanmakuManager>();
    manager->setHostedView(host);
    return manager;
}

RT_IMPLEMENT(WXH5SwitchButton) { }
RT_IMPLEMENT(WXH5DanmuSwitchView) { }
RT_IMPLEMENT(WXH5VideoPlayOverlayView) { }
RT_IMPLEMENT(WXH5UIDirectionGestureRecognizer) { }
RT_IMPLEMENT(WXH5VideoVolumeView)
{
    cls.classMethod<&WXH5VideoVolumeView::sharedView>("sharedView");
}
RT_IMPLEMENT(WXH5VideoBrightnessView)
{
    cls.classMethod<&WXH5VideoBrightnessView::sharedView>("sharedView");
}
RT_IMPLEMENT(WXDemoDanmakuModel) { }
RT_IMPLEMENT(WXDemoDanmakuCell) { }
RT_IMPLEMENT(WXH5DanmakuManager) { }
