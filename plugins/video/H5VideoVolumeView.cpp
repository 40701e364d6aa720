#include "plugins/video/H5VideoVolumeView.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>

H5VideoVolumeView::H5VideoVolumeView()
{
    H5VideoLevel::build(*this, m_parts, "video_volume", "Volume");
    m_volumeView = rt::make<MPVolumeView>(CGRect {});
    m_volumeView->setHidden(true);
    addSubview(m_volumeView);
    findVolumeSlider();
    createTips();

    rt::Weak<H5VideoVolumeView> weak { rt::Ref<H5VideoVolumeView>(this) };
    m_observation = NSKeyValueObservation::observe(
        this, "volume", NSKeyValueObservingOptionNew, [weak](rt::Object*, NSDictionary*) {
            if (auto view = weak.lock())
                view->volumeDidChange(float(view->volume()));
        });
    setAlpha(0);
}

H5VideoVolumeView::~H5VideoVolumeView()
{
    if (auto* observation = dynamic_cast<NSKeyValueObservation*>(m_observation.get()))
        observation->invalidate();
}

rt::Ref<H5VideoVolumeView> H5VideoVolumeView::sharedView()
{
    return H5VideoLevel::sharedIndicator<H5VideoVolumeView>();
}

void H5VideoVolumeView::findVolumeSlider()
{
    m_volumeViewSlider = nullptr;
    for (const auto& subview : m_volumeView->subviews()) {
        if (subview->isa()->name() == "MPVolumeSlider") {
            m_volumeViewSlider = rt::Ref<UISlider>(dynamic_cast<UISlider*>(subview.get()));
            break;
        }
    }
}

void H5VideoVolumeView::setVolume(double volume)
{
    // No level at all (a pan over a view without size) changes nothing, and shows nothing.
    if (std::isnan(volume))
        return;
    KeyValueChangeScope change(this, "volume");
    m_volume = volume;
}

void H5VideoVolumeView::volumeDidChange(float volume)
{
    // The slider's own setter (reached by message) is what moves the system volume.
    if (m_volumeViewSlider)
        rt::send<void>(m_volumeViewSlider, rt::sel("setValue:"), volume);
    appearSoundView();
    updateLongView(volume);
}

void H5VideoVolumeView::appearSoundView()
{
    H5VideoLevel::appear(*this);
}

void H5VideoVolumeView::disAppearSoundView()
{
    H5VideoLevel::disappear(*this);
}

void H5VideoVolumeView::updateLongView(double level)
{
    if (std::isnan(level))
        return;
    H5VideoLevel::showMarks(m_parts, long(std::clamp(level, 0.0, 1.0) * H5VideoLevel::kMarks));
}

void H5VideoVolumeView::createTips()
{
    H5VideoLevel::createTips(m_parts);
    updateLongView(m_volume);
}

void H5VideoVolumeView::layoutSubviews()
{
    UIView::layoutSubviews();
    H5VideoLevel::layoutIcon(m_parts);
}

RT_IMPLEMENT(H5VideoVolumeView)
{
    cls.classMethod<&H5VideoVolumeView::sharedView>("sharedView");
    cls.property<&H5VideoVolumeView::volume, &H5VideoVolumeView::setVolume>("volume");
    cls.method<&H5VideoVolumeView::appearSoundView>("appearSoundView");
    cls.method<&H5VideoVolumeView::disAppearSoundView>("disAppearSoundView");
    cls.method<&H5VideoVolumeView::updateLongView>("updateLongView:");
    cls.method<&H5VideoVolumeView::createTips>("createTips");
}
