#include "plugins/services/PGAudio.h"
#include "plugins/services/PGAudioMp3.h"
#include "plugins/services/PGAudioSupport.h"

#include "platform/avfoundation/AVAudioRecorder.h"
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5KUIUserTip.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "plugins/services/PGRecord.h"
#include "plugins/services/VoiceConverter.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct PGAudioRecording::Wake {
    dsp::Semaphore semaphore;
};

using namespace pgaudio;

namespace {

constexpr const char* kPackagingHelp = "https://quorbit.example/docs/packaging-modules";

rt::Ref<NSString> devText(std::string_view key)
{
    return JZLocalizable::devLocalizedStringForKey(nsstr(key));
}

std::string parentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Whether the folder of `place` (a real path when the recording was checked) is still that folder:
// one on the way swapped for a symbolic link since would carry a write or a removal elsewhere.
// Asked on the main thread, where pages change files, right before the step it guards.
bool folderUnmoved(const std::string& place)
{
    std::string folder = parentOf(place);
    return PTPathUtil::resolvedPath(folder) == folder;
}

// Removes a file the recording made at its checked place.
void removeMadeFile(const std::string& place)
{
    if (!place.empty() && folderUnmoved(place))
        ::unlink(place.c_str());
}

// Opens the working file the recorder has just made, for reading, and gives its name back: from
// here on the samples are read through this stream, so nothing a page puts at that name later (a
// link moved there, say) is ever read or removed in its place.
std::FILE* takeWorkingFile(const std::string& path)
{
    std::FILE* file = paths::fopenWithoutFollowing(path, "rb");
    if (file)
        ::unlink(path.c_str());
    return file;
}

void closeFile(std::FILE*& file)
{
    if (file)
        std::fclose(std::exchange(file, nullptr));
}

} // namespace

PGAudioRecording::~PGAudioRecording()
{
    closeFile(working);
    closeFile(output);
}

PGAudio::~PGAudio()
{
    closeRecorder();
    closePlayer();
    removeListenerInterruption();
}

// ---- dispatch

bool PGAudio::dispatch(PGMethod* method, std::string_view prefix)
{
    auto name = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    // Names come from pages: never intern them, or any page could grow the selector table.
    rt::SEL selector = name ? rt::existingSel(std::string(prefix) + name->utf8() + ":") : nullptr;
    auto parameters = rt::dynamicCast<NSArray>(method->getArgumentAtIndex(1));
    std::string call = "Audio." + (method->methodName() ? method->methodName()->utf8() : std::string());
    bool recorder = prefix == "Recorder_";
    if (!selector || !rt::respondsTo(this, selector)) {
        answerBadArgument(call, parameters.get(), nullptr, recorder ? 1 : -99,
            std::string("the method name is missing or not one of the ")
                + (recorder ? "recorder's (record, pause, stop)" : "player's"));
        return false;
    }
    if (!parameters) {
        answerBadArgument(call + " " + name->utf8(), method->arguments().get(), nullptr, recorder ? 1 : -99,
            "the parameters are missing or not an array");
        return false;
    }
    rt::send(this, selector, parameters.get());
    return true;
}

bool PGAudio::RecorderExecMethod(PGMethod* method)
{
    return dispatch(method, "Recorder_");
}

bool PGAudio::AudioExecMethod(PGMethod* method)
{
    return dispatch(method, "Player_");
}

rt::Ref<NSData> PGAudio::AudioSyncExecMethod(PGMethod* method)
{
    auto name = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    if (!name)
        return nullptr;
    rt::SEL selector = rt::existingSel("Player_Sync_" + name->utf8() + ":");
    if (!selector || !rt::respondsTo(this, selector))
        return nullptr;
    auto parameters = rt::dynamicCast<NSArray>(method->getArgumentAtIndex(1));
    return rt::dynamicCast<NSData>(rt::send<rt::Id>(this, selector, parameters.get()));
}

// ---- session helpers

void PGAudio::setRecordCategoryWithOption(unsigned long options)
{
    if (rt::classFromString("PGRecord"))
        PGRecord::setCategoryWithOptions(true, options);
}

void PGAudio::setRecordCategory()
{
    if (rt::classFromString("PGRecord"))
        PGRecord::setCategory(true);
}

void PGAudio::setAudioCategory()
{
    auto session = AVAudioSession::sharedInstance();
    if (catType == "playandrecord")
        setRecordCategory();
    else if (catType == "playback")
        session->setCategory(nsstr(AVAudioSessionCategoryPlayback).get());
    else if (catType == "ambient")
        session->setCategory(nsstr(AVAudioSessionCategoryAmbient).get());
    else if (catType == "soloambient")
        session->setCategory(nsstr(AVAudioSessionCategorySoloAmbient).get());
}

// ---- recorder

void PGAudio::answerRecordFailure(const rt::Ref<NSString>& callbackId, long long code, std::string_view text)
{
    toErrorCallback(callbackId, code, devText(text));
}

void PGAudio::Recorder_record(NSArray* p)
{
    // A recorder id and a callback id are needed; a missing options element takes the defaults.
    auto recorderId = textAt(p, 0);
    auto callbackId = textAt(p, 1);
    if (answerLeftOutArgument("Audio.RecorderExecMethod record", p, 1, 1))
        return;
    if (!recorderId || !callbackId) {
        answerBadArgument("Audio.RecorderExecMethod record", p, callbackId, 1,
            std::string(recorderId ? "the callback id" : "the recorder id") + " is missing or not a text");
        return;
    }
    auto options
        = PGPluginParamHelper::getDictionaryValue(p->count() > 2 ? p->objectAtIndex(2).get() : nullptr);

    rt::Class* recordClass = rt::classFromString("PGRecord");
    rt::Id made = recordClass && recordClass->conformsTo(JZKivRecordProtocol())
        ? rt::send<rt::Id>(recordClass->alloc(), rt::sel("init"))
        : nullptr;
    auto recorder = rt::dynamicCast<PGRecord>(made);
    if (!recorder) {
        H5KUIUserTip::showFeatureNotFound(nsstr("record"));
        auto format = devText("%@ module is not added when packaging, please refer to %@")->utf8();
        for (std::string_view fill : { std::string_view("record"), std::string_view(kPackagingHelp) }) {
            if (auto at = format.find("%@"); at != std::string::npos)
                format.replace(at, 2, fill);
        }
        toErrorCallback(callbackId, 1, nsstr(format));
        return;
    }
    auto status = recorder->getAuthorizationStatus()->utf8();
    if (status == g_qnd_string_denied) {
        answerRecordFailure(callbackId, 2, "unauthorized");
        return;
    }
    bool askPermission = status != g_qnd_string_authorized;

    std::string filename = "_doc/";
    double sampleRate = 8000;
    std::string format = "wav";
    auto kind = PGAudioRecording::Kind::Wav;
    int channels = 1;
    if (options) {
        if (auto name = PGPluginParamHelper::getStringValueInDict(options.get(), "filename"))
            filename = name->utf8();
        if (auto rate = numberOrText(options->objectForKey("samplerate")))
            sampleRate = float(*rate);
        if (auto word = PGPluginParamHelper::getStringValueInDict(options.get(), "format")) {
            std::string lower = lowercase(word->utf8());
            if (lower == "aac")
                kind = PGAudioRecording::Kind::Aac, format = "aac";
            else if (lower == "amr")
                kind = PGAudioRecording::Kind::Amr, format = "amr";
            else if (lower == "mp3")
                kind = PGAudioRecording::Kind::Mp3, format = "mp3";
        }
        if (auto layout = PGPluginParamHelper::getStringValueInDict(options.get(), "channels"))
            channels = layout->utf8() == "stereo" ? 2 : 1;
    }

    auto app = appContext();
    auto target = PTPathUtil::absolutePathSuggestedFilename(
        filename, "", "Recorder_", format, PTSameName::MakeUnique, app.get());
    if (!target || !PTPathUtil::allowsWritePath(*target, app.get())) {
        if (!target || !PTPathUtil::allowsReadPath(*target, app.get()))
            toErrorCallback(
                callbackId, 1, nsstr(PTPathUtil::outsidePlacesText(filename, target.has_value())));
        else
            answerRecordFailure(callbackId, 1, "Parameter error");
        return;
    }
    // Written where the check found it, links resolved, whatever a link on the way does later.
    std::string place = PTPathUtil::resolvedPath(*target).value_or(*target);

    auto settings = NSMutableDictionary::dictionary();
    settings->setObject(NSNumber::numberWithFloat(float(sampleRate)), AVSampleRateKey);
    settings->setObject(NSNumber::numberWithLongLong(channels), AVNumberOfChannelsKey);
    std::string recordingPath = place;
    bool working = kind == PGAudioRecording::Kind::Amr || kind == PGAudioRecording::Kind::Mp3;
    if (working) {
        settings->setObject(NSNumber::numberWithUnsignedLongLong(kAudioFormatLinearPCM), AVFormatIDKey);
        settings->setObject(NSNumber::numberWithBool(false), AVLinearPCMIsBigEndianKey);
        settings->setObject(NSNumber::numberWithBool(false), AVLinearPCMIsFloatKey);
        settings->setObject(NSNumber::numberWithLongLong(16), AVLinearPCMBitDepthKey);
        recordingPath += kind == PGAudioRecording::Kind::Amr ? ".wav" : ".caf";
    } else if (kind == PGAudioRecording::Kind::Aac) {
        settings->setObject(NSNumber::numberWithUnsignedLongLong(kAudioFormatMPEG4AAC), AVFormatIDKey);
        settings->setObject(NSNumber::numberWithLongLong(AVAudioQualityHigh), AVEncoderAudioQualityKey);
    }
    // The working file beside the target is checked as the target is: a link planted at its name
    // (a folder copied into _doc keeps its links) must not carry the recording out of the places.
    if (working) {
        std::string page = PTPathUtil::sysPath2H5path(recordingPath, app.get()).value_or(recordingPath);
        if (!PTPathUtil::allowsWritePath(recordingPath, app.get())) {
            toErrorCallback(callbackId, 1, nsstr(PTPathUtil::outsidePlacesText(page, true)));
            return;
        }
        struct stat info { };
        if (::lstat(recordingPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            toErrorCallback(callbackId, 1,
                nsstr("\"" + page
                    + "\" is a symbolic link: a recording's working file is never written through one"));
            return;
        }
    }

    auto session = AVAudioSession::sharedInstance();
    session->setActive(false);
    setRecordCategoryWithOption(AVAudioSessionCategoryOptionAllowBluetooth);
    session->setActive(true);

    // A second recording under the same id ends the first (its answer goes to its own callback).
    if (auto old = m_pRecorderDic.find(recorderId->utf8()); old != m_pRecorderDic.end())
        finishRecording(old->second);

    rt::Ref<NSError> error;
    if (!recorder->createWithUrl(NSURL::fileURLWithPath(recordingPath), settings.get(), &error) || error) {
        answerRecordFailure(callbackId, 1, "Parameter error");
        return;
    }
    recorder->prepareToStart();
    if (!recorder->start()) {
        recorder->stop();
        removeMadeFile(recordingPath);
        answerRecordFailure(callbackId, 1, "Parameter error");
        return;
    }

    auto record = std::make_shared<PGAudioRecording>();
    if (working)
        record->working = takeWorkingFile(recordingPath);
    // The mp3 grows while the recording does: its file is opened now, in the turn of its check.
    if (kind == PGAudioRecording::Kind::Mp3 && record->working)
        record->output = paths::fopenWithoutFollowing(place, "wb+");
    if (working && (!record->working || (kind == PGAudioRecording::Kind::Mp3 && !record->output))) {
        recorder->stop();
        removeMadeFile(recordingPath);
        if (record->output)
            removeMadeFile(place);
        answerRecordFailure(callbackId, 1, "Operation failed");
        return;
    }
    record->kind = kind;
    record->format = format;
    record->recorder = recorder;
    record->callbackId = callbackId;
    record->targetPath = *target;
    record->placePath = place;
    record->recorderId = recorderId->utf8();
    record->sampleRate = sampleRate;
    record->channels = channels;
    record->permissionPending = askPermission;
    record->wake = std::make_shared<PGAudioRecording::Wake>();
    m_pRecorderDic[record->recorderId] = record;
    if (kind == PGAudioRecording::Kind::Mp3)
        startMp3Encoder(record);

    if (askPermission) {
        // Recording goes on at once (the microphone hears nothing until the user agrees).
        rt::Weak<PGAudio> weak(this);
        recorder->requestPermission(rt::Block::make([weak, record](bool granted) {
            auto self = weak.lock();
            if (!self)
                return;
            record->permissionPending = false;
            if (!granted) {
                self->abandonRecording(record, 2, "unauthorized");
                return;
            }
            if (record->stopRequested)
                self->finishRecording(record);
        }));
    }
}

void PGAudio::Recorder_pause(NSArray* p)
{
    auto recorderId = textAt(p, 0);
    if (!recorderId)
        return;
    auto found = m_pRecorderDic.find(recorderId->utf8());
    if (found != m_pRecorderDic.end())
        rt::send(found->second->recorder, rt::sel("pause"));
}

void PGAudio::Recorder_stop(NSArray* p)
{
    auto recorderId = textAt(p, 0);
    if (!recorderId)
        return;
    auto found = m_pRecorderDic.find(recorderId->utf8());
    if (found != m_pRecorderDic.end())
        finishRecording(found->second);
    AVAudioSession::sharedInstance()->setCategory(nsstr(AVAudioSessionCategoryPlayback).get());
}

void PGAudio::finishRecording(std::shared_ptr<PGAudioRecording> record)
{
    if (!record->stopped) {
        record->stopped = true;
        rt::send(record->recorder, rt::sel("stop"));
        auto found = m_pRecorderDic.find(record->recorderId);
        if (found != m_pRecorderDic.end() && found->second == record)
            m_pRecorderDic.erase(found);
    }
    if (record->answered)
        return;
    // Until the user has answered the prompt the recording may still be refused; its answer waits.
    if (record->permissionPending) {
        record->stopRequested = true;
        return;
    }
    rt::Weak<PGAudio> weak(this);
    switch (record->kind) {
    case PGAudioRecording::Kind::Amr: {
        // The AMR is written under a temporary name beside the target, made now that the folder is
        // known to be the one checked, and renamed into place once whole: a link moved onto the
        // target meanwhile is replaced, never written through.
        std::optional<std::string> temporary;
        std::FILE* out = nullptr;
        if (folderUnmoved(record->placePath)) {
            temporary = PTPathUtil::uniqueFileNameWithPrefix(
                ".Recorder_", "part", parentOf(record->placePath), PTCreateFile::Yes);
            out = temporary ? paths::fopenWithoutFollowing(*temporary, "wb") : nullptr;
        }
        std::FILE* in = std::exchange(record->working, nullptr);
        dsp::Queue::global().async([weak, record, in, out, temporary] {
            int frames = in && out ? voice::wavStreamToAmrStream(in, out) : 0;
            if (out && std::fclose(out) != 0)
                frames = 0;
            if (in)
                std::fclose(in);
            dsp::Queue::main().async([weak, record, frames, temporary] {
                bool placed = frames > 0 && folderUnmoved(record->placePath)
                    && ::rename(temporary->c_str(), record->placePath.c_str()) == 0;
                if (!placed && temporary)
                    removeMadeFile(*temporary);
                auto self = weak.lock();
                if (!self)
                    return;
                if (!placed)
                    self->abandonRecording(record, 1, "Operation failed");
                else
                    self->answerRecording(record);
            });
        });
        break;
    }
    case PGAudioRecording::Kind::Mp3:
        // The encoder drains the file, then answers (see startMp3Encoder).
        record->encoderStop = true;
        record->wake->semaphore.signal();
        break;
    default:
        answerRecording(record);
        break;
    }
}

void PGAudio::answerRecording(const std::shared_ptr<PGAudioRecording>& record)
{
    if (record->answered)
        return;
    record->answered = true;
    auto page = PTPathUtil::relativePath(record->targetPath, appContext().get());
    toSucessCallbackWithString(record->callbackId, nsstr(page.value_or(record->targetPath)));
}

void PGAudio::abandonRecording(
    const std::shared_ptr<PGAudioRecording>& record, long long code, std::string_view text)
{
    if (!record->stopped) {
        record->stopped = true;
        rt::send(record->recorder, rt::sel("stop"));
        auto found = m_pRecorderDic.find(record->recorderId);
        if (found != m_pRecorderDic.end() && found->second == record)
            m_pRecorderDic.erase(found);
    }
    bool wasAnswered = record->answered;
    record->answered = true;
    if (record->kind == PGAudioRecording::Kind::Mp3) {
        // The mp3 goes once the encoder has ended (see startMp3Encoder).
        record->encoderFailed = true;
        record->encoderStop = true;
        record->wake->semaphore.signal();
    } else if (record->kind != PGAudioRecording::Kind::Amr) {
        // wav and aac are written at the target itself; an amr reaches it only when it succeeds.
        removeMadeFile(record->placePath);
    }
    if (!wasAnswered)
        answerRecordFailure(record->callbackId, code, text);
}

void PGAudio::startMp3Encoder(std::shared_ptr<PGAudioRecording> record)
{
    rt::Weak<PGAudio> weak(this);
    dsp::Queue::global().async([weak, record] {
        bool ok = pgaudio::encodeGrowingCaf({ record->working, record->output, int(record->sampleRate),
            record->channels, &record->encoderStop, &record->encoderFailed,
            [record] { record->wake->semaphore.wait(std::chrono::milliseconds(50)); } });
        ok = std::fclose(std::exchange(record->output, nullptr)) == 0 && ok;
        if (!ok && !record->encoderFailed) {
            // A file that cannot be opened or written ends the recording with failure 1 at once.
            record->encoderFailed = true;
            dsp::Queue::main().async([weak, record] {
                if (auto self = weak.lock())
                    self->abandonRecording(record, 1, "Operation failed");
            });
        }
        // The recorder writes its file until the recording is stopped; only then may it go.
        while (!record->encoderStop)
            record->wake->semaphore.wait(std::chrono::milliseconds(50));
        closeFile(record->working);
        record->encoderDone = true;
        // Removed, or answered, on the main thread, where pages change files.
        dsp::Queue::main().async([weak, record] {
            if (record->encoderFailed) {
                removeMadeFile(record->placePath);
                return;
            }
            if (auto self = weak.lock())
                self->answerRecording(record);
        });
    });
}

void PGAudio::closeRecorder()
{
    for (auto& [id, record] : m_pRecorderDic) {
        if (rt::send<bool>(record->recorder, rt::sel("isRecording")))
            rt::send(record->recorder, rt::sel("stop"));
        record->stopped = true;
        record->encoderStop = true;
        record->wake->semaphore.signal();
    }
    m_pRecorderDic.clear();
}

RT_IMPLEMENT(PGAudio)
{
    cls.method<&PGAudio::RecorderExecMethod>("RecorderExecMethod:");
    cls.method<&PGAudio::AudioExecMethod>("AudioExecMethod:");
    cls.method<&PGAudio::AudioSyncExecMethod>("AudioSyncExecMethod:");
    cls.method<&PGAudio::Recorder_record>("Recorder_record:");
    cls.method<&PGAudio::Recorder_pause>("Recorder_pause:");
    cls.method<&PGAudio::Recorder_stop>("Recorder_stop:");
    cls.method<&PGAudio::Player_addEventListener>("Player_addEventListener:");
    cls.method<&PGAudio::Player_removeEventListener>("Player_removeEventListener:");
    cls.method<&PGAudio::Player_play>("Player_play:");
    cls.method<&PGAudio::Player_pause>("Player_pause:");
    cls.method<&PGAudio::Player_resume>("Player_resume:");
    cls.method<&PGAudio::Player_stop>("Player_stop:");
    cls.method<&PGAudio::Player_close>("Player_close:");
    cls.method<&PGAudio::Player_seekTo>("Player_seekTo:");
    cls.method<&PGAudio::Player_setRoute>("Player_setRoute:");
    cls.method<&PGAudio::Player_setStyles>("Player_setStyles:");
    cls.method<&PGAudio::Player_playbackRate>("Player_playbackRate:");
    cls.method<&PGAudio::Player_setSessionCategory>("Player_setSessionCategory:");
    cls.method<&PGAudio::Player_Sync_CreatePlayer>("Player_Sync_CreatePlayer:");
    cls.method<&PGAudio::Player_Sync_getDuration>("Player_Sync_getDuration:");
    cls.method<&PGAudio::Player_Sync_getPaused>("Player_Sync_getPaused:");
    cls.method<&PGAudio::Player_Sync_getBuffered>("Player_Sync_getBuffered:");
    cls.method<&PGAudio::Player_Sync_getVolume>("Player_Sync_getVolume:");
    cls.method<&PGAudio::Player_Sync_getPosition>("Player_Sync_getPosition:");
    cls.method<&PGAudio::Player_Sync_getStyles>("Player_Sync_getStyles:");
    cls.method<&PGAudio::observeValueForKeyPath>("observeValueForKeyPath:ofObject:change:context:");
    cls.method<&PGAudio::playbackFinished>("playbackFinished:");
    cls.method<&PGAudio::handleInterruption>("handleInterruption:");
    cls.method<&PGAudio::audioRouteChangeListenerCallback>("audioRouteChangeListenerCallback:");
}
