// The volume indicator of a full-screen player: a square of 16 marks showing the level set by the
// player's vertical pan. Setting `volume` also sets the device's output volume through the slider
// of a hidden system volume view (when it has one), shows the indicator and starts its fade.
#pragma once

#include "platform/mediaplayer/MPVolumeView.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UISlider.h"
#include "plugins/video/H5VideoLevelIndicator.h"

class H5VideoVolumeView : public UIView {
    RT_CLASS(H5VideoVolumeView, UIView)
public:
    H5VideoVolumeView();
    ~H5VideoVolumeView() override;

    // The process-wide indicator, made on first use.
    static rt::Ref<H5VideoVolumeView> sharedView();

    double volume() const { return m_volume; }
    // Observed: each change sets the system volume, shows the indicator and its marks. A value
    // that is no number is ignored.
    void setVolume(double volume);

    void appearSoundView();
    void disAppearSoundView();
    // Marks 0 to level x 16 (truncated) - 1 are shown; levels beyond 0 to 1 count as the nearest
    // end, and no number changes nothing.
    void updateLongView(double level);
    void createTips();

    const rt::Ref<UIImageView>& backImage() const { return m_parts.backImage; }
    const rt::Ref<UILabel>& title() const { return m_parts.title; }
    const rt::Ref<UIView>& longView() const { return m_parts.longView; }
    const std::vector<rt::Ref<UIImageView>>& tipArray() const { return m_parts.tipArray; }
    const rt::Ref<MPVolumeView>& volumeView() const { return m_volumeView; }
    // The "MPVolumeSlider" found in the system volume view; nothing when it has none.
    const rt::Ref<UISlider>& volumeViewSlider() const { return m_volumeViewSlider; }

    // The step an observed change takes (also reachable when the slider is to be found again).
    void volumeDidChange(float volume);
    // Looks through the system volume view's direct subviews for the slider.
    void findVolumeSlider();

    void layoutSubviews() override;

private:
    H5VideoLevel::Parts m_parts;
    double m_volume { 0 };
    rt::Ref<MPVolumeView> m_volumeView;
    rt::Ref<UISlider> m_volumeViewSlider;
    rt::Ref<rt::Object> m_observation;
};
