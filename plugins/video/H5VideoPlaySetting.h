// The attributes of one page video player, read once from its style dictionary (kebab-case keys)
// and changed in place by later option merges. A plain record: the player view reads it while it
// runs.
//
// Directions: 0 full screen upright, 1 landscape turned left (the page's 90), 2 landscape turned
// right (the page's -90, and the default once any key was read).
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "plugins/video/H5VideoSource.h"

#include <optional>
#include <string>

class H5VideoPlaySetting : public rt::Object {
    RT_CLASS(H5VideoPlaySetting, rt::Object)
public:
    H5VideoPlaySetting() = default;

    // A record with the defaults, then, when `options` is a dictionary with at least one entry,
    // every key read from it; anything else keeps the defaults.
    static rt::Ref<H5VideoPlaySetting> initWithOptions(const rt::Object* options);
    // A script's direction value as a direction number (see the top of this file).
    static long long directionFromObject(const rt::Object* value);
    // {"contain": 0, "fill": 1, "cover": 2}, the picture fits by name.
    static rt::Ref<NSDictionary> objectFitMap();

    rt::Ref<NSString> url;
    // The page's own text for `url` (which is what it resolved to; empty in a setting no page
    // made), and why it cannot be played when the resolution refused it (`url` is then empty); the
    // player's error tells the page.
    std::string urlAsGiven;
    std::optional<H5VideoSourceProblem> urlProblem;
    double initialTime { 0 };
    double duration { 0 };
    bool isShowControls { true };
    rt::Ref<NSArray> danmuList;
    bool isShowDanmuBtn { false };
    bool enableDanmu { false };
    bool isAutoplay { false };
    bool isLoop { false };
    bool isMuted { false };
    bool isEnablePageGesture { false };
    long long direction { 0 };
    bool isShowProgress { true };
    bool isShowFullscreenBtn { true };
    bool isShowPlayBtn { true };
    bool isShowMuteBtn { false };
    bool isShowCenterPlayBtn { true };
    bool isShowLoading { true };
    bool isEnableProgressGesture { true };
    long long objectFit { 0 };
    rt::Ref<NSString> poster;
    rt::Ref<NSString> position;
    rt::Ref<NSDictionary> headers;
    rt::Ref<NSArray> advanced;
    bool vslideGestureInFullscreen { true };
    bool enablePlayGesture { false };
    rt::Ref<NSString> title;

protected:
    // Reads every key of `dict` (a non-empty dictionary) into the record. With `camelCase` the keys
    // are named as weex pages write them ("initialTime" for "initial-time", "objectFit" only) and
    // "position", which only web pages have, is not read.
    void readOptions(const NSDictionary* dict, bool camelCase);
};
