// The attributes of one weex page's video component: the web player's record read from the
// camel-case attribute names weex pages use ("initialTime", "showFullscreenBtn", …). "position"
// and "object-fit" are not read. Unlike the web record, a fresh one does not show the loading
// indicator: only attributes with at least one entry turn it on (unless "showLoading" says no).
#pragma once

#include "plugins/video/H5VideoPlaySetting.h"

class WXH5VideoPlaySetting final : public H5VideoPlaySetting {
    RT_CLASS(WXH5VideoPlaySetting, H5VideoPlaySetting)
public:
    WXH5VideoPlaySetting() { isShowLoading = false; }

    // A record with the defaults, then, when `options` is a dictionary with at least one entry,
    // every key read from it; anything else keeps the defaults.
    static rt::Ref<WXH5VideoPlaySetting> initWithOptions(const rt::Object* options);
};
