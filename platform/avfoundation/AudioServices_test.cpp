#include "platform/avfoundation/AudioServices.h"

#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"

#include "platform/avfoundation/ToneWav_test.h"
#include "platform/avfoundation/VideoFixtures_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

class SystemSoundTest : public ::testing::Test {
protected:
    SystemSoundTest() { av::clearSystemSoundPlays(); }
    ~SystemSoundTest() override
    {
        for (SystemSoundID id : m_made)
            AudioServicesDisposeSystemSoundID(id);
        av::clearSystemSoundPlays();
    }
    SystemSoundID make(const std::string& path)
    {
        SystemSoundID id = 0;
        EXPECT_EQ(
            AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path).get(), &id), kAudioServicesNoError)
            << path;
        m_made.push_back(id);
        return id;
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    std::vector<SystemSoundID> m_made;
};

struct SoundFileCase {
    const char* name;
    // The file's path in the folder, written with `contents` unless it is null.
    const char* file;
    const std::string* contents;
    // A fixture clip instead of a written file.
    const char* clip;
    OSStatus status;
};

// A WAV whose header promises samples it does not hold.
std::string headerOnlyWav()
{
    std::string tone = avtest::toneWav(0.5);
    return tone.substr(0, 44);
}

} // namespace

TEST_F(SystemSoundTest, OnlyFilesWithDecodableSoundMakeASound)
{
    const std::string wav = avtest::toneWav(0.2);
    const std::string headerOnly = headerOnlyWav();
    const std::string text = "this is no sound at all\n";
    const std::string empty;
    const SoundFileCase cases[] = {
        { "ToneWav", "beep.wav", &wav, nullptr, kAudioServicesNoError },
        { "NameWithSpaceAndPercent", "a b%20c.wav", &wav, nullptr, kAudioServicesNoError },
        { "AudioOnlyAAC", nullptr, nullptr, "audioonly.m4a", kAudioServicesNoError },
        { "MissingFile", "nothing.wav", nullptr, nullptr, kAudioServicesSystemSoundUnspecifiedError },
        { "TextFile", "notes.caf", &text, nullptr, kAudioServicesSystemSoundUnspecifiedError },
        { "EmptyFile", "empty.wav", &empty, nullptr, kAudioServicesSystemSoundUnspecifiedError },
        { "HeaderWithoutSamples", "short.wav", &headerOnly, nullptr,
            kAudioServicesSystemSoundUnspecifiedError },
        { "VideoWithoutSound", nullptr, nullptr, "videoonly.mp4", kAudioServicesSystemSoundUnspecifiedError },
    };
    for (const auto& c : cases) {
        std::string path;
        if (c.clip) {
            path = avtest::videoFixture(c.clip);
            if (path.empty()) {
                ADD_FAILURE() << c.name << ": the ffmpeg command line could not make " << c.clip;
                continue;
            }
        } else {
            path = c.contents ? m_folder.write(c.file, *c.contents) : m_folder / c.file;
        }
        // A failure leaves the caller's id alone: the scan view keeps its -1 for "no sound".
        SystemSoundID id = SystemSoundID(-1);
        EXPECT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path).get(), &id), c.status)
            << c.name;
        if (c.status != kAudioServicesNoError) {
            EXPECT_EQ(id, SystemSoundID(-1)) << c.name;
            continue;
        }
        m_made.push_back(id);
        EXPECT_NE(id, kSystemSoundID_Vibrate) << c.name;
        EXPECT_EQ(av::systemSoundFile(id), path) << c.name;
    }
}

TEST_F(SystemSoundTest, URLsThatNameNoFileAndMissingArgumentsAreRefused)
{
    std::string path = m_folder.write("beep.wav", avtest::toneWav(0.2));
    SystemSoundID id = 7;
    // Neither waits for a writer or reads a folder.
    ASSERT_EQ(::mkfifo((m_folder / "pipe.wav").c_str(), 0600), 0);
    for (auto name : { "pipe.wav", "" })
        EXPECT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(m_folder / name).get(), &id),
            kAudioServicesSystemSoundUnspecifiedError)
            << name;
    EXPECT_EQ(
        AudioServicesCreateSystemSoundID(NSURL::URLWithString("http://127.0.0.1:9/beep.wav").get(), &id),
        kAudioServicesSystemSoundUnspecifiedError);
    EXPECT_EQ(AudioServicesCreateSystemSoundID(nullptr, &id), kAudioServicesSystemSoundUnspecifiedError);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path).get(), nullptr),
        kAudioServicesParamError);
}

TEST_F(SystemSoundTest, PlaysAreRecordedInOrderWithTheirTimesAndNothingPlaysForAGoneSound)
{
    std::string beepPath = m_folder.write("beep.wav", avtest::toneWav(0.2));
    std::string clickPath = m_folder.write("click.wav", avtest::toneWav(0.1));
    SystemSoundID beep = make(beepPath);
    SystemSoundID click = make(clickPath);
    EXPECT_NE(beep, click);
    auto start = dsp::Clock::now();
    auto wallStart = dsp::Clock::wallNow();

    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
    dsp::advance(250ms);
    AudioServicesPlaySystemSound(beep);
    AudioServicesPlaySystemSound(click + 1000); // never made
    dsp::advance(1s);
    AudioServicesPlaySystemSound(click);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(beep), kAudioServicesNoError);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(beep), kAudioServicesSystemSoundUnspecifiedError);
    EXPECT_FALSE(av::systemSoundFile(beep));
    AudioServicesPlaySystemSound(beep); // disposed
    // The vibration is no made sound: it can be neither disposed nor lost.
    EXPECT_EQ(
        AudioServicesDisposeSystemSoundID(kSystemSoundID_Vibrate), kAudioServicesSystemSoundUnspecifiedError);
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);

    struct Heard {
        SystemSoundID id;
        std::string file;
        bool vibration;
        dsp::Clock::duration after;
    };
    const Heard wanted[] = {
        { kSystemSoundID_Vibrate, "", true, 0ms },
        { beep, beepPath, false, 250ms },
        { click, clickPath, false, 1250ms },
        { kSystemSoundID_Vibrate, "", true, 1250ms },
    };
    auto plays = av::systemSoundPlays();
    ASSERT_EQ(plays.size(), std::size(wanted));
    for (size_t i = 0; i < plays.size(); ++i) {
        EXPECT_EQ(plays[i].soundID, wanted[i].id) << i;
        EXPECT_EQ(plays[i].file, wanted[i].file) << i;
        EXPECT_EQ(plays[i].vibration, wanted[i].vibration) << i;
        EXPECT_EQ(plays[i].at - start, wanted[i].after) << i;
        EXPECT_EQ(plays[i].wallTime - wallStart, wanted[i].after) << i;
    }

    av::clearSystemSoundPlays();
    EXPECT_TRUE(av::systemSoundPlays().empty());
    // Clearing the record forgets plays, not sounds.
    AudioServicesPlaySystemSound(click);
    ASSERT_EQ(av::systemSoundPlays().size(), 1u);
    EXPECT_EQ(av::systemSoundPlays()[0].file, clickPath);
}
