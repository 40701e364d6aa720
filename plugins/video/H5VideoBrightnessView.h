// The brightness indicator of a full-screen player: a square of 16 marks that follows the main
// screen's brightness (whatever changes it, as the screen announces), shown at each change and faded out.
#pragma once

#include "platform/runtime/Declare.h"
#include "plugins/video/H5VideoLevelIndicator.h"

class H5VideoBrightnessView : public UIView {
    RT_CLASS(H5VideoBrightnessView, UIView)
public:
    H5VideoBrightnessView();
    ~H5VideoBrightnessView() override;

    // The process-wide indicator, made on first use.
    static rt::Ref<H5VideoBrightnessView> sharedView();

    void appearSoundView();
    void disAppearSoundView();
    // Marks 0 to level / (1/15) (truncated) are shown: at least one, all 16 at full brightness;
    // levels beyond 0 to 1 count as the nearest end, and no number changes nothing.
    void updateLongView(double level);
    void createTips();

    const rt::Ref<UIImageView>& backImage() const { return m_parts.backImage; }
    const rt::Ref<UILabel>& title() const { return m_parts.title; }
    const rt::Ref<UIView>& longView() const { return m_parts.longView; }
    const std::vector<rt::Ref<UIImageView>>& tipArray() const { return m_parts.tipArray; }

    // The step an observed change of the screen's brightness takes.
    void brightnessDidChange(float brightness);

    void layoutSubviews() override;

private:
    H5VideoLevel::Parts m_parts;
    rt::Ref<rt::Object> m_observation;
};
