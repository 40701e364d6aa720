#include "platform/mediaengine/MediaEngine.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/mediaengine/MpvMediaEngine.h"
#include "platform/uikit/CALayer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>

namespace {

std::mutex& makerLock()
{
    static std::mutex lock;
    return lock;
}

MediaEngine::Maker& installedMaker()
{
    static MediaEngine::Maker maker;
    return maker;
}

std::atomic<bool> logSilent { true };
std::atomic<bool> logReporting { false };

std::string_view categoryName(MediaOptionCategory category)
{
    switch (category) {
    case MediaOptionCategory::Format:
        return "format";
    case MediaOptionCategory::Codec:
        return "codec";
    case MediaOptionCategory::Sws:
        return "sws";
    case MediaOptionCategory::Player:
        return "player";
    }
    return "?";
}

} // namespace

// ---- MediaEngineOptions

rt::Ref<MediaEngineOptions> MediaEngineOptions::defaultOptions()
{
    auto options = rt::make<MediaEngineOptions>();
    options->setFormatOption("user-agent", kMediaEngineDefaultUserAgent);
    return options;
}

MediaEngineOptions::Map& MediaEngineOptions::mapFor(MediaOptionCategory category)
{
    switch (category) {
    case MediaOptionCategory::Codec:
        return m_codec;
    case MediaOptionCategory::Sws:
        return m_sws;
    case MediaOptionCategory::Player:
        return m_player;
    case MediaOptionCategory::Format:
        break;
    }
    return m_format;
}

const MediaEngineOptions::Map& MediaEngineOptions::options(MediaOptionCategory category) const
{
    return const_cast<MediaEngineOptions*>(this)->mapFor(category);
}

void MediaEngineOptions::setTextOption(
    MediaOptionCategory category, std::string_view key, std::string_view value)
{
    mapFor(category).insert_or_assign(std::string(key), Value(std::string(value)));
}

void MediaEngineOptions::setIntOption(MediaOptionCategory category, std::string_view key, int64_t value)
{
    mapFor(category).insert_or_assign(std::string(key), Value(value));
}

std::optional<std::string> MediaEngineOptions::textOption(
    MediaOptionCategory category, std::string_view key) const
{
    const auto& map = options(category);
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second))
        return *text;
    return std::nullopt;
}

std::optional<int64_t> MediaEngineOptions::intOption(MediaOptionCategory category, std::string_view key) const
{
    const auto& map = options(category);
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    if (const auto* number = std::get_if<int64_t>(&found->second))
        return *number;
    return std::nullopt;
}

rt::Ref<MediaEngineOptions> MediaEngineOptions::copy() const
{
    auto copied = rt::make<MediaEngineOptions>();
    copied->m_format = m_format;
    copied->m_codec = m_codec;
    copied->m_sws = m_sws;
    copied->m_player = m_player;
    return copied;
}

std::string MediaEngineOptions::describe() const
{
    std::string text;
    for (auto category : { MediaOptionCategory::Format, MediaOptionCategory::Codec, MediaOptionCategory::Sws,
             MediaOptionCategory::Player }) {
        for (const auto& [key, value] : options(category)) {
            if (!text.empty())
                text += "; ";
            text += std::string(categoryName(category)) + "." + key + "=";
            if (const auto* string = std::get_if<std::string>(&value))
                text += "\"" + *string + "\"";
            else
                text += std::to_string(std::get<int64_t>(value));
        }
    }
    return text;
}

RT_IMPLEMENT(MediaEngineOptions)
{
    cls.classMethod<&MediaEngineOptions::defaultOptions>("optionsByDefault");
}

// ---- MediaEngineView

MediaEngineView::MediaEngineView()
{
    setUserInteractionEnabled(false);
    setScalingMode(MediaScalingMode::AspectFit);
}

MediaEngineView::MediaEngineView(CGRect frame)
    : MediaEngineView()
{
    setFrame(frame);
}

rt::Ref<CGImage> MediaEngineView::image() const
{
    return layer()->contents();
}

void MediaEngineView::setImage(const rt::Ref<CGImage>& image)
{
    layer()->setContents(image);
}

void MediaEngineView::setScalingMode(MediaScalingMode mode)
{
    switch (mode) {
    case MediaScalingMode::None:
        layer()->setContentsGravity(kCAGravityCenter);
        break;
    case MediaScalingMode::AspectFit:
        layer()->setContentsGravity(kCAGravityResizeAspect);
        break;
    case MediaScalingMode::AspectFill:
        layer()->setContentsGravity(kCAGravityResizeAspectFill);
        break;
    case MediaScalingMode::Fill:
        layer()->setContentsGravity(kCAGravityResize);
        break;
    default:
        return; // not a mode: the picture stays as it is placed
    }
    m_scalingMode = mode;
}

RT_IMPLEMENT(MediaEngineView) { }

// ---- MediaEngine

MediaEngine::MediaEngine(rt::Ref<NSURL> url, const MediaEngineOptions& options)
    : m_url(std::move(url))
    , m_options(options.copy())
{
}

MediaEngine::MediaEngine()
    : m_options(rt::make<MediaEngineOptions>())
{
}

MediaEngine::~MediaEngine() = default;

rt::Ref<MediaEngine> MediaEngine::create(
    const rt::Ref<NSURL>& url, const rt::Ref<MediaEngineOptions>& options)
{
    if (!url)
        return nullptr;
    auto given = options ? options : MediaEngineOptions::defaultOptions();
    Maker maker;
    {
        std::lock_guard guard(makerLock());
        maker = installedMaker();
    }
    if (maker)
        return maker(url, *given);
    return MpvMediaEngine::make(url, *given);
}

void MediaEngine::setMakerForTests(Maker maker)
{
    std::lock_guard guard(makerLock());
    installedMaker() = std::move(maker);
}

void MediaEngine::setLogSilent(bool silent)
{
    logSilent = silent;
}

bool MediaEngine::isLogSilent()
{
    return logSilent;
}

void MediaEngine::setLogReporting(bool report)
{
    logReporting = report;
}

bool MediaEngine::isLogReporting()
{
    return logReporting;
}

std::optional<float> MediaEngine::validRate(float rate)
{
    if (std::isnan(rate))
        return std::nullopt;
    return std::clamp(rate, kMinimumRate, kMaximumRate);
}

std::optional<float> MediaEngine::validVolume(float volume)
{
    if (std::isnan(volume))
        return std::nullopt;
    return std::clamp(volume, 0.0f, 1.0f);
}

void MediaEngine::post(std::string_view name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, rt::Id(this));
}

void MediaEngine::postFinished(MediaFinishReason reason, std::string_view error)
{
    std::vector<NSDictionary::Entry> entries;
    entries.emplace_back(
        nsstr(kMediaEngineFinishReasonKey), NSNumber::numberWithLongLong(static_cast<long long>(reason)));
    if (reason == MediaFinishReason::Error)
        entries.emplace_back(nsstr(kMediaEngineFinishErrorKey), nsstr(error));
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kMediaEnginePlaybackDidFinishNotification, rt::Id(this), rt::make<NSDictionary>(std::move(entries)));
}

RT_IMPLEMENT(MediaEngine)
{
    cls.method<&MediaEngine::prepareToPlay>("prepareToPlay");
    cls.method<&MediaEngine::play>("play");
    cls.method<&MediaEngine::pause>("pause");
    cls.method<&MediaEngine::stop>("stop");
    cls.method<&MediaEngine::shutdown>("shutdown");
    cls.property<&MediaEngine::isPreparedToPlay>("isPreparedToPlay");
    cls.property<&MediaEngine::isPlaying>("isPlaying");
    cls.property<&MediaEngine::currentPlaybackTime, &MediaEngine::setCurrentPlaybackTime>(
        "currentPlaybackTime");
    cls.property<&MediaEngine::duration>("duration");
    cls.property<&MediaEngine::playableDuration>("playableDuration");
    cls.property<&MediaEngine::playbackRate, &MediaEngine::setPlaybackRate>("playbackRate");
    cls.property<&MediaEngine::playbackVolume, &MediaEngine::setPlaybackVolume>("playbackVolume");
}

std::string_view toString(MediaPlaybackState state)
{
    switch (state) {
    case MediaPlaybackState::Stopped:
        return "stopped";
    case MediaPlaybackState::Playing:
        return "playing";
    case MediaPlaybackState::Paused:
        return "paused";
    case MediaPlaybackState::Interrupted:
        return "interrupted";
    case MediaPlaybackState::SeekingForward:
        return "seekingForward";
    case MediaPlaybackState::SeekingBackward:
        return "seekingBackward";
    }
    return "?";
}

std::string_view toString(MediaFinishReason reason)
{
    switch (reason) {
    case MediaFinishReason::Ended:
        return "ended";
    case MediaFinishReason::Error:
        return "error";
    case MediaFinishReason::UserExited:
        return "userExited";
    }
    return "?";
}

std::string_view toString(MediaScalingMode mode)
{
    switch (mode) {
    case MediaScalingMode::None:
        return "none";
    case MediaScalingMode::AspectFit:
        return "aspectFit";
    case MediaScalingMode::AspectFill:
        return "aspectFill";
    case MediaScalingMode::Fill:
        return "fill";
    }
    return "?";
}

std::string loadStateText(MediaLoadState state)
{
    std::string text;
    auto add = [&](MediaLoadState bit, const char* name) {
        if (!(state & bit))
            return;
        if (!text.empty())
            text += "|";
        text += name;
    };
    add(kMediaLoadStatePlayable, "playable");
    add(kMediaLoadStatePlaythroughOK, "playthroughOK");
    add(kMediaLoadStateStalled, "stalled");
    return text.empty() ? "unknown" : text;
}
