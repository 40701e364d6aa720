#include "platform/mediaengine/FakeMediaEngine.h"

#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace {

std::mutex& madeLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<rt::Ref<FakeMediaEngine>>& madeEngines()
{
    static std::vector<rt::Ref<FakeMediaEngine>> made;
    return made;
}

// The shortest text that reads back as the same value ("2", "0.5", "nan").
std::string shortestText(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string shortestText(float value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double secondsBetween(dsp::Clock::time_point from, dsp::Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

FakeMediaEngine::FakeMediaEngine(rt::Ref<NSURL> url, const MediaEngineOptions& options)
    : MediaEngine(std::move(url), options)
    , m_view(rt::make<MediaEngineView>())
{
}

FakeMediaEngine::~FakeMediaEngine()
{
    cancelEnd();
}

rt::Ref<FakeMediaEngine> FakeMediaEngine::make(
    const rt::Ref<NSURL>& url, const rt::Ref<MediaEngineOptions>& options)
{
    auto given = options ? options : MediaEngineOptions::defaultOptions();
    return rt::make<FakeMediaEngine>(url, *given);
}

void FakeMediaEngine::installMaker()
{
    {
        std::lock_guard guard(madeLock());
        madeEngines().clear();
    }
    MediaEngine::setMakerForTests([](const rt::Ref<NSURL>& url, const MediaEngineOptions& options) {
        auto fake = rt::make<FakeMediaEngine>(url, options);
        std::lock_guard guard(madeLock());
        madeEngines().push_back(fake);
        return rt::Ref<MediaEngine>(fake);
    });
}

void FakeMediaEngine::uninstallMaker()
{
    MediaEngine::setMakerForTests({});
    std::vector<rt::Ref<FakeMediaEngine>> dropped;
    {
        std::lock_guard guard(madeLock());
        dropped.swap(madeEngines());
    }
}

std::vector<rt::Ref<FakeMediaEngine>> FakeMediaEngine::made()
{
    std::lock_guard guard(madeLock());
    return madeEngines();
}

rt::Ref<FakeMediaEngine> FakeMediaEngine::last()
{
    std::lock_guard guard(madeLock());
    return madeEngines().empty() ? nullptr : madeEngines().back();
}

bool FakeMediaEngine::called(std::string_view call) const
{
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

void FakeMediaEngine::record(std::string call)
{
    m_calls.push_back(std::move(call));
}

void FakeMediaEngine::later(std::function<void(FakeMediaEngine&)> step)
{
    rt::Weak<FakeMediaEngine> weak(this);
    dsp::Queue::main().async([weak, step = std::move(step)] {
        if (auto self = weak.lock(); self && !self->m_shutDown)
            step(*self);
    });
}

// ---- The position

bool FakeMediaEngine::positionMoves() const
{
    return !m_shutDown && m_state == MediaPlaybackState::Playing && !(m_loadState & kMediaLoadStateStalled);
}

double FakeMediaEngine::currentPlaybackTime() const
{
    if (m_timeOverride)
        return *m_timeOverride;
    return movingPosition();
}

double FakeMediaEngine::movingPosition() const
{
    double position = m_position;
    if (positionMoves())
        position += secondsBetween(m_since, dsp::Clock::now()) * m_rate;
    if (m_duration > 0)
        position = std::min(position, m_duration);
    return position;
}

void FakeMediaEngine::settlePosition()
{
    m_position = movingPosition();
    m_since = dsp::Clock::now();
}

void FakeMediaEngine::cancelEnd()
{
    if (m_end != dsp::PerformToken {})
        dsp::cancelPerform(m_end);
    m_end = {};
}

void FakeMediaEngine::scheduleEnd()
{
    cancelEnd();
    if (!m_automatic || m_duration <= 0 || !positionMoves())
        return;
    double remaining = std::max(0.0, (m_duration - m_position) / m_rate);
    rt::Weak<FakeMediaEngine> weak(this);
    m_end = dsp::performAfter(
        std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(remaining)), [weak] {
            auto self = weak.lock();
            if (!self || self->m_shutDown)
                return;
            self->m_end = {};
            self->settlePosition();
            self->m_position = self->m_duration;
            self->setState(MediaPlaybackState::Stopped, true);
            self->reportFinished(MediaFinishReason::Ended);
        });
}

void FakeMediaEngine::setState(MediaPlaybackState state, bool announce)
{
    settlePosition();
    m_state = state;
    scheduleEnd();
    if (announce && !m_shutDown)
        post(kMediaEnginePlaybackStateDidChangeNotification);
}

void FakeMediaEngine::setCurrentPlaybackTime(double seconds)
{
    record("setCurrentPlaybackTime " + shortestText(seconds));
    if (m_shutDown || std::isnan(seconds))
        return;
    settlePosition();
    m_position = std::max(0.0, m_duration > 0 ? std::min(seconds, m_duration) : seconds);
    scheduleEnd();
}

double FakeMediaEngine::playableDuration() const
{
    return m_playableDuration.value_or(m_prepared ? m_duration : 0);
}

// ---- Calls

void FakeMediaEngine::prepareToPlay()
{
    record("prepareToPlay");
    if (!m_shutDown && m_automatic)
        beginPreparing();
}

void FakeMediaEngine::beginPreparing()
{
    if (m_prepared || m_preparing)
        return;
    m_preparing = true;
    later([opening = m_opening](FakeMediaEngine& self) {
        if (self.m_opening != opening)
            return; // stopped meanwhile
        self.m_preparing = false;
        if (self.m_failOnPrepare) {
            self.m_playWhenPrepared = false;
            self.reportFinished(MediaFinishReason::Error, "cannot open the media");
            return;
        }
        self.reportPrepared();
        if (self.m_playWhenPrepared) {
            self.m_playWhenPrepared = false;
            self.setState(MediaPlaybackState::Playing, true);
        }
    });
}

void FakeMediaEngine::play()
{
    record("play");
    if (m_shutDown || !m_automatic)
        return;
    if (!m_prepared) {
        m_playWhenPrepared = true;
        beginPreparing();
        return;
    }
    later([](FakeMediaEngine& self) {
        if (self.m_state == MediaPlaybackState::Playing)
            return;
        if (self.m_finished) {
            self.m_finished = false;
            self.m_position = 0;
        }
        self.setState(MediaPlaybackState::Playing, true);
    });
}

void FakeMediaEngine::pause()
{
    record("pause");
    if (m_shutDown || !m_automatic)
        return;
    m_playWhenPrepared = false;
    later([](FakeMediaEngine& self) {
        if (self.m_prepared && self.m_state != MediaPlaybackState::Paused)
            self.setState(MediaPlaybackState::Paused, true);
    });
}

void FakeMediaEngine::stop()
{
    record("stop");
    if (m_shutDown || !m_automatic)
        return;
    m_playWhenPrepared = false;
    if (!m_prepared && !m_preparing)
        return;
    // Stopped at once, as the libmpv engine stands, so that a play() right after opens afresh;
    // the reports follow a turn later, and a prepare under way never reports.
    ++m_opening;
    bool announce = m_state != MediaPlaybackState::Stopped;
    cancelEnd();
    m_prepared = false;
    m_preparing = false;
    m_finished = false;
    m_loadState = kMediaLoadStateUnknown;
    m_state = MediaPlaybackState::Stopped;
    m_position = 0;
    m_since = dsp::Clock::now();
    later([announce](FakeMediaEngine& self) {
        if (announce)
            self.post(kMediaEnginePlaybackStateDidChangeNotification);
        self.postFinished(MediaFinishReason::UserExited);
    });
}

void FakeMediaEngine::shutdown()
{
    record("shutdown");
    if (m_shutDown)
        return;
    settlePosition();
    cancelEnd();
    m_shutDown = true;
    m_state = MediaPlaybackState::Stopped;
}

void FakeMediaEngine::setPlaybackRate(float rate)
{
    record("setPlaybackRate " + shortestText(rate));
    auto valid = validRate(rate);
    if (m_shutDown || !valid)
        return;
    settlePosition();
    m_rate = *valid;
    scheduleEnd();
}

void FakeMediaEngine::setPlaybackVolume(float volume)
{
    record("setPlaybackVolume " + shortestText(volume));
    if (auto valid = validVolume(volume); valid && !m_shutDown)
        m_volume = *valid;
}

MediaScalingMode FakeMediaEngine::scalingMode() const
{
    return m_view->scalingMode();
}

void FakeMediaEngine::setScalingMode(MediaScalingMode mode)
{
    record("setScalingMode " + std::string(toString(mode)));
    if (!m_shutDown)
        m_view->setScalingMode(mode);
}

// ---- Set-up and scripted reports

void FakeMediaEngine::setDuration(double seconds)
{
    if (std::isnan(seconds))
        return;
    settlePosition();
    m_duration = std::max(0.0, seconds);
    m_position = m_duration > 0 ? std::min(m_position, m_duration) : m_position;
    scheduleEnd();
}

void FakeMediaEngine::setPlayableDuration(double seconds)
{
    m_playableDuration = seconds;
}

void FakeMediaEngine::reportPrepared()
{
    if (m_shutDown)
        return;
    m_prepared = true;
    m_preparing = false;
    m_finished = false;
    m_loadState = kMediaLoadStatePlayable | kMediaLoadStatePlaythroughOK;
    post(kMediaEnginePreparedToPlayDidChangeNotification);
    post(kMediaEngineLoadStateDidChangeNotification);
}

void FakeMediaEngine::reportLoadState(MediaLoadState state)
{
    if (m_shutDown)
        return;
    settlePosition();
    m_loadState = state;
    scheduleEnd();
    post(kMediaEngineLoadStateDidChangeNotification);
}

void FakeMediaEngine::reportPlaybackState(MediaPlaybackState state)
{
    if (m_shutDown)
        return;
    setState(state, true);
}

void FakeMediaEngine::reportFinished(MediaFinishReason reason, std::string_view error)
{
    if (m_shutDown)
        return;
    settlePosition();
    m_state = MediaPlaybackState::Stopped;
    cancelEnd();
    m_finished = true;
    postFinished(reason, error);
}

void FakeMediaEngine::reportFirstFrame(rt::Ref<CGImage> picture)
{
    if (m_shutDown)
        return;
    m_view->setImage(picture ? picture : CGImage::filled(16, 9, { 128, 128, 128, 255 }));
    post(kMediaEngineFirstVideoFrameRenderedNotification);
}

RT_IMPLEMENT(FakeMediaEngine) { }
