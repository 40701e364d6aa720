// The weex player's names for the player's widgets. They are the web player's widgets under
// their own class names; the indicators have their own shared instances, so a weex player and a
// web player never move one indicator between them.
#pragma once

#include "plugins/video/DemoDanmakuCell.h"
#include "plugins/video/DemoDanmakuModel.h"
#include "plugins/video/H5DanmakuManager.h"
#include "plugins/video/H5DanmuSwitchView.h"
#include "plugins/video/H5SwitchButton.h"
#include "plugins/video/H5UIDirectionGestureRecognizer.h"
#include "plugins/video/H5VideoBrightnessView.h"
#include "plugins/video/H5VideoPlayOverlayView.h"
#include "plugins/video/H5VideoVolumeView.h"

class WXH5SwitchButton final : public H5SwitchButton {
    RT_CLASS(WXH5SwitchButton, H5SwitchButton)
public:
    using H5SwitchButton::H5SwitchButton;
};

class WXH5DanmuSwitchView final : public H5DanmuSwitchView {
    RT_CLASS(WXH5DanmuSwitchView, H5DanmuSwitchView)
public:
    using H5DanmuSwitchView::H5DanmuSwitchView;
};

class WXH5VideoPlayOverlayView final : public H5VideoPlayOverlayView {
    RT_CLASS(WXH5VideoPlayOverlayView, H5VideoPlayOverlayView)
public:
    using H5VideoPlayOverlayView::H5VideoPlayOverlayView;
};

class WXH5UIDirectionGestureRecognizer final : public H5UIDirectionGestureRecognizer {
    RT_CLASS(WXH5UIDirectionGestureRecognizer, H5UIDirectionGestureRecognizer)
public:
    using H5UIDirectionGestureRecognizer::H5UIDirectionGestureRecognizer;
};

class WXH5VideoVolumeView final : public H5VideoVolumeView {
    RT_CLASS(WXH5VideoVolumeView, H5VideoVolumeView)
public:
    WXH5VideoVolumeView() = default;
    // The weex players' indicator, made on first use.
    static rt::Ref<WXH5VideoVolumeView> sharedView();
};

class WXH5VideoBrightnessView final : public H5VideoBrightnessView {
    RT_CLASS(WXH5VideoBrightnessView, H5VideoBrightnessView)
public:
    WXH5VideoBrightnessView() = default;
    // The weex players' indicator, made on first use.
    static rt::Ref<WXH5VideoBrightnessView> sharedView();
};

class WXDemoDanmakuModel final : public DemoDanmakuModel {
    RT_CLASS(WXDemoDanmakuModel, DemoDanmakuModel)
public:
    WXDemoDanmakuModel() = default;
};

class WXDemoDanmakuCell final : public DemoDanmakuCell {
    RT_CLASS(WXDemoDanmakuCell, DemoDanmakuCell)
public:
    WXDemoDanmakuCell() = default;
};

class WXH5DanmakuManager final : public H5DanmakuManager {
    RT_CLASS(WXH5DanmakuManager, H5DanmakuManager)
public:
    WXH5DanmakuManager() = default;
    // initWithView: — stores the host; nothing else.
    static rt::Ref<WXH5DanmakuManager> initWithView(UIView* host);

protected:
    rt::Ref<DemoDanmakuModel> makeComment() const override { return rt::make<WXDemoDanmakuModel>(); }
    rt::Class* cellClass() const override { return WXDemoDanmakuCell::staticClass(); }
};
