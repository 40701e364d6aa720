// The player a weex page's video component shows: the web page's player view under its weex name,
// built in two steps (`init`, then `creatWithFrame:withSetting:withStyles:`) and reporting to a
// WXH5VideoPlayViewDelegate (the weex context). Where it behaves differently, the shared code
// asks `isWeex()`:
//
// - the address is always percent-encoded (the component already made page paths file URLs);
// - the video picture follows the view by its autoresizing mask, not by constraints, and a frame
//   change re-centres a shown buffering indicator without touching the bars;
// - it starts by itself (autoplay) whenever it moves into or out of a superview, not at layouts;
// - its settings come by the weex attributes' camel-case names, booleans through WXConvert;
// - going to the background and back pauses and resumes the engine alone, without events;
// - a seek asked for before playback runs inside the first playing report, never on a stream;
// - its recognisers work together only with a scroll view's, never with a tap recogniser;
// - a tap reports "click" first; the mute button follows the audio session's volume;
// - full screen shows the bars at once and tells the context before the turn too, and leaving it
//   puts the container back where the context says.
#pragma once

#include "plugins/video/H5VideoPlayView.h"
#include "plugins/video/WXH5VideoDelegates.h"

class WXH5VideoPlayView final : public H5VideoPlayView {
    RT_CLASS(WXH5VideoPlayView, H5VideoPlayView)
public:
    WXH5VideoPlayView();
    ~WXH5VideoPlayView() override;

    // init — an empty view; creatWithFrame:withSetting:withStyles: builds it.
    static rt::Ref<WXH5VideoPlayView> init();
    // The style dictionary is not used; a missing setting counts as the defaults.
    void creatWithFrame(
        CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles);

    // Each move into or out of a superview may start an autoplay player.
    void didMoveToSuperview() override;
    // The toolkit's own layout only: the context sizes the view.
    void layoutSubviews() override;
    // The device turned: nothing to do, the view follows its container.
    void onDeviceOrientationChange() { }
};
