#include "platform/avfoundation/AVAudioRecorder.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AudioDecode.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"

#include "platform/avfoundation/ToneWav_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

using avtest::toneWav;

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

rt::Ref<NSDictionary> settings(double rate, int channels, unsigned format = kAudioFormatLinearPCM)
{
    return NSDictionary::dictionary({ { nsstr(AVSampleRateKey), NSNumber::numberWithDouble(rate) },
        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithLongLong(channels) },
        { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedLongLong(format) } });
}

class AVAudioRecorderTest : public ::testing::Test {
protected:
    AVAudioRecorderTest()
    {
        AVAudioSession::sharedInstance()->reset();
        AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionGranted);
        m_folder.write("tone.wav", toneWav(1));
        EXPECT_TRUE(av::Microphone::shared().setSourceFile(m_folder / "tone.wav"));
    }
    ~AVAudioRecorderTest() override
    {
        (void)av::Microphone::shared().setSourceFile("");
        AVAudioSession::sharedInstance()->reset();
    }
    rt::Ref<AVAudioRecorder> make(const std::string& name, const rt::Ref<NSDictionary>& with)
    {
        return AVAudioRecorder::initWithURL(NSURL::fileURLWithPath(m_folder / name), with.get());
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
};

TEST_F(AVAudioRecorderTest, CafSamplesBeginAtByte4096AndItsSizeIsFixedAtStop)
{
    auto recorder = make("r.caf", settings(8000, 1));
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->record());
    dsp::advance(500ms);
    recorder->pause();
    dsp::advance(5s); // paused: nothing is taken
    recorder->record();
    dsp::advance(500ms);
    // While recording the data size is open (-1) and the samples so far are on disk.
    std::string growing = fileText(m_folder / "r.caf");
    EXPECT_EQ(growing.substr(0, 4), "caff");
    EXPECT_EQ(growing.substr(4080, 4), "data");
    EXPECT_EQ(growing.substr(4084, 8), std::string(8, '\xff'));
    recorder->stop();
    std::string done = fileText(m_folder / "r.caf");
    ASSERT_EQ(done.size(), 4096u + 8000 * 2);
    EXPECT_EQ(done.substr(4084, 8), std::string("\0\0\0\0\0\0\x3e\x84", 8)); // 16000 + 4
    // The samples are the microphone's, from its first frame.
    std::string wav = toneWav(1);
    EXPECT_EQ(done.substr(4096, 64), wav.substr(44, 64));
    auto decoded = avaudio::decodeAudio(m_folder / "r.caf", 8000, 1);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().frames(), 8000u);
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(AVAudioRecorderTest, WavSizesAreFixedAtStopAndAacIsAdts)
{
    auto wav = make("r.wav", settings(16000, 2));
    auto aac = make("r.aac", settings(16000, 1, kAudioFormatMPEG4AAC));
    ASSERT_TRUE(wav && aac);
    wav->record();
    aac->record();
    dsp::advance(1s);
    wav->stop();
    aac->stop();
    std::string bytes = fileText(m_folder / "r.wav");
    ASSERT_EQ(bytes.size(), 44u + 16000 * 2 * 2);
    uint32_t riffSize, dataSize;
    std::memcpy(&riffSize, bytes.data() + 4, 4);
    std::memcpy(&dataSize, bytes.data() + 40, 4);
    EXPECT_EQ(dataSize, 64000u);
    EXPECT_EQ(riffSize, 64036u);
    std::string adts = fileText(m_folder / "r.aac");
    ASSERT_GT(adts.size(), 2u);
    EXPECT_EQ(uint8_t(adts[0]), 0xFF); // ADTS sync word
    EXPECT_EQ(uint8_t(adts[1]) & 0xF0, 0xF0);
    auto decoded = avaudio::decodeAudio(m_folder / "r.aac", 16000, 1);
    ASSERT_TRUE(decoded.ok());
    EXPECT_NEAR(decoded.value().seconds(), 1.0, 0.15);
}

// A recording file is never opened through a link at its name, whatever its kind: the recorder
// refuses to start and the file the link leads to keeps what it held.
TEST_F(AVAudioRecorderTest, ALinkAtTheFileNameIsNeverRecordedThrough)
{
    m_folder.write("elsewhere/victim", "untouched");
    const std::pair<const char*, unsigned> kinds[] = { { "r.wav", kAudioFormatLinearPCM },
        { "r.caf", kAudioFormatLinearPCM }, { "r.aac", kAudioFormatMPEG4AAC } };
    for (auto [name, format] : kinds) {
        std::filesystem::create_symlink(m_folder / "elsewhere/victim", m_folder / name);
        auto recorder = make(name, settings(8000, 1, format));
        ASSERT_TRUE(recorder) << name;
        EXPECT_FALSE(recorder->record()) << name;
        recorder->stop();
        EXPECT_EQ(fileText(m_folder / "elsewhere/victim"), "untouched") << name;
    }
}

TEST_F(AVAudioRecorderTest, TheMicrophoneIsSilentUntilPermissionIsGranted)
{
    AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
    auto recorder = make("quiet.wav", settings(8000, 1));
    recorder->record();
    dsp::advance(100ms);
    recorder->pause(); // takes what the microphone gave so far
    AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionGranted);
    recorder->record();
    dsp::advance(100ms);
    recorder->stop();
    std::string bytes = fileText(m_folder / "quiet.wav");
    ASSERT_EQ(bytes.size(), 44u + 1600 * 2);
    EXPECT_EQ(bytes.substr(44, 1600), std::string(1600, '\0'));
    EXPECT_NE(bytes.substr(44 + 1600, 1600), std::string(1600, '\0'));
}

TEST_F(AVAudioRecorderTest, SettingsItCannotRecordAreRefused)
{
    rt::Ref<NSError> error;
    struct Case {
        const char* name;
        std::string file;
        rt::Ref<NSDictionary> with;
    };
    const Case cases[] = {
        { "AacIntoWav", "a.wav", settings(8000, 1, kAudioFormatMPEG4AAC) },
        { "PcmIntoAac", "a.aac", settings(8000, 1) },
        { "UnknownContainer", "a.ogg", settings(8000, 1) },
        { "RateTooLow", "a.wav", settings(100, 1) },
        { "ThreeChannels", "a.wav", settings(8000, 3) },
    };
    for (auto& c : cases) {
        error = nullptr;
        EXPECT_FALSE(
            AVAudioRecorder::initWithURL(NSURL::fileURLWithPath(m_folder / c.file), c.with.get(), &error))
            << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), 1718449215) << c.name;
    }
    // A folder that does not exist: made, but it cannot start.
    auto nowhere = make("none/x.wav", settings(8000, 1));
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(nowhere->record());
}

TEST(AVAudioSession, PermissionPromptAnswersLaterAndOnlyOnce)
{
    dsp::VirtualClockScope clock;
    auto session = AVAudioSession::sharedInstance();
    session->reset();
    session->setPermissionPromptAnswer(false);
    std::vector<bool> heard;
    session->requestRecordPermission(rt::Block::make([&](bool granted) { heard.push_back(granted); }));
    EXPECT_TRUE(heard.empty()); // the user answers later
    dsp::runUntilIdle();
    EXPECT_EQ(heard, std::vector<bool> { false });
    EXPECT_EQ(session->recordPermission(), AVAudioSessionRecordPermissionDenied);
    session->requestRecordPermission(rt::Block::make([&](bool granted) { heard.push_back(granted); }));
    dsp::runUntilIdle();
    EXPECT_EQ(session->permissionPromptCount(), 1u);
    EXPECT_FALSE(session->setCategory(nsstr("NoSuchCategory").get()));
    session->reset();
}

} // namespace
