#include "plugins/services/PGRecord.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/kivbase/Constants.h"

rt::Protocol* JZKivRecordProtocol()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("JZKivRecordProtocol");
        static constexpr std::pair<const char*, const char*> kMembers[] = {
            { "getAuthorizationStatus", "@@:" },
            { "createWithUrl:settings:error:", "B@:@@^@" },
            { "requestPermission:", "v@:@?" },
            { "start", "B@:" },
            { "prepareToStart", "B@:" },
            { "pause", "v@:" },
            { "stop", "v@:" },
            { "isRecording", "B@:" },
        };
        for (auto& [selector, types] : kMembers)
            made->addMethod({ rt::sel(selector), types, true, true });
        return made;
    }();
    return protocol;
}

rt::Ref<NSString> PGRecord::getAuthorizationStatus()
{
    return authorizationStatusForRecord();
}

bool PGRecord::createWithUrl(const rt::Ref<NSURL>& url, const NSDictionary* settings, rt::Ref<NSError>* error)
{
    pAURecorder = AVAudioRecorder::initWithURL(url, settings, error);
    return pAURecorder != nullptr;
}

void PGRecord::requestPermission(rt::Ref<rt::Block> block)
{
    AVAudioSession::sharedInstance()->requestRecordPermission(std::move(block));
}

bool PGRecord::start()
{
    return pAURecorder && pAURecorder->record();
}

bool PGRecord::prepareToStart()
{
    return pAURecorder && pAURecorder->prepareToRecord();
}

void PGRecord::pause()
{
    if (pAURecorder)
        pAURecorder->pause();
}

void PGRecord::stop()
{
    if (pAURecorder)
        pAURecorder->stop();
}

bool PGRecord::isRecording()
{
    return pAURecorder && pAURecorder->isRecording();
}

rt::Ref<NSString> PGRecord::authorizationStatusForRecord()
{
    switch (AVAudioSession::sharedInstance()->recordPermission()) {
    case AVAudioSessionRecordPermissionDenied:
        return nsstr(g_qnd_string_denied);
    case AVAudioSessionRecordPermissionGranted:
        return nsstr(g_qnd_string_authorized);
    default:
        return nsstr(g_qnd_string_undetermined); // the engine's not-determined text
    }
}

rt::Ref<NSString> PGRecord::getAudioSessionCategory(bool playAndRecord)
{
    return nsstr(playAndRecord ? AVAudioSessionCategoryPlayAndRecord : AVAudioSessionCategoryRecord);
}

bool PGRecord::setCategoryWithOptions(bool playAndRecord, unsigned long options, rt::Ref<NSError>* error)
{
    return AVAudioSession::sharedInstance()->setCategoryWithOptions(
        getAudioSessionCategory(playAndRecord).get(), options, error);
}

bool PGRecord::setCategory(bool playAndRecord, rt::Ref<NSError>* error)
{
    return AVAudioSession::sharedInstance()->setCategory(getAudioSessionCategory(playAndRecord).get(), error);
}

RT_IMPLEMENT(PGRecord)
{
    cls.protocol("JZKivRecordProtocol");
    cls.method<&PGRecord::getAuthorizationStatus>("getAuthorizationStatus");
    cls.method<&PGRecord::requestPermission>("requestPermission:");
    cls.method<&PGRecord::start>("start");
    cls.method<&PGRecord::prepareToStart>("prepareToStart");
    cls.method<&PGRecord::pause>("pause");
    cls.method<&PGRecord::stop>("stop");
    cls.method<&PGRecord::isRecording>("isRecording");
    cls.classMethod<&PGRecord::authorizationStatusForRecord>("authorizationStatusForRecord");
    cls.classMethod<&PGRecord::getAudioSessionCategory>("getAudioSessionCategory:");
}
