// The players of the audio plug-in (see PGPlayerContext.h for codes and now-playing).
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "plugins/services/PGAudio.h"
#include "plugins/services/PGAudioSupport.h"
#include "plugins/services/VoiceConverter.h"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

using namespace pgaudio;

namespace {

rt::Id objectAt(NSArray* p, size_t index)
{
    return p && index < p->count() ? p->objectAtIndex(index) : nullptr;
}

bool fileExists(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

rt::Ref<NSData> nullText()
{
    return NSData::dataWithText("null");
}

double seconds(CMTime time)
{
    double s = CMTimeGetSeconds(time);
    return std::isfinite(s) ? s : 0;
}

// Runs `work` on the main thread and answers its data: the synchronous methods may be called on any
// thread, and the players belong to the main thread.
rt::Ref<NSData> onMain(const std::function<rt::Ref<NSData>()>& work)
{
    rt::Ref<NSData> data;
    QNDCore::syncRunInMainThread([&] { data = work(); });
    return data;
}

} // namespace

rt::Ref<PGPlayerContext> PGAudio::playerContext(const std::string& id) const
{
    auto found = m_pPlayerDic.find(id);
    return found == m_pPlayerDic.end() ? nullptr : found->second;
}

rt::Ref<PGPlayerContext> PGAudio::contextFor(NSArray* p, size_t needed) const
{
    if (!p || p->count() < needed)
        return nullptr;
    auto id = textAt(p, 0);
    return id ? playerContext(id->utf8()) : nullptr;
}

// ---- events

void PGAudio::sendEventListener(const std::string& event, rt::Ref<NSString> message, PGPlayerContext* context)
{
    if (!context || event == context->lastEvent)
        return;
    context->lastEvent = event;
    auto found = context->m_listenerList.find(event);
    if (found == context->m_listenerList.end())
        return;
    toSucessCallbackWithString(found->second, message ? message : nsstr(""), KeepCallback::Yes);
}

void PGAudio::sendErrorEventListenerWithCode(long long code, PGPlayerContext* context)
{
    if (!context)
        return;
    auto found = context->m_listenerList.find("error");
    if (found == context->m_listenerList.end())
        return;
    toSucessCallback(found->second,
        NSDictionary::dictionary({ { nsstr("code"), NSNumber::numberWithLongLong(code) },
            { nsstr("message"), errorMsgWithCode(code) } }),
        KeepCallback::Yes);
}

rt::Ref<NSString> PGAudio::errorMsgWithCode(long long code)
{
    return PGPlugin::errorMsgWithCode(code);
}

// ---- create and load

rt::Ref<NSData> PGAudio::Player_Sync_CreatePlayer(NSArray* p)
{
    rt::Ref<PGAudio> self(this);
    rt::Ref<NSArray> parameters(p);
    return onMain([self, parameters]() -> rt::Ref<NSData> {
        NSArray* p = parameters.get();
        if (!self->isListenerInterruption)
            self->listenerInterruption();
        auto id = textAt(p, 0);
        if (!p || p->count() < 2 || !id)
            return nullText();
        auto options = PGPluginParamHelper::getDictionaryValue(p->objectAtIndex(1).get());
        const NSDictionary* o = options.get();

        auto context = rt::make<PGPlayerContext>();
        context->playPath = PGPluginParamHelper::getStringValueInDict(o, "src");
        context->delegate = rt::Weak<PGAudio>(self);
        context->startTime = PGPluginParamHelper::getIntValueInDict(o, "startTime", 0);
        context->autoplay = PGPluginParamHelper::getBoolValueInDict(o, "autoplay", false);
        context->isNeedPlay = context->autoplay;
        context->loop = PGPluginParamHelper::getBoolValueInDict(o, "loop", false);
        context->backgroundControl = PGPluginParamHelper::getBoolValueInDict(o, "backgroundControl", false);
        context->itemInfo = PGPlayerItemInfo::initWithInfo(o);
        context->itemInfo->delegate = rt::Weak<PGAudio>(self);
        context->playbackRate
            = PGPluginParamHelper::getFloatValue(o ? o->objectForKey("playbackRate").get() : nullptr, 1);
        if (context->backgroundControl)
            context->configRemoteCommandCenterWithPlayerContext();

        self->m_pPlayerDic[id->utf8()] = context;
        self->catType = "playback";
        self->setAudioCategory();

        context->player = AVPlayer::playerWithPlayerItem(nullptr);
        context->player->setVolume(float(PGPluginParamHelper::getFloatValueInDict(o, "volume", 1)));
        context->player->setAutomaticallyWaitsToMinimizeStalling(false);
        if (context->playPath)
            self->loadSource(context.get());
        return nullText();
    });
}

void PGAudio::loadSource(PGPlayerContext* context)
{
    rt::Weak<PGPlayerContext> weakContext(context);
    getPlayURLWithPlayerContext(context, [weakContext](rt::Ref<NSURL> url) {
        auto context = weakContext.lock();
        if (!context || !url || !context->player)
            return;
        auto item = AVPlayerItem::playerItemWithURL(url);
        if (!item) {
            context->loadError = -3;
            return;
        }
        context->player->replaceCurrentItemWithPlayerItem(item);
        context->addPlayerObservers();
        if (context->isNeedPlay)
            context->play();
        if (context->startTime > 0) {
            if (auto self = context->delegate.lock())
                self->player(context.get(), false, double(context->startTime));
        }
    });
}

void PGAudio::getPlayURLWithPlayerContext(
    PGPlayerContext* context, std::function<void(rt::Ref<NSURL>)> handleBlock)
{
    std::string source = context->playPath ? context->playPath->utf8() : std::string();
    if (source.starts_with("http")) {
        handleBlock(NSURL::URLWithString(JZStringHelpers::jz_URLEncode(source)));
        return;
    }
    auto frame = JSFrameContext();
    auto path
        = PTPathUtil::h5Path2SysPath(source, frame ? frame->baseURL().get() : nullptr, appContext().get());
    if (!path) {
        context->loadError = -5;
        sendErrorEventListenerWithCode(-5, context);
        handleBlock(nullptr);
        return;
    }
    if (!fileExists(*path)) {
        context->loadError = -4;
        sendErrorEventListenerWithCode(-4, context);
        handleBlock(nullptr);
        return;
    }
    // The path passed as written, but a link there (shipped in the package or made in _doc) may
    // lead anywhere: what plays is the file it leads to, so that must lie in the places too.
    if (!PTPathUtil::allowsReadPath(*path, appContext().get())) {
        context->loadError = -5;
        sendErrorEventListenerWithCode(-5, context);
        handleBlock(nullptr);
        return;
    }
    auto slash = path->rfind('/');
    std::string name = path->substr(slash == std::string::npos ? 0 : slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || lowercase(name.substr(dot + 1)) != "amr") {
        handleBlock(NSURL::fileURLWithPath(*path));
        return;
    }
    // AMR is played through a WAV converted into the runtime's temporary directory. The outcome
    // comes back to the main thread, where the players live.
    std::string stem = name.substr(0, dot);
    rt::Weak<PGAudio> weak(this);
    rt::Weak<PGPlayerContext> weakContext(context);
    dsp::Queue::global().async(
        [weak, weakContext, stem, source = *path, handleBlock = std::move(handleBlock)] {
            auto wav = PTPathUtil::uniqueFileNameWithPrefix(
                stem, "wav", PTPathUtil::runtimeTmpPath(), PTCreateFile::Yes);
            bool converted = wav && voice::amrFileToWavFile(source, *wav) > 0;
            if (wav && !converted)
                std::remove(wav->c_str());
            dsp::Queue::main().async([weak, weakContext, converted, wav, handleBlock] {
                auto self = weak.lock();
                auto context = weakContext.lock();
                if (!self || !context)
                    return;
                if (!converted || context->isDiscard) {
                    context->loadError = -5;
                    self->sendErrorEventListenerWithCode(-5, context.get());
                    handleBlock(nullptr);
                    return;
                }
                handleBlock(NSURL::fileURLWithPath(*wav));
            });
        });
}

// ---- listeners and controls

void PGAudio::Player_addEventListener(NSArray* p)
{
    auto context = contextFor(p, 3);
    auto name = textAt(p, 1);
    auto callbackId = textAt(p, 2);
    constexpr std::string_view call = "Audio.AudioExecMethod addEventListener";
    if (answerLeftOutArgument(call, p, 2, -99))
        return;
    if (!textAt(p, 0) || !name || !callbackId) {
        answerBadArgument(call, p, callbackId, -99,
            std::string(!textAt(p, 0) ? "the player id"
                    : !name           ? "the event"
                                      : "the callback id")
                + " is missing or not a text");
        return;
    }
    if (!context)
        return;
    context->m_listenerList[name->utf8()] = callbackId;
    if (name->utf8() == "error" && context->loadError != 0)
        sendErrorEventListenerWithCode(context->loadError, context.get());
}

void PGAudio::Player_removeEventListener(NSArray* p)
{
    auto context = contextFor(p, 2);
    auto name = textAt(p, 1);
    if (context && name)
        context->m_listenerList.erase(name->utf8());
}

void PGAudio::Player_play(NSArray* p)
{
    if (answerLeftOutArgument("Audio.AudioExecMethod play", p, 1, -99))
        return;
    if (!p || p->count() < 1)
        return;
    auto context = contextFor(p, 1);
    auto callbackId = textAt(p, 1);
    if (!context) {
        if (callbackId)
            toErrorCallback(callbackId, -99);
        return;
    }
    context->isNeedPlay = true;
    context->jsCallbackId = callbackId;
    if (context->loadError != 0) {
        if (callbackId)
            toErrorCallback(callbackId, context->loadError);
        return;
    }
    setAudioCategory();
    context->play();
    auto item = context->player->currentItem();
    if (context->player->status() == AVPlayerStatus::ReadyToPlay && item
        && item->isPlaybackLikelyToKeepUp()) {
        context->playing = true;
        context->setPlayingCenterInfoDelay(false, false);
        sendEventListener("play", nullptr, context.get());
    } else {
        sendEventListener("waiting", nullptr, context.get());
        context->setPlayingCenterInfoDelay(false, false);
    }
}

void PGAudio::_pausePlayer(PGPlayerContext* context)
{
    context->isNeedPlay = false;
    context->player->pause();
    context->playing = false;
    context->setPlayingCenterInfoDelay(false, false);
    sendEventListener("pause", nullptr, context);
}

void PGAudio::Player_pause(NSArray* p)
{
    if (auto context = contextFor(p, 1))
        _pausePlayer(context.get());
}

void PGAudio::Player_resume(NSArray* p)
{
    auto context = contextFor(p, 1);
    if (!context)
        return;
    context->isNeedPlay = true;
    context->play();
    context->playing = true;
    context->setPlayingCenterInfoDelay(false, false);
    sendEventListener("play", nullptr, context.get());
}

void PGAudio::Player_stop(NSArray* p)
{
    auto context = contextFor(p, 1);
    if (!context)
        return;
    context->isNeedPlay = false;
    context->playing = false;
    context->player->pause();
    context->setPlayingCenterInfoDelay(false, false);
    player(context.get(), false, 0);
    sendEventListener("stop", nullptr, context.get());
}

void PGAudio::Player_close(NSArray* p)
{
    auto context = contextFor(p, 1);
    if (!context)
        return;
    context->isNeedPlay = false;
    context->playing = false;
    if (context->ready)
        context->player->pause();
    context->clearPlayingCenterInfo();
    m_pPlayerDic.erase(textAt(p, 0)->utf8());
}

void PGAudio::Player_seekTo(NSArray* p)
{
    auto context = contextFor(p, 2);
    if (!context || !context->ready)
        return;
    if (auto to = numberOrText(p->objectAtIndex(1)))
        player(context.get(), true, *to);
}

void PGAudio::player(PGPlayerContext* context, bool onEvent, double to)
{
    if (onEvent)
        sendEventListener("seeking", nullptr, context);
    rt::Weak<PGAudio> weak(this);
    rt::Weak<PGPlayerContext> weakContext(context);
    context->player->seekToTime(CMTimeMakeWithSeconds(to, 600), [weak, weakContext, onEvent](bool) {
        auto self = weak.lock();
        auto context = weakContext.lock();
        if (!self || !context)
            return;
        if (onEvent)
            self->sendEventListener("seeked", nullptr, context.get());
        context->setPlayingCenterInfoDelay(false, false);
    });
}

void PGAudio::Player_setRoute(NSArray* p)
{
    auto context = contextFor(p, 2);
    if (!context)
        return;
    auto route = numberOrText(p->objectAtIndex(1));
    if (!route)
        return;
    setRecordCategory();
    AVAudioSession::sharedInstance()->overrideOutputAudioPort(
        (long long)(*route) == 1 ? AVAudioSessionPortOverrideNone : AVAudioSessionPortOverrideSpeaker);
}

void PGAudio::Player_setStyles(NSArray* p)
{
    auto context = contextFor(p, 2);
    auto options = rt::dynamicCast<NSDictionary>(objectAt(p, 1));
    if (!context || !options)
        return;
    const NSDictionary* o = options.get();
    if (auto start = o->objectForKey("startTime"))
        context->startTime = PGPluginParamHelper::getIntValue(start.get(), context->startTime);
    if (auto autoplay = rt::dynamicCast<NSNumber>(o->objectForKey("autoplay"))) {
        context->autoplay = autoplay->boolValue();
        context->isNeedPlay = context->autoplay;
    }
    auto src = rt::dynamicCast<NSString>(o->objectForKey("src"));
    if (src && (!context->playPath || context->playPath->utf8() != src->utf8())) {
        context->playPath = src;
        context->loadError = 0;
        context->ready = false;
        context->buffered = 0;
        context->removePlayerObservers();
        context->itemInfo = PGPlayerItemInfo::initWithInfo(o);
        context->itemInfo->delegate = rt::Weak<PGAudio>(this);
        context->setPlayingCenterInfoDelay(false, true);
        loadSource(context.get());
    }
    if (auto loop = rt::dynamicCast<NSNumber>(o->objectForKey("loop")))
        context->loop = loop->boolValue();
    if (auto volume = rt::dynamicCast<NSNumber>(o->objectForKey("volume")))
        context->player->setVolume(volume->floatValue());
    if (auto background = o->objectForKey("backgroundControl")) {
        context->backgroundControl = PGPluginParamHelper::getBoolValue(background.get(), false);
        if (context->backgroundControl)
            context->configRemoteCommandCenterWithPlayerContext();
        else
            context->clearPlayingCenterInfo();
    }
    if (auto rate = o->objectForKey("playbackRate"))
        context->setPlaybackRate(PGPluginParamHelper::getFloatValue(rate.get(), context->playbackRate));
}

void PGAudio::Player_playbackRate(NSArray* p)
{
    auto context = contextFor(p, 2);
    if (!context)
        return;
    double rate = PGPluginParamHelper::getFloatValue(p->objectAtIndex(1).get(), context->playbackRate);
    if (rate != context->playbackRate)
        context->setPlaybackRate(rate);
}

void PGAudio::Player_setSessionCategory(NSArray* p)
{
    auto word = textAt(p, 1);
    catType = word ? lowercase(word->utf8()) : "playback";
    setAudioCategory();
}

// ---- synchronous queries

rt::Ref<NSData> PGAudio::Player_Sync_getDuration(NSArray* p)
{
    rt::Ref<PGAudio> self(this);
    rt::Ref<NSArray> parameters(p);
    return onMain([self, parameters] {
        auto context = self->contextFor(parameters.get(), 1);
        auto item = context && context->ready ? context->player->currentItem() : nullptr;
        return resultWithDouble(item ? seconds(item->duration()) : 0);
    });
}

rt::Ref<NSData> PGAudio::Player_Sync_getPaused(NSArray* p)
{
    rt::Ref<PGAudio> self(this);
    rt::Ref<NSArray> parameters(p);
    return onMain([self, parameters] {
        auto context = self->contextFor(parameters.get(), 1);
        return resultWithBool(!(context && context->player->rate() > 0));
    });
}

rt::Ref<NSData> PGAudio::Player_Sync_getBuffered(NSArray* p)
{
    rt::Ref<PGAudio> self(this);
    rt::Ref<NSArray> parameters(p);
    return onMain([self, parameters] {
        auto context = self->contextFor(parameters.get(), 1);
        return resultWithDouble(context && context->isNeedPlay && context->ready ? context->buffered : 0);
    });
}

rt::Ref<NSData> PGAudio::Player_Sync_getVolume(NSArray* p)
{
    rt::Ref<PGAudio> self(this);
    rt::Ref<NSArray> parameters(p);
    return onMain([self, parameters] {
        auto context = self->contextFor(parameters.get(), 1);
        return resultWithDouble(context ? context->player->volume() : 1);
    });
}

rt::Ref<NSData> PGAudio::Player_Sync_getPosition(NSArray* p)
{
    rt::Ref<PGAudio> self(this);
    rt::Ref<NSArray> parameters(p);
    return onMain([self, parameters] {
        auto context = self->contextFor(parameters.get(), 1);
        return resultWithDouble(context && context->ready ? seconds(context->player->currentTime()) : 0);
    });
}

rt::Ref<NSData> PGAudio::Player_Sync_getStyles(NSArray* p)
{
    rt::Ref<PGAudio> self(this);
    rt::Ref<NSArray> parameters(p);
    return onMain([self, parameters]() -> rt::Ref<NSData> {
        auto context = self->contextFor(parameters.get(), 1);
        if (!context)
            return resultWithUndefined();
        auto& info = context->itemInfo;
        std::pair<std::string_view, rt::Ref<NSString>> texts[] = { { "title", info ? info->title : nullptr },
            { "epname", info ? info->epname : nullptr }, { "singer", info ? info->singer : nullptr },
            { "coverImgUrl", info ? info->coverImgUrl : nullptr } };
        if (auto key = textAt(parameters.get(), 1)) {
            std::string k = key->utf8();
            if (k == "src")
                return context->playPath ? resultWithString(context->playPath.get()) : resultWithUndefined();
            if (k == "startTime")
                return resultWithInt(context->startTime);
            if (k == "loop")
                return resultWithBool(context->loop);
            if (k == "autoplay")
                return resultWithBool(context->autoplay);
            if (k == "backgroundControl")
                return resultWithBool(context->backgroundControl);
            if (k == "volume")
                return resultWithDouble(context->player->volume());
            for (auto& [name, value] : texts) {
                if (k == name)
                    return value ? resultWithString(value.get()) : resultWithUndefined();
            }
            return resultWithUndefined();
        }
        auto styles = NSMutableDictionary::dictionary();
        if (context->playPath)
            styles->setObject(context->playPath, "src");
        styles->setObject(NSNumber::numberWithLongLong(context->startTime), "startTime");
        styles->setObject(NSNumber::numberWithBool(context->loop), "loop");
        styles->setObject(NSNumber::numberWithBool(context->autoplay), "autoplay");
        float volume = context->player->volume();
        styles->setObject(NSNumber::numberWithDouble(volume == 0 ? 1 : volume), "volume");
        styles->setObject(NSNumber::numberWithBool(context->backgroundControl), "backgroundControl");
        for (auto& [name, value] : texts) {
            if (value)
                styles->setObject(value, name);
        }
        return resultWithJSON(styles.get());
    });
}

// ---- observation

void PGAudio::startWhenNeeded(PGPlayerContext* context)
{
    if (!context->isNeedPlay)
        return;
    setAudioCategory();
    context->play();
    if (!context->playing) {
        context->playing = true;
        sendEventListener("play", nullptr, context);
    }
    context->setPlayingCenterInfoDelay(false, false);
}

void PGAudio::observeValueForKeyPath(
    const rt::Ref<NSString>& keyPath, rt::Id object, const rt::Ref<NSDictionary>& change, rt::Id)
{
    // The platform may report on any thread; the players live on the main one.
    if (!dsp::Queue::main().isCurrent()) {
        rt::Ref<PGAudio> self(this);
        dsp::Queue::main().async([self, keyPath, object, change] {
            self->observeValueForKeyPath(keyPath, object, change, nullptr);
        });
        return;
    }
    rt::Ref<PGPlayerContext> context;
    for (auto& [id, c] : m_pPlayerDic) {
        if (c->player && object && c->player->currentItem().get() == object.get()) {
            context = c;
            break;
        }
    }
    auto item = rt::dynamicCast<AVPlayerItem>(object);
    if (!context || !item)
        return;
    std::string key = keyPath ? keyPath->utf8() : std::string();
    auto value = change ? rt::dynamicCast<NSNumber>(change->objectForKey(NSKeyValueChangeNewKey)) : nullptr;
    if (key == "status") {
        long status = value ? value->longValue() : 0;
        if (status == long(AVPlayerItemStatus::ReadyToPlay)) {
            isReadyToPlay = true;
            sendEventListener("canplay", nullptr, context.get());
            startWhenNeeded(context.get());
        } else if (status == long(AVPlayerItemStatus::Failed)) {
            auto error = item->error();
            std::string domain = error ? error->domain()->utf8() : std::string();
            long long code = domain == NSURLErrorDomain ? -6 : domain == AVFoundationErrorDomain ? -5 : -99;
            if (context->jsCallbackId)
                toErrorCallback(context->jsCallbackId, code);
            sendErrorEventListenerWithCode(code, context.get());
            context->setPlayingCenterInfoDelay(false, false);
        } else {
            sendErrorEventListenerWithCode(-99, context.get());
            context->setPlayingCenterInfoDelay(false, false);
        }
    } else if (key == "loadedTimeRanges") {
        auto ranges = item->loadedTimeRanges();
        context->buffered = ranges.empty()
            ? 0
            : double(float(CMTimeGetSeconds(ranges[0].start)) + float(CMTimeGetSeconds(ranges[0].duration)));
        if (isReadyToPlay && context->isCacheFinish() && !context->ready) {
            context->ready = true;
            startWhenNeeded(context.get());
        }
    } else if (key == "playbackBufferEmpty") {
        if (value && value->boolValue()) {
            context->ready = false;
            context->playing = false;
            sendEventListener("waiting", nullptr, context.get());
            context->setPlayingCenterInfoDelay(false, false);
        }
    } else if (key == "playbackLikelyToKeepUp") {
        if (item->isPlaybackBufferFull()) {
            context->ready = true;
            startWhenNeeded(context.get());
        }
    }
}

void PGAudio::playbackFinished(NSNotification* notification)
{
    if (!dsp::Queue::main().isCurrent()) {
        rt::Ref<PGAudio> self(this);
        rt::Ref<NSNotification> held(notification);
        dsp::Queue::main().async([self, held] { self->playbackFinished(held.get()); });
        return;
    }
    rt::Ref<PGPlayerContext> context;
    for (auto& [id, c] : m_pPlayerDic) {
        if (c->player && notification && c->player->currentItem().get() == notification->object().get()) {
            context = c;
            break;
        }
    }
    if (!context)
        return;
    auto result = QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, 0);
    if (context->jsCallbackId)
        toCallback(context->jsCallbackId, result);
    player(context.get(), false, 0);
    sendEventListener("ended", nsstr(result->toJSONString()), context.get());
    if (context->loop) {
        context->play();
        context->playing = true;
        sendEventListener("play", nullptr, context.get());
        context->setPlayingCenterInfoDelay(false, false);
    } else {
        context->isNeedPlay = false;
        context->playing = false;
        context->player->pause();
        context->setPlayingCenterInfoDelay(false, false);
    }
}

// ---- interruptions and route changes

void PGAudio::listenerInterruption()
{
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this, rt::sel("handleInterruption:"), nsstr(AVAudioSessionInterruptionNotification), nullptr);
    center->addObserver(this, rt::sel("audioRouteChangeListenerCallback:"),
        nsstr(AVAudioSessionRouteChangeNotification), nullptr);
    isListenerInterruption = true;
}

void PGAudio::removeListenerInterruption()
{
    if (!isListenerInterruption)
        return;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    isListenerInterruption = false;
}

void PGAudio::handleInterruption(NSNotification* notification)
{
    auto info = notification ? notification->userInfo() : nullptr;
    auto type
        = info ? rt::dynamicCast<NSNumber>(info->objectForKey(AVAudioSessionInterruptionTypeKey)) : nullptr;
    if (!type || type->unsignedLongValue() != AVAudioSessionInterruptionTypeBegan)
        return;
    rt::Ref<PGAudio> self(this);
    dsp::Queue::main().async([self] {
        for (auto& [id, context] : self->m_pPlayerDic)
            self->_pausePlayer(context.get());
    });
}

void PGAudio::audioRouteChangeListenerCallback(NSNotification* notification)
{
    auto info = notification ? notification->userInfo() : nullptr;
    auto reason
        = info ? rt::dynamicCast<NSNumber>(info->objectForKey(AVAudioSessionRouteChangeReasonKey)) : nullptr;
    if (!reason || reason->unsignedLongValue() != AVAudioSessionRouteChangeReasonOldDeviceUnavailable)
        return;
    rt::Ref<PGAudio> self(this);
    dsp::Queue::main().async([self] {
        for (auto& [id, context] : self->m_pPlayerDic)
            self->_pausePlayer(context.get());
    });
}

void PGAudio::closePlayer()
{
    for (auto& [id, context] : m_pPlayerDic) {
        context->isDiscard = true;
        if (context->player)
            context->player->pause();
        context->removePlayerObservers(this);
    }
    m_pPlayerDic.clear();
}
