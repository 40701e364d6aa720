// What the volume and brightness indicators share: a 155-point square with rounded corners over a
// translucent bar background, an icon, a caption and a bar of 16 marks, shown opaque at a change
// and faded out over 0.8 s. Each indicator is one shared instance; the player lays it over the
// video in full screen.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <string_view>
#include <vector>

namespace H5VideoLevel {

inline constexpr double kSide = 155;
inline constexpr size_t kMarks = 16;
inline constexpr double kFadeDuration = 0.8;

struct Parts {
    rt::Ref<UIImageView> backImage;
    rt::Ref<UILabel> title;
    rt::Ref<UIView> longView;
    std::vector<rt::Ref<UIImageView>> tipArray;
};

// Frame, corners, background, icon ("JZPGVideo.bundle/NAME", else NAME from the application
// bundle), caption (the user text for `titleKey`) and the empty bar; transparent.
void build(UIView& indicator, Parts& parts, std::string_view iconName, std::string_view titleKey);
// The 16 marks in the bar.
void createTips(Parts& parts);
// Shows marks 0 to `count` - 1 (clamped to the marks), hides the rest.
void showMarks(Parts& parts, long count);
// The icon's centre, kept at the middle of the square in every layout pass.
void layoutIcon(Parts& parts);
// A transparent indicator turns opaque and starts fading; otherwise nothing.
void appear(UIView& indicator);
// An opaque indicator fades to transparent over kFadeDuration.
void disappear(UIView& indicator);

// The process-wide indicator of a class, made on first use and never released; each indicator
// class (the web's and the weex's) has its own.
template <class Indicator> const rt::Ref<Indicator>& sharedIndicator()
{
    static const rt::Ref<Indicator> shared = [] {
        auto made = rt::make<Indicator>();
        made->makePermanent();
        return made;
    }();
    return shared;
}

} // namespace H5VideoLevel
