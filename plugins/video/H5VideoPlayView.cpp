#include "plugins/video/H5VideoPlayView.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CSSColor.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/JZVideoInfoModel.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTUserAgentUtil.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/NSObjectPerform.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIViewConstraints.h"
#include "platform/uikit/web/WebConsole.h"
#include "plugins/video/UIImageViewH5Video.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

constexpr std::string_view kResignActive = "UIApplicationWillResignActiveNotification";
constexpr std::string_view kBecomeActive = "UIApplicationDidBecomeActiveNotification";
constexpr std::string_view kStatusBarWillTurn = "UIApplicationWillChangeStatusBarOrientationNotification";
constexpr std::string_view kDeviceTurned = "UIDeviceOrientationDidChangeNotification";
// Flexible margins on every side, width and height: the picture keeps to the view's bounds.
constexpr unsigned long kFollowAllSides = UIViewAutoresizingFlexibleLeftMargin
    | UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin
    | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight
    | UIViewAutoresizingFlexibleBottomMargin;

bool isText(const rt::Object* value)
{
    return dynamic_cast<const NSString*>(value) != nullptr;
}

bool isNumber(const rt::Object* value)
{
    return dynamic_cast<const NSNumber*>(value) != nullptr;
}

MediaScalingMode scalingFor(long long objectFit)
{
    switch (objectFit) {
    case 1:
        return MediaScalingMode::Fill;
    case 2:
        return MediaScalingMode::AspectFill;
    default:
        return MediaScalingMode::AspectFit;
    }
}

UIViewContentMode contentModeFor(long long objectFit)
{
    switch (objectFit) {
    case 1:
        return UIViewContentModeScaleToFill;
    case 2:
        return UIViewContentModeScaleAspectFill;
    default:
        return UIViewContentModeScaleAspectFit;
    }
}

} // namespace

H5VideoPlayView::~H5VideoPlayView()
{
    // The sampler and the observations name this view; none may outlive it.
    if (auto observation = rt::dynamicCast<NSKeyValueObservation>(m_volumeObservation))
        observation->invalidate();
    cleanDisplayLink();
    removeMovieNotificationObservers();
    removeSystemNotify();
    removeOrientationChangeNotify();
    // Whatever else named this view (a page or a test may have added more) goes with it too.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

H5VideoPlayViewDelegate* H5VideoPlayView::delegate() const
{
    return dynamic_cast<H5VideoPlayViewDelegate*>(m_delegate.lock().get());
}

WXH5VideoPlayViewDelegate* H5VideoPlayView::wxDelegate() const
{
    return m_weex ? dynamic_cast<WXH5VideoPlayViewDelegate*>(m_delegate.lock().get()) : nullptr;
}

H5VideoPlayerReports* H5VideoPlayView::reports() const
{
    return dynamic_cast<H5VideoPlayerReports*>(m_delegate.lock().get());
}

rt::Ref<H5VideoPlayView> H5VideoPlayView::initWithFrame(
    CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles)
{
    auto view = rt::make<H5VideoPlayView>();
    auto& v = *view;
    v.initWithOptions(styles.get());
    v.UIView::setFrame(frame);
    v.setClipsToBounds(true);
    auto settings = setting ? setting : rt::make<H5VideoPlaySetting>();
    v.appendDuma(settings->danmuList.get());
    v.setBackgroundColor(UIColor::blackColor());
    v.buildControls(settings);
    return view;
}

void H5VideoPlayView::buildControls(const rt::Ref<H5VideoPlaySetting>& setting)
{
    m_setting = setting ? setting : rt::make<H5VideoPlaySetting>();
    initTopBar();
    initBottomBar();
    createPlayView();
    setUpBottomBar();
    doBottomBarConstraint();
    initOtherView();

    m_afterInterfaceOrientation = 0;
    m_oldinterfaceOrientation = 3;

    rt::Id self(this);
    m_tapGesture = rt::make<UITapGestureRecognizer>();
    m_tapGesture->initWithTarget(self, rt::sel("singleTap:"));
    m_tapGesture->setNumberOfTapsRequired(1);
    m_doubleGesture = rt::make<UITapGestureRecognizer>();
    m_doubleGesture->initWithTarget(self, rt::sel("doubleTap:"));
    m_doubleGesture->setNumberOfTapsRequired(2);
    addGestureRecognizer(m_tapGesture);
    addGestureRecognizer(m_doubleGesture);
    m_tapGesture->setDelegate(self);
    m_doubleGesture->setDelegate(self);
    addGestrueControl();

    addSystemNotify();
    addOrientationChangeNotify();
    m_isFirst = true;
    m_isPlayLoopRun = false;
}

// ---- The engine

void H5VideoPlayView::createPlayView()
{
    AVAudioSession::sharedInstance()->setActive(true);
    m_outputVolume = AVAudioSession::sharedInstance()->outputVolume();
    auto options = MediaEngineOptions::defaultOptions();

    if (!m_setting->url)
        m_setting->url = nsstr("");
    std::string address = m_setting->url->utf8();
    // No address is no media: no engine is made, and play reports the error. A weex page's
    // component has already made its paths file URLs, so its address is always a URL.
    rt::Ref<NSURL> url = address.empty()    ? nullptr
        : address.front() == '/' && !m_weex ? NSURL::fileURLWithPath(address)
                                            : NSURL::URLWithString(JZStringHelpers::jz_URLEncode(address));

    std::string scheme = url ? url->scheme() : std::string();
    if (scheme == "rtmp" || scheme == "rtsp") {
        m_isStreamVideo = true;
        if (scheme == "rtsp")
            options->setFormatOption("rtsp_transport", "tcp");
        options->setFormatOptionInt("reconnect", 2);
        options->setPlayerOptionInt("vol", 512);
    } else {
        options->setPlayerOptionInt("vol", 256);
    }

    if (!m_isStreamVideo) {
        options->setFormatOption("dns_cache_clear", "1");
        options->setPlayerOptionInt("enable-accurate-seek", 1);
        if (options->textOption(MediaOptionCategory::Format, "user-agent")
            == std::string(kMediaEngineDefaultUserAgent)) {
            if (auto agent = PTUserAgentUtil::currentUserAgent())
                options->setFormatOption("user_agent", agent->utf8());
        }
        std::string lines;
        if (m_setting->headers && m_setting->headers->count() > 0) {
            for (auto& [key, value] : m_setting->headers->entries()) {
                auto name = rt::dynamicCast<NSString>(key);
                if (!name)
                    continue;
                std::string plain;
                for (char c : name->utf8()) {
                    if (c != '-' && c != '_')
                        plain += char(std::tolower(static_cast<unsigned char>(c)));
                }
                std::string text = value ? value->describe() : std::string();
                if (auto* valueText = dynamic_cast<const NSString*>(value.get()))
                    text = valueText->utf8();
                // A line break would end this header and start others of the page's choosing.
                constexpr std::string_view kBreaks("\r\n\0", 3);
                if (name->utf8().find_first_of(kBreaks) != std::string::npos
                    || text.find_first_of(kBreaks) != std::string::npos) {
                    webconsole::write(webconsole::Level::Warn,
                        "Video: the header \"" + devlog::oneLine(name->utf8())
                            + "\" is not sent: a header name or value may not hold a line break");
                    continue;
                }
                if (plain == "useragent")
                    options->setFormatOption("user-agent", text);
                else
                    lines += name->utf8() + ":" + text + "\r\n";
            }
        }
        // The page's own headers stand instead of the cookie. The cookies go to the engine as
        // cookies of the address's host, not as a header line, which would follow a redirect to
        // any other host.
        if (!lines.empty()) {
            options->setFormatOption("headers", lines);
        } else if (auto cookie = JZKivBridge::getCookieString(m_setting->url);
                   cookie && cookie->length() > 0) {
            options->setFormatOption("cookies", cookie->utf8());
        }
    }
    // The weex player silences the engine's log before its options are applied, so that applying
    // them logs nothing either.
    if (m_weex) {
        MediaEngine::setLogSilent(true);
        MediaEngine::setLogReporting(false);
    }
    setAdvancedOptions(*options);

    m_videoPlayer = MediaEngine::create(url, options);
    if (!m_weex) {
        MediaEngine::setLogSilent(true);
        MediaEngine::setLogReporting(false);
    }
    if (!m_videoPlayer)
        return;
    m_videoPlayer->setScalingMode(scalingFor(m_setting->objectFit));
    float volume = m_outputVolume;
    if (m_setting->isMuted) {
        if (m_showMuteButton)
            m_showMuteButton->setOn(true);
        volume = 0;
    }
    m_videoPlayer->setPlaybackVolume(volume);

    auto video = m_videoPlayer->view();
    video->setBackgroundColor(UIColor::blackColor());
    video->setFrame(bounds());
    insertSubviewAtIndex(video, 0);
    if (m_weex)
        video->setAutoresizingMask(kFollowAllSides);
    else
        UIViewMakeConstraints(*video, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });

    adapterVideoDirection();
    installMovieNotificationObservers();
}

void H5VideoPlayView::setAdvancedOptions(MediaEngineOptions& options)
{
    if (!m_setting->advanced)
        return;
    for (size_t i = 0; i < m_setting->advanced->count(); ++i) {
        auto element = rt::dynamicCast<NSDictionary>(m_setting->advanced->objectAtIndex(i));
        if (!element)
            continue;
        auto type = rt::dynamicCast<NSString>(element->objectForKey("type"));
        auto key = rt::dynamicCast<NSString>(element->objectForKey("key"));
        if (!type || !key || type->length() == 0 || key->length() == 0)
            continue;
        MediaOptionCategory category;
        std::string kind = type->utf8();
        if (kind == "format")
            category = MediaOptionCategory::Format;
        else if (kind == "codec")
            category = MediaOptionCategory::Codec;
        else if (kind == "sws")
            category = MediaOptionCategory::Sws;
        else if (kind == "player")
            category = MediaOptionCategory::Player;
        else
            continue;
        rt::Id value = element->objectForKey("value");
        if (auto* text = dynamic_cast<const NSString*>(value.get()))
            options.setTextOption(category, key->utf8(), text->utf8());
        else if (auto* number = dynamic_cast<const NSNumber*>(value.get()))
            options.setIntOption(category, key->utf8(), number->longLongValue());
    }
}

void H5VideoPlayView::adapterVideoDirection()
{
    if (!m_setting->url || m_setting->url->length() == 0 || !m_videoPlayer)
        return;
    // The file is read off the main thread; the turn is applied on it, to the engine view of the
    // time of the question, and only while the view lives.
    std::string path = m_setting->url->utf8();
    rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
    rt::Weak<MediaEngineView> video { m_videoPlayer->view() };
    dsp::Queue::global().async([path, weak, video] {
        auto info = JZVideoInfoModel::getVideoInfoByPath(path);
        long type = info ? info->orientationType() : 0;
        if (type < 1 || type > 3)
            return;
        dsp::Queue::main().async([type, weak, video] {
            auto view = weak.lock();
            auto picture = video.lock();
            if (!view || !picture || view->m_destroyed || picture->superview() != view)
                return;
            double angle = type == 3 ? M_PI / 2 : type == 2 ? -M_PI / 2 : -M_PI;
            picture->setTransform(CGAffineTransformMakeRotation(angle));
            UIView* host = view.get();
            UIViewRemakeConstraints(*picture, [type, host](ConstraintMaker& make) {
                if (type == 1) {
                    make.width().equalTo(host, LayoutAttribute::Width);
                    make.height().equalTo(host, LayoutAttribute::Height);
                } else {
                    make.width().equalTo(host, LayoutAttribute::Height);
                    make.height().equalTo(host, LayoutAttribute::Width);
                }
                make.center().equalTo(host);
            });
        });
    });
}

void H5VideoPlayView::installMovieNotificationObservers()
{
    // Only the current engine is observed, and the volume once per view.
    removeMovieNotificationObservers();
    if (!m_videoPlayer || m_destroyed)
        return;
    auto* center = NSNotificationCenter::defaultCenter();
    m_observedEngine = m_videoPlayer;
    if (!m_volumeObservation) {
        rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
        m_volumeObservation = NSKeyValueObservation::observe(AVAudioSession::sharedInstance().get(),
            "outputVolume", NSKeyValueObservingOptionNew, [weak](rt::Object* session, NSDictionary*) {
                auto view = weak.lock();
                if (auto* audio = dynamic_cast<AVAudioSession*>(session); view && audio)
                    view->outputVolumeDidChange(audio->outputVolume());
            });
    }
    const rt::Object* engine = m_videoPlayer.get();
    center->addObserver(
        this, rt::sel("loadStateDidChange:"), nsstr(kMediaEngineLoadStateDidChangeNotification), engine);
    center->addObserver(
        this, rt::sel("moviePlayBackDidFinish:"), nsstr(kMediaEnginePlaybackDidFinishNotification), engine);
    center->addObserver(this, rt::sel("mediaIsPreparedToPlayDidChange:"),
        nsstr(kMediaEnginePreparedToPlayDidChangeNotification), engine);
    center->addObserver(this, rt::sel("moviePlayBackStateDidChange:"),
        nsstr(kMediaEnginePlaybackStateDidChangeNotification), engine);
}

void H5VideoPlayView::removeMovieNotificationObservers()
{
    if (m_observedEngine) {
        auto* center = NSNotificationCenter::defaultCenter();
        for (auto name : { kMediaEngineLoadStateDidChangeNotification,
                 kMediaEnginePlaybackDidFinishNotification, kMediaEnginePreparedToPlayDidChangeNotification,
                 kMediaEnginePlaybackStateDidChangeNotification })
            center->removeObserver(this, nsstr(name).get(), m_observedEngine.get());
        m_observedEngine = nullptr;
    }
}

void H5VideoPlayView::outputVolumeDidChange(float volume)
{
    NSLogf("当前系统音量：%f", volume);
    m_outputVolume = volume;
    if (!m_setting->isMuted && m_videoPlayer)
        m_videoPlayer->setPlaybackVolume(volume);
}

void H5VideoPlayView::destroyPlayView()
{
    if (m_weex) {
        // The weex player's sampler and volume observation go with its engine; the next engine
        // makes them again, so any number of stops leaves one of each.
        cleanDisplayLink();
        if (auto observation = rt::dynamicCast<NSKeyValueObservation>(m_volumeObservation))
            observation->invalidate();
        m_volumeObservation = nullptr;
    } else {
        // The engine's observations go before it is shut down, so its Stopped report, which would
        // pause the sampler, is never heard: left running, the sampler would report the next
        // engine's {0, 0} four times a second and overwrite the reset time label.
        pauseDisplayLink();
    }
    if (m_videoPlayer) {
        // A shut-down engine posts nothing more; its observations go with it.
        removeMovieNotificationObservers();
        m_videoPlayer->shutdown();
        m_videoPlayer->view()->removeFromSuperview();
    }
    m_timerCount = 0;
    m_videoPlayer = nullptr;
    m_isStreamVideo = false;
    // Nothing plays any more: a seek now waits for the next play instead of going to an engine
    // that is not open.
    m_isPlaying = false;
    m_playRequested = false;
    m_playing.end();
}

long long H5VideoPlayView::wholeDuration() const
{
    if (m_setting->duration > 0)
        return static_cast<long long>(boundedSeconds(m_setting->duration));
    double engine = m_videoPlayer ? m_videoPlayer->duration() : 0;
    return static_cast<long long>(boundedSeconds(engine) + 0.5);
}

double H5VideoPlayView::boundedSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return std::min(seconds, kLongestSeconds);
}

std::optional<float> H5VideoPlayView::seekTarget(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return float(std::min(seconds, kLongestSeconds));
}

// ---- Engine notifications

void H5VideoPlayView::loadStateDidChange(NSNotification* note)
{
    if (!m_videoPlayer || (note && note->object().get() != m_videoPlayer.get()))
        return;
    MediaLoadState state = m_videoPlayer->loadState();
    if (state == (kMediaLoadStatePlayable | kMediaLoadStatePlaythroughOK)) {
        if (m_thumbImageView && !m_thumbImageView->isHidden())
            m_thumbImageView->setHidden(true);
    } else if (state & kMediaLoadStatePlaythroughOK) {
        dismissBuffuingView();
    } else if (state & kMediaLoadStateStalled) {
        showBuffuingView();
        if (auto* d = reports())
            d->playerViewBuffering(this);
    }
}

void H5VideoPlayView::mediaIsPreparedToPlayDidChange(NSNotification* note)
{
    if (!m_videoPlayer || (note && note->object().get() != m_videoPlayer.get()))
        return;
    if (m_isStreamVideo) {
        m_durationLabel->setHidden(true);
        m_slider->setHidden(true);
        m_playTimeLabel->setHidden(true);
        m_slider->setEnabled(false);
        return;
    }
    m_slider->setEnabled(true);
    long long duration = wholeDuration();
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(float(duration));
    m_durationLabel->setText(foramtStringByPosition(duration));
    if (m_setting->isShowProgress) {
        m_durationLabel->setHidden(false);
        m_slider->setHidden(false);
        m_playTimeLabel->setHidden(false);
    }
}

void H5VideoPlayView::moviePlayBackStateDidChange(NSNotification* note)
{
    if (!m_videoPlayer || (note && note->object().get() != m_videoPlayer.get()))
        return;
    switch (m_videoPlayer->playbackState()) {
    case MediaPlaybackState::Stopped:
        pauseDisplayLink();
        break;
    case MediaPlaybackState::Playing: {
        dismissBuffuingView();
        m_isPlaying = true;
        runDisplayLink();
        if (!m_isPlayLoopRun) {
            m_isPlayLoopRun = true;
            if (m_setting->initialTime > 0)
                m_videoPlayer->setCurrentPlaybackTime(m_setting->initialTime);
            m_slider->setEnabled(true);
        }
        if (m_weex) {
            // The weex player seeks inside this report, and only while the engine plays a clip:
            // a stream keeps the waiting seek, which never runs.
            if (!m_videoPlayer->isPlaying() || m_isStreamVideo || !m_seekPostionBlock)
                break;
            m_seekPostionBlock = nullptr;
            showBuffuingView();
            m_videoPlayer->setCurrentPlaybackTime(m_seekPositon);
            break;
        }
        if (m_seekPostionBlock) {
            auto block = std::move(m_seekPostionBlock);
            m_seekPostionBlock = nullptr;
            block();
        }
        break;
    }
    case MediaPlaybackState::Paused:
        m_playing.end();
        pauseDisplayLink();
        dismissBuffuingView();
        m_isPlaying = false;
        break;
    case MediaPlaybackState::Interrupted:
        pauseDisplayLink();
        dismissBuffuingView();
        break;
    case MediaPlaybackState::SeekingForward:
    case MediaPlaybackState::SeekingBackward:
        break;
    }
}

void H5VideoPlayView::moviePlayBackDidFinish(NSNotification* note)
{
    if (!m_videoPlayer || !note || note->object().get() != m_videoPlayer.get())
        return;
    auto info = note->userInfo();
    auto reason = info ? rt::dynamicCast<NSNumber>(info->objectForKey(kMediaEngineFinishReasonKey)) : nullptr;
    if (!reason)
        return;
    m_playing.end();
    m_playRequested = false;
    switch (static_cast<MediaFinishReason>(reason->longLongValue())) {
    case MediaFinishReason::Ended:
        dismissBuffuingView();
        turnOnPlayPauseButton(false);
        if (!m_isStreamVideo)
            doVideoPlayStop();
        m_isPlaying = false;
        m_seekPositon = 0;
        m_timerCount = 0;
        pauseDisplayLink();
        break;
    case MediaFinishReason::Error: {
        pauseDisplayLink();
        dismissBuffuingView();
        turnOnPlayPauseButton(false);
        auto why = info ? rt::dynamicCast<NSString>(info->objectForKey(kMediaEngineFinishErrorKey)) : nullptr;
        reportSourceProblem(H5VideoSource::engineFailure(
            m_videoPlayer->URL().get(), m_setting->urlAsGiven, why ? why->utf8() : std::string()));
        m_isPlayError = true;
        m_timerCount = 0;
        break;
    }
    case MediaFinishReason::UserExited:
        pauseDisplayLink();
        m_timerCount = 0;
        break;
    }
}

void H5VideoPlayView::doVideoPlayStop()
{
    resetUI();
    m_directionGesture->setEnabled(false);
    pauseDisplayLink();
    if (m_setting->isLoop) {
        NSObjectPerformSelectorAfterDelay(rt::Id(this), rt::sel("onClickRepeatPlay"), nullptr, 1.0);
    } else {
        overlay()->initRepeatViewWithText(foramtStringByPosition(wholeDuration()));
        if (m_bottomBarBackView)
            bringSubviewToFront(m_bottomBarBackView);
    }
    if (!m_setting->isShowCenterPlayBtn) {
        if (m_videoPlayOverlayView)
            m_videoPlayOverlayView->hideRepeatView();
        if (m_centerPlayButton)
            m_centerPlayButton->setHidden(true);
    }
    if (auto* d = reports())
        d->playerViewEnded(this);
}

// ---- The sampler

void H5VideoPlayView::runDisplayLink()
{
    if (m_destroyed)
        return;
    if (!m_displayLink) {
        // The link holds its handler until invalidated; the handler holds the view weakly, so a
        // released view is not kept alive by its own sampler.
        rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
        m_displayLink = CADisplayLink::displayLinkWithHandler([weak](CADisplayLink*) {
            if (auto view = weak.lock())
                view->videoPlayerisPlaying();
        });
        m_displayLink->setPreferredFramesPerSecond(4);
        m_displayLink->setPaused(true);
        m_displayLink->addToRunLoopMode(dsp::kRunLoopCommonModes);
    }
    m_displayLink->setPaused(false);
}

void H5VideoPlayView::pauseDisplayLink()
{
    if (m_displayLink && !m_displayLink->isPaused())
        m_displayLink->setPaused(true);
}

void H5VideoPlayView::cleanDisplayLink()
{
    if (!m_displayLink)
        return;
    m_displayLink->setPaused(true);
    m_displayLink->invalidate();
    m_displayLink = nullptr;
}

void H5VideoPlayView::videoPlayerisPlaying()
{
    if (lockAutoUpdateSlider || !m_videoPlayer)
        return;
    if (m_isStreamVideo)
        ++m_timerCount;
    double now = m_videoPlayer->currentPlaybackTime();
    long long position = static_cast<long long>(boundedSeconds(now) + 0.5);
    long long duration = wholeDuration();
    if (m_videoPlayer->duration() > 0)
        m_slider->setValue(float(position));
    m_playTimeLabel->setText(foramtStringByPosition(position));
    if (auto* d = reports()) {
        if (m_isStreamVideo && now < 1)
            d->playerViewTimeUpdate(this, float(m_timerCount / 4), 0);
        else
            d->playerViewTimeUpdate(this, float(position), float(duration));
    }
}

std::string H5VideoPlayView::foramtStringByPosition(long long s)
{
    std::string prefix;
    if (s >= 3600 || s <= -3600)
        prefix = std::to_string(s / 3600) + ":";
    char text[64];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld", prefix.c_str(), (s % 3600) / 60, s % 60);
    return text;
}

// ---- Playing

void H5VideoPlayView::holdWhilePlaying()
{
    if (m_playing.isHeld() || m_destroyed)
        return;
    auto frame = appFrame();
    std::string frameID = frame && frame->frameID() ? frame->frameID()->utf8() : std::string();
    // Named by the player's id, since no callback waits on the play itself.
    std::string uid = identity() ? identity()->utf8() : std::string();
    m_playing = QNDCoreInFlight::begin(QNDPendingCall {
        frameID, "Video", "VideoPlayer_play " + uid, "", "a playing video player \"" + uid + "\"" });
}

std::optional<H5VideoSourceProblem> H5VideoPlayView::sourceProblem() const
{
    if (!m_videoPlayer) {
        if (m_setting->urlProblem)
            return m_setting->urlProblem;
        if (!m_setting->url || m_setting->url->length() == 0)
            return H5VideoSourceProblem { H5VideoErrorCode::NoAddress, "the player has no src", {} };
        return H5VideoSourceProblem { H5VideoErrorCode::Other, "the media engine could not be started", {} };
    }
    // The file a page named is looked at when it is opened: the page may have written it after
    // naming it, and a folder or a missing file must be an error before any "play". (A setting no
    // page made, a test's own, names no page text and plays whatever its engine makes of it.)
    const auto& url = m_videoPlayer->URL();
    if (!url || !url->isFileURL() || m_setting->urlAsGiven.empty() || m_videoPlayer->isPlaying()
        || m_videoPlayer->isPreparedToPlay())
        return std::nullopt;
    auto frame = appFrame();
    return H5VideoSource::checkFile(
        url->path(), m_setting->urlAsGiven, frame ? frame->appContext().get() : nullptr);
}

void H5VideoPlayView::reportSourceProblem(const H5VideoSourceProblem& problem)
{
    H5VideoSource::note(
        identity() ? "player \"" + identity()->utf8() + "\"" : std::string(m_weex ? "weex video" : "player"),
        problem);
    if (auto* d = reports())
        d->playerViewPlayerError(this, H5VideoSource::error(problem).get());
}

bool H5VideoPlayView::__play()
{
    if (auto problem = sourceProblem()) {
        reportSourceProblem(*problem);
        return false;
    }
    if (m_videoPlayOverlayView)
        m_videoPlayOverlayView->hideRepeatView();
    if (m_centerPlayButton)
        m_centerPlayButton->setHidden(true);
    if (!m_videoPlayer->isPlaying()) {
        if (m_isPlayError) {
            m_isPlayError = false;
            stop();
        }
        if (m_videoPlayer && !m_videoPlayer->isPreparedToPlay()) {
            showBuffuingView();
            m_videoPlayer->prepareToPlay();
        }
        if (m_videoPlayer)
            m_videoPlayer->play();
        m_isFirst = false;
    }
    m_playRequested = true;
    holdWhilePlaying();
    rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
    dsp::Queue::main().async([weak] {
        auto view = weak.lock();
        if (!view || !view->m_dumaLists)
            return;
        auto waiting = view->m_dumaLists->copy();
        for (size_t i = 0; i < waiting->count(); ++i)
            view->__sendDanmaku(waiting->objectAtIndex(i).get());
        view->m_dumaLists->removeAllObjects();
    });
    if (auto* d = reports())
        d->playerViewPlay(this);
    return true;
}

void H5VideoPlayView::play()
{
    if (__play()) {
        m_directionGesture->setEnabled(true);
        if (m_videoPlayOverlayView)
            m_videoPlayOverlayView->hideRepeatView();
        turnOnPlayPauseButton(true);
    }
    m_isPlayAfterShow = false;
}

void H5VideoPlayView::__pause()
{
    m_playRequested = false;
    m_playing.end();
    dismissBuffuingView();
    if (m_videoPlayer)
        m_videoPlayer->pause();
    if (auto* d = reports())
        d->playerViewPause(this);
}

void H5VideoPlayView::pause()
{
    turnOnPlayPauseButton(false);
    __pause();
    m_isPlayAfterShow = false;
}

void H5VideoPlayView::stop()
{
    resetUI();
    destroyPlayView();
    if (!m_destroyed)
        createPlayView();
    m_isPlayAfterShow = false;
}

void H5VideoPlayView::seek(float position)
{
    auto target = seekTarget(position);
    if (!target)
        return;
    position = *target;
    m_seekPositon = position;
    if (m_isPlaying) {
        showBuffuingView();
        if (m_videoPlayer)
            m_videoPlayer->setCurrentPlaybackTime(position);
        return;
    }
    // The seek waits for the engine to play; it names the view weakly, so it goes with the view.
    rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
    m_seekPostionBlock = [weak, position] {
        dsp::Queue::main().async([weak, position] {
            auto view = weak.lock();
            if (view && !view->m_destroyed && view->m_videoPlayer)
                view->m_videoPlayer->setCurrentPlaybackTime(position);
        });
    };
}

void H5VideoPlayView::playbackReate(float rate)
{
    if (m_videoPlayer)
        m_videoPlayer->setPlaybackRate(rate);
}

void H5VideoPlayView::onLayout_()
{
    // The bars' own animated pass is no placement of the view: the container stays as it is, and
    // the pass must not lay the bars out again (which hides them).
    if (m_animatingBars || m_destroyed)
        return;
    if (m_videoPlayer)
        m_videoPlayer->view()->setFrame(bounds());
    // In full screen the view lies in the key window, not in its page: the container has nothing
    // to wrap or size, and must not take the view back.
    if (auto* d = delegate(); d && !m_isFullScreen)
        d->onLayout_(this);
    prepareAutoPlay();
}

void H5VideoPlayView::prepareAutoPlay()
{
    if (m_isFirst && m_setting->isAutoplay && !m_destroyed)
        play();
}

void H5VideoPlayView::setFrame(CGRect frame)
{
    CGRect old = this->frame();
    if (m_weex) {
        // The bars stay as they are; a shown indicator is put up again to be centred.
        if (CGRectEqualToRect(old, frame))
            return;
        UIView::setFrame(frame);
        if (m_videoPlayer)
            m_videoPlayer->view()->setFrame(bounds());
        if (m_isShowBuffingView) {
            dismissBuffuingView();
            showBuffuingView();
        }
        return;
    }
    UIView::setFrame(frame);
}

void H5VideoPlayView::boundsDidChange()
{
    QNDNView::boundsDidChange();
    if (!m_isShowBuffingView2 || CGRectEqualToRect(frame(), m_frameAtTurn))
        return;
    m_isShowBuffingView2 = false;
    showBuffuingView();
}

// ---- Settings

void H5VideoPlayView::applyObjectFit()
{
    if (m_videoPlayer)
        m_videoPlayer->setScalingMode(scalingFor(m_setting->objectFit));
    if (m_thumbImageView)
        m_thumbImageView->setContentMode(contentModeFor(m_setting->objectFit));
}

void H5VideoPlayView::setControlValue(rt::Id value, std::string_view key)
{
    if (m_weex)
        setWeexControlValue(value, key);
    else
        setControlValueOfWebPlayer(value, key);
}

void H5VideoPlayView::setControlValueOfWebPlayer(rt::Id value, std::string_view key)
{
    auto& s = *m_setting;
    const rt::Object* v = value.get();
    auto boolOf = [&] { return PGPluginParamHelper::getBoolValue(v, false); };

    if (key == "src") {
        if (!isText(v))
            return;
        auto text = rt::dynamicCast<NSString>(value);
        if (s.url && s.url->isEqual(text.get()))
            return;
        s.url = text;
        stop();
        if (!s.isAutoplay && s.poster && !m_thumbImageView)
            createThumbImageView();
        if (s.isAutoplay)
            play();
    } else if (key == "poster") {
        auto text = rt::dynamicCast<NSString>(value);
        if (!text || text->length() == 0)
            return;
        if (s.poster && strcasecmp(s.poster->utf8().c_str(), text->utf8().c_str()) == 0)
            return;
        s.poster = text;
        createThumbImageView();
    } else if (key == "enable-progress-gesture") {
        if (isNumber(v))
            s.isEnableProgressGesture = boolOf();
    } else if (key == "show-center-play-btn") {
        if (!isNumber(v))
            return;
        s.isShowCenterPlayBtn = boolOf();
        if (m_centerPlayButton && (!m_videoPlayer || m_videoPlayer->playableDuration() == 0))
            m_centerPlayButton->setHidden(!s.isShowCenterPlayBtn);
    } else if (key == "show-play-btn" || key == "show-mute-btn" || key == "show-fullscreen-btn"
        || key == "controls") {
        if (!isNumber(v))
            return;
        bool on = boolOf();
        bool* field = key == "show-play-btn" ? &s.isShowPlayBtn
            : key == "show-mute-btn"         ? &s.isShowMuteBtn
            : key == "show-fullscreen-btn"   ? &s.isShowFullscreenBtn
                                             : &s.isShowControls;
        UIView* control = key == "show-play-btn" ? static_cast<UIView*>(m_playAndPauseButton.get())
            : key == "show-mute-btn"             ? static_cast<UIView*>(m_showMuteButton.get())
            : key == "show-fullscreen-btn"       ? static_cast<UIView*>(m_fullScreenSwitchButton.get())
                                                 : m_bottomBarBackView.get();
        if (on == *field)
            return;
        *field = on;
        if (control)
            control->setHidden(!on);
        doBottomBarConstraint();
    } else if (key == "show-progress") {
        if (!isNumber(v) || boolOf() == s.isShowProgress)
            return;
        s.isShowProgress = boolOf();
        m_slider->setHidden(!s.isShowProgress);
        m_durationLabel->setHidden(m_slider->isHidden());
        m_playTimeLabel->setHidden(m_slider->isHidden());
        doBottomBarConstraint();
    } else if (key == "page-gesture" || key == "loop" || key == "autoplay") {
        if (!isNumber(v))
            return;
        (key == "page-gesture" ? s.isEnablePageGesture : key == "loop" ? s.isLoop : s.isAutoplay) = boolOf();
    } else if (key == "muted") {
        if (!isNumber(v))
            return;
        s.isMuted = boolOf();
        m_showMuteButton->setOn(s.isMuted);
        if (m_videoPlayer)
            m_videoPlayer->setPlaybackVolume(s.isMuted ? 0 : 1);
    } else if (key == "direction") {
        if (isNumber(v))
            s.direction = PGPluginParamHelper::getIntValue(v, s.direction);
    } else if (key == "duration") {
        if (!isNumber(v))
            return;
        double seconds = PGPluginParamHelper::getFloatValue(v, 0);
        s.duration = double(static_cast<long long>(boundedSeconds(seconds)));
        m_durationLabel->setText(foramtStringByPosition(static_cast<long long>(s.duration)));
    } else if (key == "objectFit" || key == "object-fit") {
        if (!isText(v))
            return;
        s.objectFit = PGPluginParamHelper::getEnumValue(v, H5VideoPlaySetting::objectFitMap().get(), 0);
        applyObjectFit();
    } else if (key == "show-loading") {
        s.isShowLoading = PGPluginParamHelper::getBoolValue(v, true);
    } else if (key == "enable-play-gesture") {
        s.enablePlayGesture = PGPluginParamHelper::getBoolValue(v, false);
    }
}

void H5VideoPlayView::setWeexControlValue(rt::Id value, std::string_view key)
{
    // A weex page names the settings in camel case and gives booleans as numbers or texts; each
    // key takes the web player's step for its kebab-case name once its value is converted.
    struct Alias {
        std::string_view weex;
        std::string_view web;
    };
    static constexpr Alias kBooleans[] = {
        { "enableProgressGesture", "enable-progress-gesture" },
        { "showCenterPlayBtn", "show-center-play-btn" },
        { "showPlayBtn", "show-play-btn" },
        { "showMuteBtn", "show-mute-btn" },
        { "showFullscreenBtn", "show-fullscreen-btn" },
        { "controls", "controls" },
        { "showProgress", "show-progress" },
        { "pageGesture", "page-gesture" },
        { "loop", "loop" },
        { "autoplay", "autoplay" },
        { "muted", "muted" },
    };
    auto& s = *m_setting;
    const rt::Object* v = value.get();
    bool numberOrText = isNumber(v) || isText(v);

    if (key == "src" || key == "poster" || key == "objectFit") {
        setControlValueOfWebPlayer(value, key);
        return;
    }
    if (key == "showLoading") {
        s.isShowLoading = WXConvert::convertBOOL(value);
        return;
    }
    if (key == "enablePlayGesture") {
        s.enablePlayGesture = WXConvert::convertBOOL(value);
        return;
    }
    if (!numberOrText)
        return;
    for (const auto& alias : kBooleans) {
        if (key == alias.weex) {
            setControlValueOfWebPlayer(
                rt::Id(NSNumber::numberWithBool(WXConvert::convertBOOL(value))), alias.web);
            return;
        }
    }
    if (key == "initialTime") {
        s.initialTime = WXConvert::convertCGFloat(value);
    } else if (key == "direction") {
        s.direction = WXConvert::convertNSInteger(value);
    } else if (key == "duration") {
        // Kept as given within the player's range; the label shows whole seconds.
        s.duration = boundedSeconds(WXConvert::convertCGFloat(value));
        m_durationLabel->setText(foramtStringByPosition(static_cast<long long>(s.duration)));
    }
}

// ---- Scrolling comments

rt::Ref<H5DanmakuManager> H5VideoPlayView::danmaku()
{
    if (!m_danmakuManager) {
        m_danmakuManager = m_weex ? rt::Ref<H5DanmakuManager>(WXH5DanmakuManager::initWithView(this))
                                  : H5DanmakuManager::initWithView(this);
        m_danmakuManager->prepareDanmakus();
        m_danmakuManager->play();
    }
    return m_danmakuManager;
}

void H5VideoPlayView::appendDuma(const NSArray* comments)
{
    if (!comments)
        return;
    if (!m_dumaLists)
        m_dumaLists = rt::make<NSMutableArray>();
    for (size_t i = 0; i < comments->count(); ++i)
        m_dumaLists->addObject(comments->objectAtIndex(i));
}

void H5VideoPlayView::clearDanmaku()
{
    if (m_dumaLists)
        m_dumaLists->removeAllObjects();
}

void H5VideoPlayView::sendDanmaku(const rt::Object* comment)
{
    if (!m_setting->enableDanmu || !m_danmuSwitchView || !m_danmuSwitchView->isSelected())
        return;
    if (m_videoPlayer && m_videoPlayer->isPlaying()) {
        __sendDanmaku(comment);
        return;
    }
    if (!m_dumaLists)
        m_dumaLists = rt::make<NSMutableArray>();
    if (comment)
        m_dumaLists->addObject(rt::Id(const_cast<rt::Object*>(comment)));
}

void H5VideoPlayView::__sendDanmaku(const rt::Object* comment)
{
    auto* dict = dynamic_cast<const NSDictionary*>(comment);
    if (!dict)
        return;
    auto text = PGPluginParamHelper::getStringValueInDict(dict, "text");
    if (!text)
        return;
    auto color = PGPluginParamHelper::getCssColor(dict->objectForKey("color").get(), UIColor::whiteColor());
    double time = PGPluginParamHelper::getFloatValueInDict(dict, "time", 0);
    danmaku()->sendDanmaku(text->utf8(), color, time);
}

// ---- Poster, centre button, overlay

void H5VideoPlayView::createThumbImageView()
{
    if (m_setting->isAutoplay || !m_videoPlayer)
        return;
    if (!m_thumbImageView) {
        m_thumbImageView = rt::make<UIImageView>();
        m_thumbImageView->setContentMode(contentModeFor(m_setting->objectFit));
        insertSubviewAtIndex(m_thumbImageView, 1);
        UIViewMakeConstraints(
            *m_thumbImageView, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
        setClipsToBounds(true);
    }
    m_thumbImageView->setHidden(false);
    // The poster arrives later, through the engine's image loader; a newer poster's answer is the
    // one that stays (the poster view drops the answer of its earlier request).
    if (m_setting->poster && m_setting->poster->length() > 0)
        H5VideoImage::h5Video_setImageUrl(m_thumbImageView.get(), m_setting->poster);
}

void H5VideoPlayView::initOtherView()
{
    if (m_setting->isAutoplay)
        return;
    if (m_setting->poster)
        createThumbImageView();
    m_centerPlayButton = UIButton::buttonWithType(1);
    m_centerPlayButton->setImage(videoImage("player_play", "player_play"), UIControlStateNormal);
    m_centerPlayButton->setFrame(CGRect { { 0, 0 }, { 64, 64 } });
    m_centerPlayButton->addTarget(
        rt::Id(this), rt::sel("onClickCenterPlayPauseSwitchButton"), UIControlEventTouchUpInside);
    addSubview(m_centerPlayButton);
    UIViewMakeConstraints(*m_centerPlayButton, [](ConstraintMaker& make) {
        make.center().equalToSuperview();
        make.width().equalTo(64);
        make.height().equalTo(64);
    });
    m_centerPlayButton->setHidden(!m_setting->isShowCenterPlayBtn);
}

rt::Ref<H5VideoPlayOverlayView> H5VideoPlayView::overlay()
{
    if (!m_videoPlayOverlayView) {
        m_videoPlayOverlayView = widget<H5VideoPlayOverlayView, WXH5VideoPlayOverlayView>();
        m_videoPlayOverlayView->delegate = rt::Ref<rt::Object>(this);
        addSubview(m_videoPlayOverlayView);
        UIViewMakeConstraints(
            *m_videoPlayOverlayView, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    }
    return m_videoPlayOverlayView;
}

// ---- Showing and hiding the bars

void H5VideoPlayView::doConstraintAnimation()
{
    setNeedsLayout();
    rt::Ref<H5VideoPlayView> self(this);
    m_animatingBars = true;
    UIView::animateWithDuration(0.3, [self] { self->layoutIfNeeded(); });
    m_animatingBars = false;
}

void H5VideoPlayView::showBar()
{
    showTopBar();
    showBottomBar();
    doConstraintAnimation();
    if (auto* d = reports())
        d->controlstoggleEvent(NSDictionary::dictionary({ { nsstr("detail"),
            NSDictionary::dictionary({ { nsstr("show"), NSNumber::numberWithBool(true) } }) } }));
    cancelHideBar();
    hideBarDelay();
}

void H5VideoPlayView::hideBar()
{
    hideTopBar();
    hideBottomBar();
    doConstraintAnimation();
    if (auto* d = reports())
        d->controlstoggleEvent(NSDictionary::dictionary({ { nsstr("detail"),
            NSDictionary::dictionary({ { nsstr("show"), NSNumber::numberWithBool(false) } }) } }));
}

void H5VideoPlayView::hideBarDelay()
{
    if (!m_destroyed)
        NSObjectPerformSelectorAfterDelay(rt::Id(this), rt::sel("hideBar"), nullptr, 8.0);
}

void H5VideoPlayView::cancelHideBar()
{
    NSObjectCancelPreviousPerformRequests(this, rt::sel("hideBar"), nullptr);
}

void H5VideoPlayView::resetUI()
{
    m_slider->setEnabled(false);
    m_slider->setValue(0);
    m_isPlayLoopRun = false;
    m_playTimeLabel->setText("0:00:00");
    turnOnPlayPauseButton(false);
    dismissBuffuingView();
    hideBar();
    m_isFirst = true;
}

void H5VideoPlayView::activeUI()
{
    m_tapGesture->setEnabled(true);
    m_directionGesture->setEnabled(true);
}

void H5VideoPlayView::turnOnPlayPauseButton(bool on)
{
    m_playAndPauseButton->setOn(on);
}

// ---- Buffering indicator

rt::Ref<ProgressHUD> H5VideoPlayView::buffering() const
{
    return m_hud && m_hud->isShowing() ? m_hud : nullptr;
}

void H5VideoPlayView::showBuffuingView()
{
    if (!m_setting->isShowLoading || m_destroyed)
        return;
    if (!buffering()) {
        m_hud = ProgressHUD::HUDWithView(this);
        m_hud->setMode(ProgressHUDModeAnnularDeterminate);
        m_hud->setMinSize(CGSize { 20, 20 });
        m_hud->setRemoveFromSuperViewOnHide(true);
        m_hud->bezelView()->setBackgroundColor(UIColor::clearColor());
        m_hud->setContentColor(UIColor::whiteColor());
        addSubview(m_hud);
        m_hud->showAnimated(true);
    }
    m_isShowBuffingView = true;
}

void H5VideoPlayView::dismissBuffuingView()
{
    if (m_hud) {
        m_hud->hideAnimated(true);
        m_hud = nullptr;
    }
    m_isShowBuffingView = false;
}

void H5VideoPlayView::onStatusBarOrientationChange()
{
    if (m_isShowBuffingView) {
        dismissBuffuingView();
        m_isShowBuffingView2 = true;
        m_frameAtTurn = frame();
    }
}

// ---- Application and visibility

void H5VideoPlayView::addSystemNotify()
{
    auto* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, rt::sel("appDidEnterBackground"), nsstr(kResignActive), nullptr);
    center->addObserver(this, rt::sel("appDidEnterPlayground"), nsstr(kBecomeActive), nullptr);
    m_systemNotify = true;
}

void H5VideoPlayView::removeSystemNotify()
{
    if (!m_systemNotify)
        return;
    auto* center = NSNotificationCenter::defaultCenter();
    center->removeObserver(this, nsstr(kResignActive).get(), nullptr);
    center->removeObserver(this, nsstr(kBecomeActive).get(), nullptr);
    m_systemNotify = false;
}

void H5VideoPlayView::addOrientationChangeNotify()
{
    // The weex player follows its container, not the status bar: it only hears the device turn.
    if (m_weex)
        NSNotificationCenter::defaultCenter()->addObserver(
            this, rt::sel("onDeviceOrientationChange"), nsstr(kDeviceTurned), nullptr);
    else
        NSNotificationCenter::defaultCenter()->addObserver(
            this, rt::sel("onStatusBarOrientationChange"), nsstr(kStatusBarWillTurn), nullptr);
}

void H5VideoPlayView::removeOrientationChangeNotify()
{
    NSNotificationCenter::defaultCenter()->removeObserver(
        this, nsstr(m_weex ? kDeviceTurned : kStatusBarWillTurn).get(), nullptr);
}

void H5VideoPlayView::appDidEnterBackground()
{
    if (m_isPlaying && !m_restorePlay) {
        m_restorePlay = true;
        // The weex player only holds the engine: the page hears no "pause" for it.
        if (!m_weex)
            pause();
        else if (m_videoPlayer)
            m_videoPlayer->pause();
        m_isPlaying = false;
    }
}

void H5VideoPlayView::appDidEnterPlayground()
{
    if (!m_isPlaying && m_restorePlay) {
        m_restorePlay = false;
        if (!m_weex)
            play();
        else if (m_videoPlayer)
            m_videoPlayer->play();
        m_isPlaying = true;
    }
}

void H5VideoPlayView::jz_setHidden(bool hidden)
{
    setHidden(hidden);
    if (hidden) {
        // Our own record, not the engine's flag: right after a pause the engine still says it
        // plays (and right after a play it does not yet), so showing would resume a paused player.
        if (m_playRequested) {
            pause();
            m_isPlayAfterShow = true;
        }
        return;
    }
    if (m_isPlayAfterShow)
        play();
    m_isPlayAfterShow = false;
}

void H5VideoPlayView::destroy()
{
    if (m_destroyed)
        return;
    // A player closed in full screen gives back what full screen took: the temporary orientation,
    // the home indicator, its screen lock and the interface's turn.
    if (m_isFullScreen) {
        m_isFullScreen = false;
        JZKivBridge::setTempOrientation(0);
        JZKivBridge::setHomeIndicatorAutoHidden(false);
        releaseScreenLock();
        if (m_afterInterfaceOrientation != m_oldinterfaceOrientation)
            JZKivBridge::setDeviceInterfaceOrientation(m_afterInterfaceOrientation);
    }
    cleanDisplayLink();
    removeSystemNotify();
    removeOrientationChangeNotify();
    removeMovieNotificationObservers();
    if (auto observation = rt::dynamicCast<NSKeyValueObservation>(m_volumeObservation))
        observation->invalidate();
    m_volumeObservation = nullptr;
    m_seekPostionBlock = nullptr;
    NSObjectCancelPreviousPerformRequests(this);
    for (auto& recognizer :
        { rt::Ref<UIGestureRecognizer>(m_tapGesture), rt::Ref<UIGestureRecognizer>(m_doubleGesture),
            rt::Ref<UIGestureRecognizer>(m_directionGesture) }) {
        if (recognizer)
            removeGestureRecognizer(recognizer);
    }
    if (m_danmakuManager)
        m_danmakuManager->destroy();
    // The poster may still be on its way; the loader would otherwise keep the request until the
    // answer comes, for a view nobody shows any more.
    if (m_thumbImageView)
        H5VideoImage::h5Video_cancelImageLoad(m_thumbImageView.get());
    destroyPlayView();
    dismissBuffuingView();
    m_destroyed = true;
    removeFromSuperview();
}

RT_IMPLEMENT(H5VideoPlayView)
{
    cls.method<&H5VideoPlayView::play>("play");
    cls.method<&H5VideoPlayView::pause>("pause");
    cls.method<&H5VideoPlayView::stop>("stop");
    cls.method<&H5VideoPlayView::seek>("seek:");
    cls.method<&H5VideoPlayView::playbackReate>("playbackReate:");
    cls.method<&H5VideoPlayView::jz_setHidden>("jz_setHidden:");
    cls.method<&H5VideoPlayView::destroy>("destroy");
    cls.method<&H5VideoPlayView::updateLayout>("updateLayout");
    cls.method<&H5VideoPlayView::hideBar>("hideBar");
    cls.method<&H5VideoPlayView::showBar>("showBar");
    cls.method<&H5VideoPlayView::onClickRepeatPlay>("onClickRepeatPlay");
    cls.method<&H5VideoPlayView::onClickPlayPauseSwitchButton>("onClickPlayPauseSwitchButton");
    cls.method<&H5VideoPlayView::onClickCenterPlayPauseSwitchButton>("onClickCenterPlayPauseSwitchButton");
    cls.method<&H5VideoPlayView::onClickisMuteSwitchButton>("onClickisMuteSwitchButton");
    cls.method<&H5VideoPlayView::appDidEnterBackground>("appDidEnterBackground");
    cls.method<&H5VideoPlayView::appDidEnterPlayground>("appDidEnterPlayground");
    cls.method<&H5VideoPlayView::onStatusBarOrientationChange>("onStatusBarOrientationChange");
    cls.method<&H5VideoPlayView::loadStateDidChange>("loadStateDidChange:");
    cls.method<&H5VideoPlayView::moviePlayBackDidFinish>("moviePlayBackDidFinish:");
    cls.method<&H5VideoPlayView::mediaIsPreparedToPlayDidChange>("mediaIsPreparedToPlayDidChange:");
    cls.method<&H5VideoPlayView::moviePlayBackStateDidChange>("moviePlayBackStateDidChange:");
    cls.method<&H5VideoPlayView::videoPlayerisPlaying>("videoPlayerisPlaying");
    cls.method<&H5VideoPlayView::singleTap>("singleTap:");
    cls.method<&H5VideoPlayView::doubleTap>("doubleTap:");
    cls.method<&H5VideoPlayView::directionGestureUpdate>("directionGesture:");
    cls.method<&H5VideoPlayView::gestureRecognizerShouldReceiveTouch>(
        "gestureRecognizer:shouldReceiveTouch:");
    cls.method<&H5VideoPlayView::gestureRecognizerShouldRecognizeSimultaneously>(
        "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:");
    cls.method<&H5VideoPlayView::requestFullScreen>("requestFullScreen:");
    cls.method<&H5VideoPlayView::exitFullScreenForjs>("exitFullScreenForjs");
    cls.method<&H5VideoPlayView::onSliderValueChange>("onSliderValueChange");
    cls.method<&H5VideoPlayView::onSliderTouchDown>("onSliderTouchDown");
    cls.method<&H5VideoPlayView::onSliderTouchUp>("onSliderTouchUp");
    cls.method<&H5VideoPlayView::onClickEnterFullScreenButton>("onClickEnterFullScreenButton");
    cls.method<&H5VideoPlayView::onBackFullButtonClick>("onBackFullButtonClick");
    cls.method<&H5VideoPlayView::onDanmuSwitchViewValueChanged>("onDanmuSwitchViewValueChanged");
}
