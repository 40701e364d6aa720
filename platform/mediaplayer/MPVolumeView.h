// The system volume view: a slider that stands for the device's output volume. Its slider is a
// subview of the class "MPVolumeSlider" (the one players look for by class name); setting its
// value, from code or by a drag, sets the audio session's output volume, and it follows the output
// volume when something else changes it.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIView.h"

class MPVolumeSlider final : public UISlider {
    RT_CLASS(MPVolumeSlider, UISlider)
public:
    MPVolumeSlider();
    ~MPVolumeSlider() override;

    // The value, clamped, becomes the session's output volume. Reached from code through the
    // "setValue:" message (the slider's own setter does not reach the session).
    void setValue(float value);
    // A drag's end: the session follows the slider.
    void valueChanged();

private:
    rt::Ref<rt::Object> m_observation;
};

class MPVolumeView final : public UIView {
    RT_CLASS(MPVolumeView, UIView)
public:
    MPVolumeView();
    explicit MPVolumeView(CGRect frame);

    bool showsVolumeSlider() const { return m_showsVolumeSlider; }
    void setShowsVolumeSlider(bool shows);
    const rt::Ref<MPVolumeSlider>& volumeSlider() const { return m_slider; }

    void layoutSubviews() override;

private:
    void setUp();

    rt::Ref<MPVolumeSlider> m_slider;
    bool m_showsVolumeSlider { true };
};
