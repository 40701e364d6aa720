#include "plugins/video/WXH5VideoPlayView.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/ProgressHUD.h"

WXH5VideoPlayView::WXH5VideoPlayView()
{
    m_weex = true;
}

WXH5VideoPlayView::~WXH5VideoPlayView() = default;

rt::Ref<WXH5VideoPlayView> WXH5VideoPlayView::init()
{
    return rt::make<WXH5VideoPlayView>();
}

void WXH5VideoPlayView::creatWithFrame(
    CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>&)
{
    setClipsToBounds(true);
    setFrame(frame);
    setBackgroundColor(UIColor::blackColor());
    auto settings = setting ? setting : rt::make<H5VideoPlaySetting>();
    appendDuma(settings->danmuList.get());
    buildControls(settings);
}

void WXH5VideoPlayView::didMoveToSuperview()
{
    H5VideoPlayView::didMoveToSuperview();
    prepareAutoPlay();
}

void WXH5VideoPlayView::layoutSubviews()
{
    UIView::layoutSubviews();
}

RT_IMPLEMENT(WXH5VideoPlayView)
{
    cls.method<&WXH5VideoPlayView::creatWithFrame>("creatWithFrame:withSetting:withStyles:");
    cls.method<&WXH5VideoPlayView::onDeviceOrientationChange>("onDeviceOrientationChange");
}
