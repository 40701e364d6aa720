#include "platform/avfoundation/AudioServices.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AudioDecode.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/base/NSURL.h"

#include <map>
#include <mutex>

namespace {

struct SoundTable final {
    std::mutex lock;
    // Made ids count up from past the vibration's, so a made sound never plays as a vibration.
    SystemSoundID nextID { kSystemSoundID_Vibrate + 2 };
    std::map<SystemSoundID, std::string> files;
    std::vector<av::SystemSoundPlay> plays;
};

SoundTable& soundTable()
{
    static SoundTable table;
    return table;
}

// Whether the first decodable audio track of the file gives samples. Only its start is decoded:
// a sound is refused where it is made, without decoding all of a long file to say so.
bool hasPlayableAudio(const std::string& path)
{
    auto probed = avprobe::probeFile(path);
    if (!probed.probe)
        return false;
    for (const auto& track : probed.probe->tracks) {
        if (track.mediaType != AVMediaTypeAudio || !track.decodable)
            continue;
        auto decoder = avaudio::TrackDecoder::open(path, track.trackID, 44100, 1, nullptr);
        if (!decoder)
            return false;
        std::vector<float> samples;
        // A few packets may decode to nothing (priming); a stream that keeps giving nothing is no sound.
        for (int packets = 0; packets < 64 && samples.empty(); ++packets) {
            if (!decoder->read(samples))
                break;
        }
        return !samples.empty();
    }
    return false;
}

} // namespace

OSStatus AudioServicesCreateSystemSoundID(const NSURL* fileURL, SystemSoundID* outSystemSoundID)
{
    if (!outSystemSoundID)
        return kAudioServicesParamError;
    if (!fileURL || !fileURL->isFileURL())
        return kAudioServicesSystemSoundUnspecifiedError;
    std::string path = fileURL->path();
    if (path.empty() || !hasPlayableAudio(path))
        return kAudioServicesSystemSoundUnspecifiedError;
    auto& table = soundTable();
    std::lock_guard guard(table.lock);
    SystemSoundID made = table.nextID++;
    table.files[made] = std::move(path);
    *outSystemSoundID = made;
    return kAudioServicesNoError;
}

void AudioServicesPlaySystemSound(SystemSoundID soundID)
{
    av::SystemSoundPlay play;
    play.soundID = soundID;
    auto& table = soundTable();
    std::lock_guard guard(table.lock);
    if (soundID == kSystemSoundID_Vibrate) {
        play.vibration = true;
    } else {
        auto found = table.files.find(soundID);
        if (found == table.files.end())
            return;
        play.file = found->second;
    }
    // Read under the lock, so the record's order is the order of the times.
    play.at = dsp::Clock::now();
    play.wallTime = dsp::Clock::wallNow();
    table.plays.push_back(std::move(play));
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID)
{
    auto& table = soundTable();
    std::lock_guard guard(table.lock);
    return table.files.erase(soundID) ? kAudioServicesNoError : kAudioServicesSystemSoundUnspecifiedError;
}

namespace av {

std::vector<SystemSoundPlay> systemSoundPlays()
{
    auto& table = soundTable();
    std::lock_guard guard(table.lock);
    return table.plays;
}

void clearSystemSoundPlays()
{
    auto& table = soundTable();
    std::lock_guard guard(table.lock);
    table.plays.clear();
}

std::optional<std::string> systemSoundFile(SystemSoundID soundID)
{
    auto& table = soundTable();
    std::lock_guard guard(table.lock);
    auto found = table.files.find(soundID);
    if (found == table.files.end())
        return std::nullopt;
    return found->second;
}

} // namespace av
