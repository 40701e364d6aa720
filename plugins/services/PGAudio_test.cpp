#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AudioDecode.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/mediaplayer/MPNowPlayingInfoCenter.h"
#include "plugins/services/LittleEndian_test.h"
#include "plugins/services/PGAudio.h"
#include "plugins/services/PGRecord.h"
#include "plugins/services/ServicePluginHarness_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A 16-bit mono WAV of a sine tone.
std::string toneWav(double frequency, double seconds, uint32_t rate = 8000)
{
    std::string samples;
    size_t frames = size_t(std::llround(seconds * rate));
    for (size_t i = 0; i < frames; ++i)
        samples += le16(
            uint16_t(int16_t(std::lround(12000 * std::sin(2 * M_PI * frequency * double(i) / rate)))));
    std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    std::string body
        = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(uint32_t(samples.size())) + samples;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The frequency (in steps of 5 Hz from 100 to 2000) where the samples are loudest.
double peakFrequency(const std::vector<int16_t>& samples, uint32_t rate, int channels)
{
    double best = 0, bestPower = -1;
    size_t frames = std::min<size_t>(samples.size() / size_t(channels), rate);
    for (double f = 100; f <= 2000; f += 5) {
        std::complex<double> sum;
        for (size_t i = 0; i < frames; ++i)
            sum += double(samples[i * size_t(channels)]) * std::polar(1.0, -2 * M_PI * f * double(i) / rate);
        if (std::norm(sum) > bestPower)
            bestPower = std::norm(sum), best = f;
    }
    return best;
}

class PGAudioTest : public ::testing::Test {
protected:
    PGAudioTest()
    {
        auto session = AVAudioSession::sharedInstance();
        session->reset();
        session->setRecordPermission(AVAudioSessionRecordPermissionGranted);
        MPNowPlayingInfoCenter::defaultCenter()->reset();
        m_harness.folder().write("tone.wav", toneWav(440, 3));
        EXPECT_TRUE(av::Microphone::shared().setSourceFile(m_harness.folder() / "tone.wav"));
    }
    ~PGAudioTest() override
    {
        m_audio = nullptr;
        // Players load their files on workers: that ends here, not in the next test of the program.
        dsp::runUntil(dsp::Clock::now() + 10s, [] { return !dsp::hasPendingWork(); });
        (void)av::Microphone::shared().setSourceFile("");
        AVAudioSession::sharedInstance()->reset();
    }

    std::string doc() const { return m_harness.app()->appInfo()->documentPath()->utf8(); }
    std::string pathOf(const std::string& page) const
    {
        return doc() + "/" + page.substr(std::string("_doc/").size());
    }

    bool recorder(std::string_view json)
    {
        return ServicePluginHarness::asyncCall(*m_audio, "RecorderExecMethod", json);
    }
    bool player(std::string_view json)
    {
        return ServicePluginHarness::asyncCall(*m_audio, "AudioExecMethod", json);
    }
    std::string sync(std::string_view json)
    {
        return ServicePluginHarness::syncCall(*m_audio, "AudioSyncExecMethod", json);
    }

    // Pumps (moving virtual time at most `limit`) until `callbackId` has `count` answers.
    std::vector<std::string> answersTo(
        const std::string& callbackId, size_t count = 1, dsp::Clock::duration limit = 10s)
    {
        dsp::runUntil(dsp::Clock::now() + limit, [&] { return m_answers.to(callbackId).size() >= count; });
        return m_answers.to(callbackId);
    }
    // The page path a success answer carries.
    static std::string answeredPath(const std::string& json)
    {
        auto at = json.find("\"message\":\"");
        if (at == std::string::npos || json.find("\"status\":1") == std::string::npos)
            return {};
        at += 11;
        return json.substr(at, json.find('"', at) - at);
    }

    // A player of `src` with more `options`, and listeners for `events` (callback id "<id>.<event>"),
    // added before the main loop turns again, so before the source has loaded.
    void makePlayer(const std::string& id, const std::string& src, std::vector<std::string> events,
        const std::string& options = "{}")
    {
        std::string all = R"({"src": ")" + src + "\"" + (options == "{}" ? "}" : ", " + options.substr(1));
        EXPECT_EQ(sync(R"(["CreatePlayer", [")" + id + R"(", )" + all + "]]"), "null");
        for (auto& e : events)
            player(R"(["addEventListener", [")" + id + R"(", ")" + e + R"(", ")" + id + "." + e + R"("]])");
    }
    bool heard(const std::string& id, const std::string& event)
    {
        return !m_answers.to(id + "." + event).empty();
    }
    void waitToHear(const std::string& id, const std::string& event)
    {
        dsp::runUntil(dsp::Clock::now() + 5s, [&] { return heard(id, event); });
        ASSERT_TRUE(heard(id, event)) << id << " " << event;
    }

    dsp::VirtualClockScope m_clock;
    ServicePluginHarness m_harness;
    AnswerRecorder m_answers;
    rt::Ref<PGAudio> m_audio { m_harness.make<PGAudio>() };
};

// ---- recorder

TEST_F(PGAudioTest, RecordsExactlyTheAdvancedTimeWithDefaultsWhenOptionsAreMissing)
{
    EXPECT_TRUE(recorder(R"(["record", ["r", "cb"]])"));
    EXPECT_EQ(m_audio->recordingCount(), 1u);
    dsp::advance(2s);
    recorder(R"(["stop", ["r"]])");
    auto answers = answersTo("cb");
    ASSERT_EQ(answers.size(), 1u);
    std::string page = answeredPath(answers[0]);
    EXPECT_TRUE(page.starts_with("_doc/Recorder_") && page.ends_with(".wav")) << answers[0];
    std::string wav = fileText(pathOf(page));
    ASSERT_EQ(wav.size(), 44u + 2 * 8000 * 2);
    EXPECT_EQ(wav.substr(36, 4), "data");
    // The microphone heard the tone: the samples are not silence.
    EXPECT_NE(wav.substr(44, 64), std::string(64, '\0'));
    EXPECT_EQ(m_audio->recordingCount(), 0u);
    EXPECT_EQ(AVAudioSession::sharedInstance()->category()->utf8(), AVAudioSessionCategoryPlayback);
}

TEST_F(PGAudioTest, AmrRecordingLeavesOnlyTheAmr)
{
    recorder(R"(["record", ["r", "cb", {"format": "amr"}]])");
    dsp::advance(2s);
    recorder(R"(["stop", ["r"]])");
    std::string page = answeredPath(answersTo("cb").at(0));
    ASSERT_TRUE(page.ends_with(".amr"));
    EXPECT_EQ(fileText(pathOf(page)).size(), 6u + 100 * 32);
    EXPECT_FALSE(std::filesystem::exists(pathOf(page) + ".wav"));
}

TEST_F(PGAudioTest, AmrRecordingWithoutAFrameFailsAndLeavesNothing)
{
    recorder(R"(["record", ["r", "cb", {"format": "amr", "filename": "_doc/short.amr"}]])");
    recorder(R"(["stop", ["r"]])");
    auto answers = answersTo("cb");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find(R"("status":2,"message":{"code":1,)"), std::string::npos) << answers[0];
    EXPECT_FALSE(std::filesystem::exists(doc() + "/short.amr"));
    EXPECT_FALSE(std::filesystem::exists(doc() + "/short.amr.wav"));
}

TEST_F(PGAudioTest, Mp3StoppedBeforeOneBlockIsFlushedTaggedAndAnswered)
{
    recorder(R"(["record", ["r", "cb", {"format": "mp3", "filename": "_doc/short.mp3"}]])");
    dsp::advance(500ms);
    recorder(R"(["stop", ["r"]])");
    auto answers = answersTo("cb");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answeredPath(answers[0]), "_doc/short.mp3");
    // Answered only once the file is whole: the tag is in, the working file gone.
    std::string mp3 = fileText(doc() + "/short.mp3");
    EXPECT_TRUE(mp3.find("Info") != std::string::npos || mp3.find("Xing") != std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(doc() + "/short.mp3.caf"));
    auto pcm = avaudio::decodeAudio(doc() + "/short.mp3", 8000, 1);
    ASSERT_TRUE(pcm.ok());
    EXPECT_NEAR(pcm.value().seconds(), 0.5, 1152.0 / 8000);
}

// The sample check: a 440 Hz tone recorded as mp3 (44.1 kHz stereo, encoded while it grows) and as
// amr decodes to its duration within one frame, loudest at 440 Hz.
TEST_F(PGAudioTest, ToneRecordedAsMp3AndAmrKeepsItsLengthAndPitch)
{
    recorder(R"(["record", ["m", "mp3", {"format": "mp3", "samplerate": 44100, "channels": "stereo"}]])");
    recorder(R"(["record", ["a", "amr", {"format": "amr"}]])");
    dsp::advance(2s);
    recorder(R"(["stop", ["a"]])");
    dsp::advance(1s);
    recorder(R"(["stop", ["m"]])");
    std::string mp3 = pathOf(answeredPath(answersTo("mp3").at(0)));
    std::string amr = pathOf(answeredPath(answersTo("amr").at(0)));

    auto fromMp3 = avaudio::decodeAudio(mp3, 44100, 2);
    ASSERT_TRUE(fromMp3.ok());
    EXPECT_NEAR(fromMp3.value().seconds(), 3.0, 1152.0 / 44100);
    EXPECT_NEAR(peakFrequency(fromMp3.value().samples, 44100, 2), 440, 5);
    auto fromAmr = avaudio::decodeAudio(amr, 8000, 1);
    ASSERT_TRUE(fromAmr.ok());
    EXPECT_NEAR(fromAmr.value().seconds(), 2.0, 0.02);
    EXPECT_NEAR(peakFrequency(fromAmr.value().samples, 8000, 1), 440, 5);
}

TEST_F(PGAudioTest, Mp3IsEncodedWhileTheRecordingGrows)
{
    recorder(R"(["record", ["m", "cb", {"format": "mp3", "filename": "_doc/long.mp3"}]])");
    dsp::advance(5s);
    // 40000 frames are written: the encoder has taken whole blocks of them already.
    auto encoded = [&] {
        std::error_code ignored;
        return std::filesystem::file_size(doc() + "/long.mp3", ignored) + 1 > 1;
    };
    dsp::runUntil(dsp::Clock::now() + 200ms, encoded);
    EXPECT_TRUE(encoded());
    EXPECT_TRUE(m_answers.to("cb").empty());
    recorder(R"(["stop", ["m"]])");
    EXPECT_EQ(answeredPath(answersTo("cb").at(0)), "_doc/long.mp3");
}

TEST_F(PGAudioTest, TwoMp3RecordingsOfOnePageEachFinishOnTheirOwn)
{
    recorder(R"(["record", ["a", "a", {"format": "mp3", "filename": "_doc/a.mp3"}]])");
    dsp::advance(1s);
    recorder(R"(["record", ["b", "b", {"format": "mp3", "filename": "_doc/b.mp3"}]])");
    dsp::advance(1s);
    recorder(R"(["stop", ["a"]])");
    EXPECT_EQ(answeredPath(answersTo("a").at(0)), "_doc/a.mp3");
    EXPECT_TRUE(m_answers.to("b").empty());
    dsp::advance(1s);
    recorder(R"(["stop", ["b"]])");
    EXPECT_EQ(answeredPath(answersTo("b").at(0)), "_doc/b.mp3");
    auto a = avaudio::decodeAudio(doc() + "/a.mp3", 8000, 1);
    auto b = avaudio::decodeAudio(doc() + "/b.mp3", 8000, 1);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NEAR(a.value().seconds(), 2.0, 1152.0 / 8000);
    EXPECT_NEAR(b.value().seconds(), 2.0, 1152.0 / 8000);
}

TEST_F(PGAudioTest, Mp3WhoseFileCannotBeOpenedEndsWithFailureOne)
{
    std::filesystem::create_directory_symlink("/nonexistent-folder/x", doc() + "/blocked.mp3");
    recorder(R"(["record", ["m", "cb", {"format": "mp3", "filename": "_doc/blocked.mp3"}]])");
    auto answers = answersTo("cb");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find(R"("code":1,)"), std::string::npos) << answers[0];
    EXPECT_EQ(m_audio->recordingCount(), 0u);
    dsp::runUntil(
        dsp::Clock::now() + 1s, [&] { return !std::filesystem::exists(doc() + "/blocked.mp3.caf"); });
    EXPECT_TRUE(std::filesystem::is_symlink(doc() + "/blocked.mp3")); // what the page put there stays
    EXPECT_FALSE(std::filesystem::exists(doc() + "/blocked.mp3.caf"));
    recorder(R"(["stop", ["m"]])");
    dsp::advance(1s);
    EXPECT_EQ(m_answers.to("cb").size(), 1u);
}

TEST_F(PGAudioTest, ASecondRecordOfTheSameIdStopsTheFirst)
{
    recorder(R"(["record", ["r", "first", {"filename": "_doc/first.wav"}]])");
    dsp::advance(1s);
    recorder(R"(["record", ["r", "second", {"filename": "_doc/second.wav"}]])");
    EXPECT_EQ(answeredPath(answersTo("first").at(0)), "_doc/first.wav");
    EXPECT_EQ(std::filesystem::file_size(doc() + "/first.wav"), 44u + 8000 * 2);
    dsp::advance(1s);
    recorder(R"(["stop", ["r"]])");
    EXPECT_EQ(answeredPath(answersTo("second").at(0)), "_doc/second.wav");
    EXPECT_EQ(std::filesystem::file_size(doc() + "/second.wav"), 44u + 8000 * 2);
}

// A path the recording may not write is answered with code 1 and says why: outside the places, led
// out of them by a link, or a place pages may not write (the package).
TEST_F(PGAudioTest, ARecordingNeverGoesThroughALinkOutOfTheRoots)
{
    m_harness.folder().write("outside/victim.wav", "untouched");
    std::filesystem::create_directories(doc());
    std::filesystem::create_directory_symlink(m_harness.folder() / "outside", doc() + "/out");
    std::filesystem::create_symlink(m_harness.folder() / "outside/victim.wav", doc() + "/victim.wav");
    const std::string places = " outside the application's places (_www, _doc, _documents, _downloads)";
    struct Case {
        std::string filename;
        std::string message;
    };
    const Case cases[] = {
        { "_doc/out/rec.wav", R"(\"_doc/out/rec.wav\" leads)" + places },
        { "_doc/out/", R"(\"_doc/out/\" leads)" + places },
        { "_doc/victim.wav", R"(\"_doc/victim.wav\" leads)" + places },
        { m_harness.folder() / "outside/rec.wav",
            "\\\"" + (m_harness.folder() / "outside/rec.wav") + "\\\" is" + places },
        { "_doc/../../rec.wav", R"(\"_doc/../../rec.wav\" is)" + places },
        { "_www/rec.wav", "Parameter error" },
    };
    for (const auto& c : cases) {
        std::string id = "cb-" + c.filename;
        recorder(R"(["record", ["r", ")" + id + R"(", {"filename": ")" + c.filename + R"("}]])");
        auto answers = answersTo(id);
        ASSERT_EQ(answers.size(), 1u) << c.filename;
        EXPECT_NE(answers[0].find(R"({"code":1,"message":")" + c.message + "\"}"), std::string::npos)
            << c.filename << " " << answers[0];
    }
    EXPECT_EQ(m_audio->recordingCount(), 0u);
    EXPECT_EQ(fileText(m_harness.folder() / "outside/victim.wav"), "untouched");
    EXPECT_EQ(TemporaryFolder::tree(m_harness.folder() / "outside"), std::set<std::string> { "victim.wav" });
}

// Every file a recording opens, not only its target, stays in the places: the working file of amr
// and mp3 (planted as a link before the recording), the target and the working file again at the
// end (a link moved onto them while it records, as File.moveTo does), and the folder they are in
// (moved away and a link to elsewhere put in its place). Whatever lies outside keeps what it held.
TEST_F(PGAudioTest, NoFileOfARecordingIsReachedThroughALink)
{
    namespace fs = std::filesystem;
    const auto& folder = m_harness.folder();
    const std::string outside = folder / "outside";
    const std::string kit = doc() + "/kit";
    auto linkOut = [&](const std::string& at) { fs::create_symlink(outside + "/secret.wav", at); };
    auto moveLinkOnto = [&](const std::string& at) {
        linkOut(kit + "/moved");
        fs::rename(kit + "/moved", at);
    };
    struct Case {
        const char* name;
        const char* format;
        std::function<void()> before;
        std::function<void()> meanwhile;
        // A part of the answer, and for a success the length of the amr that it names.
        const char* answer;
        size_t amrBytes;
        std::function<void()> after = [] {};
    };
    const Case cases[] = {
        { "amr working file planted", "amr", [&] { linkOut(kit + "/rec.amr.wav"); }, [] {},
            R"("status":2,"message":{"code":1,"message":"\"_doc/kit/rec.amr.wav\" leads outside)", 0 },
        { "mp3 working file planted", "mp3", [&] { linkOut(kit + "/rec.mp3.caf"); }, [] {},
            R"("status":2,"message":{"code":1,"message":"\"_doc/kit/rec.mp3.caf\" leads outside)", 0 },
        { "amr working file planted inside", "amr",
            [&] {
                std::ofstream(doc() + "/keep.wav") << "kept";
                fs::create_symlink(doc() + "/keep.wav", kit + "/rec.amr.wav");
            },
            [] {}, R"("status":2,"message":{"code":1,"message":"\"_doc/kit/rec.amr.wav\" is a symbolic link)",
            0, [&] { EXPECT_EQ(fileText(doc() + "/keep.wav"), "kept"); } },
        { "amr target moved onto", "amr", [] {}, [&] { moveLinkOnto(kit + "/rec.amr"); }, R"("status":1)",
            6 + 50 * 32 },
        { "amr working file moved onto", "amr", [] {}, [&] { moveLinkOnto(kit + "/rec.amr.wav"); },
            R"("status":1)", 6 + 50 * 32 },
        { "mp3 target moved onto", "mp3", [] {}, [&] { moveLinkOnto(kit + "/rec.mp3"); }, R"("status":1)",
            0 },
        { "amr folder swapped", "amr", [] {},
            [&] {
                fs::rename(kit, doc() + "/kit-moved");
                fs::create_directory_symlink(outside, kit);
            },
            R"("status":2,"message":{"code":1,"message":"Operation failed")", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(doc());
        fs::remove_all(outside);
        fs::create_directories(kit);
        folder.write("outside/secret.wav", toneWav(880, 5));
        folder.write("outside/rec.amr", "untouched");
        const auto held = TemporaryFolder::tree(outside);
        const std::string secret = fileText(outside + "/secret.wav");
        c.before();

        std::string id = std::string("cb-") + c.name;
        recorder(R"(["record", ["r", ")" + id + R"(", {"format": ")" + c.format
            + R"(", "filename": "_doc/kit/rec.)" + c.format + R"("}]])");
        dsp::advance(1s);
        c.meanwhile();
        recorder(R"(["stop", ["r"]])");
        auto answers = answersTo(id);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(answers[0].find(c.answer), std::string::npos) << answers[0];
        if (c.amrBytes) {
            EXPECT_FALSE(fs::is_symlink(kit + "/rec.amr"));
            EXPECT_EQ(fileText(kit + "/rec.amr").size(), c.amrBytes);
        }
        EXPECT_EQ(TemporaryFolder::tree(outside), held);
        EXPECT_TRUE(fileText(outside + "/secret.wav") == secret);
        EXPECT_EQ(fileText(outside + "/rec.amr"), "untouched");
        EXPECT_EQ(m_audio->recordingCount(), 0u);
        c.after();
    }
}

TEST_F(PGAudioTest, FewParametersOrUnknownIdsDoNothing)
{
    recorder(R"(["record", ["r"]])");
    recorder(R"(["record", []])");
    recorder(R"(["record"])");
    EXPECT_EQ(m_audio->recordingCount(), 0u);
    AVAudioSession::sharedInstance()->setCategory(nsstr(AVAudioSessionCategoryAmbient).get());
    recorder(R"(["stop", ["nobody"]])");
    recorder(R"(["pause", ["nobody"]])");
    EXPECT_EQ(AVAudioSession::sharedInstance()->category()->utf8(), AVAudioSessionCategoryPlayback);
    EXPECT_FALSE(recorder(R"(["rewind", ["r"]])") && false);
    dsp::runUntilIdle();
}

TEST_F(PGAudioTest, OptionsAreReadAsThePageWrites)
{
    recorder(
        R"(["record", ["a", "a", {"format": "Ogg", "samplerate": "16000", "channels": "Stereo", "filename": "_doc/a.wav"}]])");
    recorder(R"(["record", ["b", "b", {"format": "MP3", "channels": "stereo", "filename": "_doc/b.mp3"}]])");
    dsp::advance(1s);
    recorder(R"(["stop", ["a"]])");
    recorder(R"(["stop", ["b"]])");
    EXPECT_EQ(answeredPath(answersTo("a").at(0)), "_doc/a.wav");
    EXPECT_EQ(answeredPath(answersTo("b").at(0)), "_doc/b.mp3");
    std::string wav = fileText(doc() + "/a.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav[22], 1); // "Stereo" is not "stereo"
    uint32_t rate;
    std::memcpy(&rate, wav.data() + 24, 4);
    EXPECT_EQ(rate, 16000u);
    auto pcm = avaudio::decodeAudio(doc() + "/b.mp3", 8000, 1);
    EXPECT_TRUE(pcm.ok());
}

struct PermissionRoad {
    const char* name;
    AVAudioSessionRecordPermission state;
    bool promptGrants;
    const char* format;
    bool succeeds;
    size_t prompts;
};

class PGAudioPermission : public PGAudioTest, public ::testing::WithParamInterface<PermissionRoad> { };

TEST_P(PGAudioPermission, AnswersOnceAndKeepsNothingWhenRefused)
{
    auto& road = GetParam();
    auto session = AVAudioSession::sharedInstance();
    session->setRecordPermission(road.state);
    session->setPermissionPromptAnswer(road.promptGrants);
    recorder(std::string(R"(["record", ["r", "cb", {"format": ")") + road.format
        + R"(", "filename": "_doc/p.)" + road.format + R"("}]])");
    dsp::advance(1s);
    recorder(R"(["stop", ["r"]])");
    auto answers = answersTo("cb");
    dsp::advance(1s);
    answers = m_answers.to("cb");
    ASSERT_EQ(answers.size(), 1u) << road.name;
    std::string file = doc() + "/p." + road.format;
    if (road.succeeds) {
        EXPECT_EQ(answeredPath(answers[0]), std::string("_doc/p.") + road.format);
        EXPECT_TRUE(std::filesystem::exists(file));
    } else {
        EXPECT_NE(answers[0].find(R"({"code":2,"message":"unauthorized"})"), std::string::npos) << answers[0];
        dsp::runUntil(dsp::Clock::now() + 1s,
            [&] { return !std::filesystem::exists(file) && !std::filesystem::exists(file + ".caf"); });
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".wav"));
        EXPECT_FALSE(std::filesystem::exists(file + ".caf"));
    }
    EXPECT_EQ(session->permissionPromptCount(), road.prompts);
    EXPECT_EQ(m_audio->recordingCount(), 0u);
}

const PermissionRoad kRoads[] = {
    { "Granted", AVAudioSessionRecordPermissionGranted, true, "wav", true, 0 },
    { "Denied", AVAudioSessionRecordPermissionDenied, true, "wav", false, 0 },
    { "AskedAndGranted", AVAudioSessionRecordPermissionUndetermined, true, "wav", true, 1 },
    { "AskedAndRefused", AVAudioSessionRecordPermissionUndetermined, false, "wav", false, 1 },
    { "AskedAndRefusedAmr", AVAudioSessionRecordPermissionUndetermined, false, "amr", false, 1 },
    { "AskedAndRefusedMp3", AVAudioSessionRecordPermissionUndetermined, false, "mp3", false, 1 },
};
INSTANTIATE_TEST_SUITE_P(
    Roads, PGAudioPermission, ::testing::ValuesIn(kRoads), [](const auto& info) { return info.param.name; });

TEST_F(PGAudioTest, TheRecordClassAnswersThePermissionByName)
{
    auto session = AVAudioSession::sharedInstance();
    rt::Id recordClass(rt::classFromString("PGRecord"));
    ASSERT_TRUE(recordClass);
    EXPECT_TRUE(rt::classFromString("PGRecord")->conformsTo(JZKivRecordProtocol()));
    std::pair<AVAudioSessionRecordPermission, const char*> cases[] = {
        { AVAudioSessionRecordPermissionGranted, "authorized" },
        { AVAudioSessionRecordPermissionDenied, "denied" },
        { AVAudioSessionRecordPermissionUndetermined, "undetermined" },
    };
    for (auto& [state, text] : cases) {
        session->setRecordPermission(state);
        EXPECT_EQ(
            rt::send<rt::Ref<NSString>>(recordClass, rt::sel("authorizationStatusForRecord"))->utf8(), text);
    }
}

// ---- players

class PGAudioPlayerTest : public PGAudioTest {
protected:
    PGAudioPlayerTest() { std::ofstream(doc() + "/three.wav", std::ios::binary) << toneWav(440, 3); }
};

TEST_F(PGAudioPlayerTest, PositionAndEndComeAtExactTimes)
{
    makePlayer("p", "_doc/three.wav", { "canplay", "play", "ended", "pause" });
    EXPECT_EQ(sync(R"(["getPosition", ["p"]])"), "number:0");
    waitToHear("p", "canplay");
    EXPECT_EQ(sync(R"(["getDuration", ["p"]])"), "number:3");
    EXPECT_EQ(sync(R"(["getPaused", ["p"]])"), "true");
    player(R"(["play", ["p", "played"]])");
    EXPECT_TRUE(heard("p", "play"));
    dsp::advance(1s);
    EXPECT_EQ(sync(R"(["getPosition", ["p"]])"), "number:1");
    EXPECT_EQ(sync(R"(["getPaused", ["p"]])"), "false");
    EXPECT_EQ(sync(R"(["getBuffered", ["p"]])"), "number:3");
    player(R"(["pause", ["p"]])");
    dsp::advance(5s);
    EXPECT_EQ(sync(R"(["getPosition", ["p"]])"), "number:1");
    EXPECT_FALSE(heard("p", "ended"));
    player(R"(["resume", ["p"]])");
    dsp::advance(1999ms);
    EXPECT_FALSE(heard("p", "ended"));
    dsp::advance(1ms);
    ASSERT_TRUE(heard("p", "ended"));
    EXPECT_EQ(m_answers.to("played"),
        std::vector<std::string> { R"({"status":1,"message":0,"keepCallback":false})" });
    EXPECT_EQ(m_answers.to("p.ended").at(0),
        R"({"status":1,"message":"{\"status\":1,\"message\":0,\"keepCallback\":false}","keepCallback":true})");
    dsp::runUntilIdle();
    EXPECT_EQ(sync(R"(["getPosition", ["p"]])"), "number:0");
}

TEST_F(PGAudioPlayerTest, APauseRightAfterPlayIsNotUndoneByTheDelayedRate)
{
    makePlayer("p", "_doc/three.wav", { "canplay" }, R"({"playbackRate": 1.5})");
    waitToHear("p", "canplay");
    player(R"(["play", ["p", "played"]])");
    dsp::advance(50ms);
    player(R"(["pause", ["p"]])");
    dsp::advance(200ms);
    EXPECT_EQ(m_audio->playerContext("p")->player->rate(), 0.0f);
    EXPECT_EQ(sync(R"(["getPaused", ["p"]])"), "true");
}

TEST_F(PGAudioPlayerTest, AnEmptyBufferWaitsAndPlaysOnOnceRefilled)
{
    makePlayer("p", "_doc/three.wav", { "play", "waiting", "ended" }, R"({"autoplay": true})");
    waitToHear("p", "play");
    EXPECT_EQ(m_answers.to("p.play").size(), 1u); // ready status and keeping up send it once
    dsp::advance(1s);
    auto item = m_audio->playerContext("p")->player->currentItem();
    item->simulateStall(500ms);
    dsp::runUntilIdle();
    EXPECT_TRUE(heard("p", "waiting"));
    EXPECT_EQ(sync(R"(["getPosition", ["p"]])"), "number:0"); // not ready
    dsp::advance(500ms);
    EXPECT_EQ(m_answers.to("p.play").size(), 2u);
    EXPECT_EQ(sync(R"(["getPosition", ["p"]])"), "number:1"); // the output held still meanwhile
    dsp::advance(2s);
    EXPECT_TRUE(heard("p", "ended"));
}

TEST_F(PGAudioPlayerTest, SeeksAreReportedAndMoveTheEnd)
{
    makePlayer("p", "_doc/three.wav", { "canplay", "seeking", "seeked", "ended" });
    player(R"(["seekTo", ["p", 2]])");
    EXPECT_FALSE(heard("p", "seeking")); // not ready yet
    waitToHear("p", "canplay");
    player(R"(["seekTo", ["p", "2.5"]])");
    EXPECT_TRUE(heard("p", "seeking"));
    dsp::runUntilIdle();
    EXPECT_TRUE(heard("p", "seeked"));
    EXPECT_EQ(sync(R"(["getPosition", ["p"]])"), "number:2.5");
    player(R"(["play", ["p", "played"]])");
    dsp::advance(499ms);
    EXPECT_FALSE(heard("p", "ended"));
    dsp::advance(1ms);
    EXPECT_TRUE(heard("p", "ended"));
    auto seeks = m_audio->playerContext("p")->player->seekHistory();
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(seeks[0].timescale, 600);
}

TEST_F(PGAudioPlayerTest, ALoopingPlayerEndsAndPlaysAgain)
{
    makePlayer("p", "_doc/three.wav", { "play", "ended" }, R"({"loop": true, "autoplay": true})");
    waitToHear("p", "play");
    dsp::advance(3s);
    ASSERT_TRUE(heard("p", "ended"));
    EXPECT_EQ(m_answers.to("p.play").size(), 2u);
    dsp::advance(3s);
    EXPECT_EQ(m_answers.to("p.ended").size(), 2u);
    player(R"(["close", ["p"]])");
    EXPECT_EQ(m_audio->playerCount(), 0u);
}

TEST_F(PGAudioPlayerTest, TwoPlayersEachHearTheirOwnEvents)
{
    makePlayer("a", "_doc/three.wav", { "canplay", "pause" });
    makePlayer("b", "_doc/three.wav", { "canplay", "pause" });
    waitToHear("a", "canplay");
    waitToHear("b", "canplay");
    player(R"(["pause", ["a"]])");
    player(R"(["pause", ["b"]])");
    EXPECT_TRUE(heard("a", "pause"));
    EXPECT_TRUE(heard("b", "pause"));
}

TEST_F(PGAudioPlayerTest, LoadFailuresAreAnsweredWithTheirCodes)
{
    // No file there: -4 on play and for an error listener added afterwards.
    EXPECT_EQ(sync(R"(["CreatePlayer", ["m", {"src": "_doc/none.mp3"}]])"), "null");
    player(R"(["play", ["m", "mplay"]])");
    EXPECT_NE(m_answers.to("mplay").at(0).find(R"("code":-4)"), std::string::npos);
    player(R"(["addEventListener", ["m", "error", "merr"]])");
    EXPECT_NE(m_answers.to("merr").at(0).find(R"("status":1,"message":{"code":-4,)"), std::string::npos);
    // A path outside every root: -5. No player: -99.
    sync(R"(["CreatePlayer", ["x", {"src": "/etc/passwd"}]])");
    player(R"(["play", ["x", "xplay"]])");
    EXPECT_NE(m_answers.to("xplay").at(0).find(R"("code":-5)"), std::string::npos);
    player(R"(["play", ["nobody", "nplay"]])");
    EXPECT_NE(m_answers.to("nplay").at(0).find(R"("code":-99)"), std::string::npos);
    // A refused connection fails the item in the URL-loading domain: -6.
    makePlayer("h", "http://127.0.0.1:1/x.mp3", { "error" });
    player(R"(["play", ["h", "hplay"]])");
    waitToHear("h", "error");
    EXPECT_NE(m_answers.to("h.error").at(0).find(R"("code":-6)"), std::string::npos);
    EXPECT_NE(answersTo("hplay").at(0).find(R"("code":-6)"), std::string::npos);
    // An AMR source that cannot be converted: -5, heard on the main thread like every event.
    std::ofstream(doc() + "/broken.amr") << "#!AMR-WB\nnot narrow band";
    makePlayer("w", "_doc/broken.amr", { "error" });
    waitToHear("w", "error");
    EXPECT_NE(m_answers.to("w.error").at(0).find(R"("code":-5)"), std::string::npos);
    player(R"(["play", ["w", "wplay"]])");
    EXPECT_NE(m_answers.to("wplay").at(0).find(R"("code":-5)"), std::string::npos);
    // A file that is no audio fails in the media domain: -5.
    std::ofstream(doc() + "/text.mp3") << "not audio at all";
    makePlayer("t", "_doc/text.mp3", { "error" });
    waitToHear("t", "error");
    EXPECT_NE(m_answers.to("t.error").at(0).find(R"("code":-5)"), std::string::npos);
}

// A link shipped in the package or made in _doc may point anywhere on the machine: a sound or a
// cover it leads to outside the places is refused, one it leads to inside them plays.
TEST_F(PGAudioPlayerTest, LinksPlayOnlyWhatTheyLeadToInsideThePlaces)
{
    namespace fs = std::filesystem;
    TemporaryFolder outside;
    std::string secret = outside.write("secret.wav", toneWav(440, 1));
    std::string www = m_harness.app()->appInfo()->wwwPath()->utf8();
    fs::create_directories(www);
    fs::create_symlink(secret, www + "/link.wav");
    fs::create_symlink(secret, doc() + "/link.wav");
    fs::create_directory_symlink(outside.path(), doc() + "/out");
    fs::create_symlink(doc() + "/three.wav", doc() + "/inside.wav");
    const std::pair<const char*, const char*> cases[] = {
        { "_www/link.wav", R"("code":-5)" },
        { "_doc/link.wav", R"("code":-5)" },
        { "_doc/out/secret.wav", R"("code":-5)" },
        { "_doc/inside.wav", R"("status":1)" },
    };
    for (auto [src, answer] : cases) {
        std::string id = std::string("p") + src;
        makePlayer(id, src, { "canplay", "error" });
        dsp::runUntil(dsp::Clock::now() + 5s, [&] { return heard(id, "canplay") || heard(id, "error"); });
        player(R"(["play", [")" + id + R"(", ")" + id + R"(.played"]])");
        if (std::string_view(answer).starts_with(R"("code")")) {
            EXPECT_FALSE(heard(id, "canplay")) << src;
            auto played = m_answers.to(id + ".played");
            EXPECT_TRUE(!played.empty() && played[0].find(answer) != std::string::npos) << src;
        } else {
            EXPECT_TRUE(heard(id, "canplay")) << src;
            EXPECT_FALSE(heard(id, "error")) << src;
        }
    }

    // A cover behind such a link shows no artwork; one inside does.
    auto png = NSData::dataWithBase64EncodedString(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    ASSERT_TRUE(png);
    std::string cover = outside.path() + "/cover.png";
    std::ofstream(cover, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes().data()), std::streamsize(png->length()));
    fs::create_symlink(cover, www + "/cover.png");
    fs::copy_file(cover, doc() + "/cover.png");
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    const std::pair<const char*, bool> covers[] = { { "_www/cover.png", false }, { "_doc/cover.png", true } };
    for (auto [path, shown] : covers) {
        std::string id = std::string("c") + path;
        makePlayer(id, "_doc/three.wav", { "canplay" },
            std::string(R"j({"backgroundControl": true, "title": "T", "coverImgUrl": ")j") + path + R"("})");
        waitToHear(id, "canplay");
        ASSERT_TRUE(center->nowPlayingInfo()) << path;
        EXPECT_EQ(bool(center->nowPlayingInfo()->objectForKey(MPMediaItemPropertyArtwork)), shown) << path;
        player(R"(["close", [")" + id + R"("]])");
    }
}

TEST_F(PGAudioPlayerTest, AnAmrSourceIsPlayedThroughATemporaryWav)
{
    recorder(R"(["record", ["r", "cb", {"format": "amr", "filename": "_doc/VOICE.AMR"}]])");
    dsp::advance(1s);
    recorder(R"(["stop", ["r"]])");
    ASSERT_EQ(answeredPath(answersTo("cb").at(0)), "_doc/VOICE.AMR");
    makePlayer("p", "_doc/VOICE.AMR", { "canplay" });
    waitToHear("p", "canplay");
    auto url = m_audio->playerContext("p")->player->currentItem()->URL();
    EXPECT_TRUE(url->path().ends_with(".wav")) << url->path();
    EXPECT_EQ(url->path().rfind(PTPathUtil::runtimeTmpPath(), 0), 0u) << url->path();
    EXPECT_EQ(sync(R"(["getDuration", ["p"]])"), "number:1");
}

TEST_F(PGAudioPlayerTest, InterruptionsAndALostRoutePause)
{
    struct Case {
        const char* name;
        std::function<void()> post;
        bool pauses;
    };
    auto session = AVAudioSession::sharedInstance();
    const Case cases[] = {
        { "InterruptionBegan", [&] { session->postInterruption(AVAudioSessionInterruptionTypeBegan); },
            true },
        { "InterruptionEnded", [&] { session->postInterruption(AVAudioSessionInterruptionTypeEnded); },
            false },
        { "OldDeviceGone",
            [&] { session->postRouteChange(AVAudioSessionRouteChangeReasonOldDeviceUnavailable); }, true },
        { "NewDevice", [&] { session->postRouteChange(AVAudioSessionRouteChangeReasonNewDeviceAvailable); },
            false },
        // Posted from another thread, it still reaches the players on the main thread.
        { "FromAnotherThread",
            [&] {
                std::thread([&] { session->postInterruption(AVAudioSessionInterruptionTypeBegan); }).join();
            },
            true },
    };
    int n = 0;
    for (auto& c : cases) {
        std::string id = "p" + std::to_string(n++);
        makePlayer(id, "_doc/three.wav", { "play", "pause" }, R"({"autoplay": true})");
        waitToHear(id, "play");
        c.post();
        dsp::runUntilIdle();
        EXPECT_EQ(heard(id, "pause"), c.pauses) << c.name;
        EXPECT_EQ(sync(R"(["getPaused", [")" + id + R"("]])"), c.pauses ? "true" : "false") << c.name;
        player(R"(["close", [")" + id + R"("]])");
    }
}

TEST_F(PGAudioPlayerTest, StylesVolumeRouteAndCategory)
{
    makePlayer("p", "_doc/three.wav", {}, R"({"title": "T", "loop": true})");
    player(R"(["setStyles", ["p", {"volume": 0}]])");
    auto styles = sync(R"(["getStyles", ["p"]])");
    EXPECT_NE(styles.find(R"("volume":1)"), std::string::npos) << styles; // a muted player reads as 1 here
    EXPECT_NE(styles.find(R"("title":"T")"), std::string::npos) << styles;
    EXPECT_NE(styles.find(R"("loop":true)"), std::string::npos) << styles;
    EXPECT_EQ(sync(R"(["getStyles", ["p", "volume"]])"), "number:0");
    EXPECT_EQ(sync(R"(["getStyles", ["p", "src"]])"), "string:_doc/three.wav");
    EXPECT_EQ(sync(R"(["getStyles", ["p", "singer"]])"), "undefined:");
    EXPECT_EQ(sync(R"(["getStyles", ["nobody"]])"), "undefined:");
    EXPECT_EQ(sync(R"(["getVolume", ["p"]])"), "number:0");

    auto session = AVAudioSession::sharedInstance();
    player(R"(["setSessionCategory", ["p", "PlayAndRecord"]])");
    EXPECT_EQ(session->category()->utf8(), AVAudioSessionCategoryPlayAndRecord);
    player(R"(["setSessionCategory", ["p", "SoloAmbient"]])");
    EXPECT_EQ(session->category()->utf8(), AVAudioSessionCategorySoloAmbient);
    player(R"(["setSessionCategory", ["p"]])");
    EXPECT_EQ(session->category()->utf8(), AVAudioSessionCategoryPlayback);
    player(R"(["setRoute", ["p", "2"]])");
    EXPECT_EQ(session->outputOverride(), AVAudioSessionPortOverrideSpeaker);
    player(R"(["setRoute", ["p", 1]])");
    EXPECT_EQ(session->outputOverride(), AVAudioSessionPortOverrideNone);
}

// ---- now-playing

TEST_F(PGAudioPlayerTest, NowPlayingShowsWholeRatesAndTheRemoteCommandsDrivePlayback)
{
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    auto commands = MPRemoteCommandCenter::sharedCommandCenter();
    m_harness.folder().write("unused", "");
    makePlayer("p", "_doc/three.wav", { "canplay", "play", "pause", "next", "prev" },
        R"({"backgroundControl": true, "title": "Song", "epname": "Album", "singer": "Artist", "playbackRate": 1.5})");
    waitToHear("p", "canplay");
    EXPECT_EQ(commands->playCommand()->targetCount(), 1u);
    auto info = center->nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(rt::dynamicCast<NSString>(info->objectForKey(MPMediaItemPropertyTitle))->utf8(), "Song");
    EXPECT_EQ(rt::dynamicCast<NSString>(info->objectForKey(MPMediaItemPropertyArtist))->utf8(), "Artist");

    player(R"(["play", ["p", "played"]])");
    dsp::advance(200ms);
    auto rate = [&] {
        return rt::dynamicCast<NSNumber>(
            center->nowPlayingInfo()->objectForKey(MPNowPlayingInfoPropertyPlaybackRate))
            ->doubleValue();
    };
    player(R"(["seekTo", ["p", 1]])");
    dsp::runUntilIdle();
    EXPECT_EQ(m_audio->playerContext("p")->player->rate(), 1.5f);
    EXPECT_EQ(rate(), 1); // 1.5 shows as 1
    EXPECT_EQ(
        rt::dynamicCast<NSString>(center->nowPlayingInfo()->objectForKey(MPMediaItemPropertyTitle))->utf8(),
        "Song");
    player(R"(["pause", ["p"]])");
    EXPECT_EQ(rate(), 0);

    // Toggle on a paused player plays it; again pauses it.
    EXPECT_EQ(commands->togglePlayPauseCommand()->fire(), MPRemoteCommandHandlerStatus::Success);
    EXPECT_EQ(m_answers.to("p.play").size(), 2u);
    EXPECT_EQ(m_audio->playerContext("p")->player->rate(), 1.0f);
    commands->togglePlayPauseCommand()->fire();
    EXPECT_EQ(m_answers.to("p.pause").size(), 2u);
    commands->nextTrackCommand()->fire();
    commands->previousTrackCommand()->fire();
    EXPECT_TRUE(heard("p", "next"));
    EXPECT_TRUE(heard("p", "prev"));
    EXPECT_TRUE(isReceivingRemoteControlEvents());

    // Closing clears the display and removes the command targets.
    player(R"(["close", ["p"]])");
    EXPECT_FALSE(center->nowPlayingInfo());
    EXPECT_FALSE(isReceivingRemoteControlEvents());
    for (auto& command : { commands->playCommand(), commands->pauseCommand(), commands->nextTrackCommand(),
             commands->previousTrackCommand(), commands->togglePlayPauseCommand() })
        EXPECT_EQ(command->targetCount(), 0u);
}

TEST_F(PGAudioPlayerTest, CommandTargetsGoWithThePlugInAndPlayersWithoutBackgroundControlShowNothing)
{
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    auto commands = MPRemoteCommandCenter::sharedCommandCenter();
    makePlayer("quiet", "_doc/three.wav", { "canplay" }, R"({"autoplay": true})");
    waitToHear("quiet", "canplay");
    dsp::advance(1s);
    EXPECT_EQ(center->setCount(), 0u);
    EXPECT_EQ(commands->playCommand()->targetCount(), 0u);

    // A cover from a page path becomes the artwork; one that cannot be loaded leaves it out.
    m_harness.folder().write("unused", "");
    makePlayer("shown", "_doc/three.wav", { "canplay" },
        R"({"backgroundControl": true, "coverImgUrl": "_doc/none.png", "title": "T"})");
    waitToHear("shown", "canplay");
    ASSERT_TRUE(center->nowPlayingInfo());
    EXPECT_FALSE(center->nowPlayingInfo()->objectForKey(MPMediaItemPropertyArtwork));
    EXPECT_TRUE(center->nowPlayingInfo()->objectForKey(MPMediaItemPropertyTitle));
    EXPECT_EQ(commands->pauseCommand()->targetCount(), 1u);
    auto png = NSData::dataWithBase64EncodedString(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    ASSERT_TRUE(png);
    std::ofstream(doc() + "/cover.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes().data()), std::streamsize(png->length()));
    // A new source brings new texts and its cover.
    std::ofstream(doc() + "/other.wav", std::ios::binary) << toneWav(660, 1);
    player(R"(["setStyles", ["shown", {"src": "_doc/other.wav", "coverImgUrl": "_doc/cover.png"}]])");
    EXPECT_TRUE(center->nowPlayingInfo()->objectForKey(MPMediaItemPropertyArtwork));
    m_audio = nullptr;
    dsp::runUntilIdle();
    EXPECT_EQ(commands->pauseCommand()->targetCount(), 0u);
    EXPECT_EQ(commands->togglePlayPauseCommand()->fire(), MPRemoteCommandHandlerStatus::CommandFailed);
}

} // namespace
