// The libmpv engine on the real clock, over clips the ffmpeg command line makes once per suite.
// Every wait has a deadline far beyond what the work needs, so a loaded machine only slows them.
#include "platform/mediaengine/MpvMediaEngine.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/mediaengine/MediaEngineEvents_test.h"
#include "platform/uikit/LocalServer_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using enginetest::EngineEvents;
using Strings = std::vector<std::string>;

bool runFFmpeg(const TemporaryFolder& folder, const std::string& arguments)
{
    std::string command = "cd '" + folder.path() + "' && ffmpeg -v error -y " + arguments + " </dev/null";
    return std::system(command.c_str()) == 0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class MpvEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TemporaryFolder>();
        bool made
            = runFFmpeg(*s_folder,
                  "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                  "-t 1 -c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac -movflags +faststart clip.mp4")
            && runFFmpeg(*s_folder,
                "-f lavfi -i \"color=c=gray:size=64x48:rate=25:duration=1,format=yuv420p,"
                "geq=lum='16+N*8':cb=128:cr=128\" -c:v libx264 -pix_fmt yuv420p -g 50 -qp 0 ramp.mp4")
            // Square pixels shown 255 times as high as wide.
            && runFFmpeg(*s_folder,
                "-f lavfi -i testsrc=size=480x480:rate=25 -t 0.2 -vf setsar=1/255 -c:v libx264 -pix_fmt "
                "yuv420p "
                "tall.mp4");
        if (!made)
            s_folder.reset();
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    void SetUp() override
    {
        if (!s_folder)
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    void TearDown() override
    {
        for (auto& engine : m_engines)
            engine->shutdown();
        dsp::resetForTests();
    }

    rt::Ref<MpvMediaEngine> engine(const rt::Ref<NSURL>& url, rt::Ref<MediaEngineOptions> options = nullptr)
    {
        auto made = MpvMediaEngine::make(url, options ? *options : *MediaEngineOptions::defaultOptions());
        if (made)
            m_engines.push_back(made);
        return made;
    }
    rt::Ref<MpvMediaEngine> clipEngine(
        const char* name = "clip.mp4", rt::Ref<MediaEngineOptions> options = nullptr)
    {
        return engine(NSURL::fileURLWithPath(*s_folder / name), std::move(options));
    }
    // Pumps the main loop until `done` or the deadline.
    static bool waitFor(const std::function<bool()>& done, dsp::Clock::duration limit = 30s)
    {
        return dsp::runUntil(dsp::Clock::now() + limit, done);
    }

    static std::unique_ptr<TemporaryFolder> s_folder;
    std::vector<rt::Ref<MpvMediaEngine>> m_engines;
};
std::unique_ptr<TemporaryFolder> MpvEngine::s_folder;

TEST_F(MpvEngine, PlaysAClipToItsEndShowingOpaqueFrames)
{
    auto clip = clipEngine();
    ASSERT_TRUE(clip);
    EngineEvents events(clip.get());
    clip->setPlaybackRate(2);
    clip->play();
    ASSERT_TRUE(waitFor([&] { return events.has("finished ended"); }));
    auto heard = events.take();
    // In order, with the first frame somewhere after opening.
    Strings withoutFrame;
    for (const auto& one : heard)
        if (one != "first frame")
            withoutFrame.push_back(one);
    EXPECT_EQ(withoutFrame,
        (Strings {
            "prepared", "load playable|playthroughOK", "state playing", "state stopped", "finished ended" }));
    EXPECT_NE(std::find(heard.begin() + 1, heard.end(), "first frame"), heard.end());
    EXPECT_TRUE(clip->isPreparedToPlay());
    EXPECT_NEAR(clip->duration(), 1.0, 0.1);
    EXPECT_DOUBLE_EQ(clip->currentPlaybackTime(), clip->duration());

    auto frame = clip->view()->image();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 64u);
    EXPECT_EQ(frame->height(), 48u);
    EXPECT_EQ(frame->opacity(), ImageOpacity::Opaque);
    for (size_t y = 0; y < frame->height(); ++y)
        for (size_t x = 0; x < frame->width(); ++x)
            ASSERT_EQ(frame->wordAt(x, y) >> 24, 0xFFu) << x << "," << y;
    EXPECT_GT(clip->framesShown(), 1u);
}

// The frame after a seek while paused: exact seeks show the frame at that time (as the ffmpeg
// command line decodes it), other seeks the key frame before it. Each frame of the ramp clip is
// one grey, eight luma steps lighter than the one before; its only key frame is the first.
TEST_F(MpvEngine, ASeekWhilePausedShowsTheFrameTheOptionsAskFor)
{
    ASSERT_TRUE(
        runFFmpeg(*s_folder, "-ss 0.64 -i ramp.mp4 -frames:v 1 -f rawvideo -pix_fmt bgra expected.bgra"));
    std::string expected = readFile(*s_folder / "expected.bgra");
    ASSERT_EQ(expected.size(), 64u * 48 * 4);
    const int exactGrey = uint8_t(expected[0]);
    const struct {
        int64_t accurate;
        int grey;
    } cases[] = { { 1, exactGrey }, { 0, 0 } };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.accurate);
        auto options = MediaEngineOptions::defaultOptions();
        options->setPlayerOptionInt("enable-accurate-seek", one.accurate);
        auto ramp = clipEngine("ramp.mp4", options);
        ASSERT_TRUE(ramp);
        EngineEvents events(ramp.get());
        ramp->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return ramp->isPreparedToPlay() && ramp->framesShown() > 0; }));
        // A local file is read ahead while paused (here to its last frame's time, 0.96 s), on
        // libmpv's own threads: wait for it rather than read it at once.
        EXPECT_TRUE(waitFor([&] { return ramp->playableDuration() > 0.5; }));
        EXPECT_LE(ramp->playableDuration(), ramp->duration());
        events.take();
        ramp->setCurrentPlaybackTime(0.64);
        auto shown = ramp->framesShown();
        ASSERT_TRUE(waitFor([&] { return ramp->seeksCompleted() == 1 && ramp->framesShown() > shown; }));
        EXPECT_EQ(events.take(), (Strings { "state seekingForward", "state paused" }));
        auto frame = ramp->view()->image();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->bytes().size(), expected.size());
        for (size_t i = 0; i < expected.size(); i += 4) {
            ASSERT_NEAR(frame->bytes()[i], one.grey, 3) << "pixel " << i / 4;
            ASSERT_EQ(frame->bytes()[i + 3], 255);
        }
    }
}

TEST_F(MpvEngine, WhatCannotBeOpenedEndsWithAnError)
{
    struct Case {
        const char* name;
        rt::Ref<NSURL> url;
    };
    const Case cases[] = {
        { "a missing file", NSURL::fileURLWithPath(*s_folder / "missing.mp4") },
        { "a file that is no media",
            NSURL::fileURLWithPath(s_folder->write("text.mp4", "plain words, no video")) },
        // libmpv's own sources would run a filter graph or read other files: refused outright.
        { "an internal source", NSURL::URLWithString("av://lavfi:testsrc") },
        { "an edit list", NSURL::URLWithString("edl://" + *s_folder / "clip.mp4") },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        auto failing = engine(one.url);
        ASSERT_TRUE(failing);
        EngineEvents events(failing.get());
        failing->play();
        ASSERT_TRUE(
            waitFor([&] { return !events.heard.empty() && events.heard.back().starts_with("finished"); }));
        auto heard = events.take();
        ASSERT_EQ(heard.size(), 1u) << heard.front();
        EXPECT_TRUE(heard[0].starts_with("finished error: ")) << heard[0];
        EXPECT_FALSE(failing->isPreparedToPlay());
        EXPECT_FALSE(failing->view()->image());
    }
}

// A local file is read as the one media file it names. Files a page can write or ship (an edit
// list, a playlist, an HLS index, each named like a movie, or a folder) would otherwise make
// libmpv play other files of the machine: here the suite's clip, named by its absolute path.
TEST_F(MpvEngine, ALocalFileIsOneMediaFileNeverAListOfOthers)
{
    const std::string clip = *s_folder / "clip.mp4";
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        { "an edit list", s_folder->write("edl.mp4", "# mpv EDL v0\n" + clip + "\n") },
        { "an m3u playlist", s_folder->write("evil.mp4", "#EXTM3U\n" + clip + "\n") },
        { "a plain list of paths", s_folder->write("list.mp4", clip + "\n") },
        { "an HLS index",
            s_folder->write(
                "hls.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n" + clip + "\n#EXT-X-ENDLIST\n") },
        { "a folder",
            std::filesystem::path(s_folder->write("holder/clip.mp4", readFile(clip))).parent_path() },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        auto named = engine(NSURL::fileURLWithPath(one.path));
        ASSERT_TRUE(named);
        EngineEvents events(named.get());
        named->play();
        ASSERT_TRUE(waitFor(
            [&] { return !events.heard.empty() && events.heard.back().starts_with("finished"); }, 10s))
            << testing::PrintToString(events.heard);
        auto heard = events.take();
        ASSERT_EQ(heard.size(), 1u) << testing::PrintToString(heard);
        EXPECT_TRUE(heard[0].starts_with("finished error: ")) << heard[0];
        EXPECT_FALSE(named->isPreparedToPlay());
        EXPECT_FALSE(named->view()->image());
        EXPECT_EQ(named->framesShown(), 0u);
    }
}

// Silent by default; otherwise libmpv's warnings and errors reach the developer log.
TEST_F(MpvEngine, LoggingIsSilentUnlessAsked)
{
    for (bool silent : { true, false }) {
        SCOPED_TRACE(silent);
        std::vector<std::string> logged;
        auto previous = devlog::setSink([&](std::string_view text) { logged.emplace_back(text); });
        auto missing = engine(NSURL::fileURLWithPath(*s_folder / "missing.mp4"));
        MediaEngine::setLogSilent(silent); // engine-wide, also for engines made before
        ASSERT_TRUE(missing);
        EngineEvents events(missing.get());
        missing->play();
        bool finished = waitFor([&] { return events.has("finished error: loading failed"); });
        missing->shutdown();
        MediaEngine::setLogSilent(true);
        devlog::setSink(previous);
        ASSERT_TRUE(finished) << testing::PrintToString(events.heard);
        bool heardEngine = std::any_of(logged.begin(), logged.end(),
            [](const std::string& line) { return line.starts_with("media engine: "); });
        EXPECT_EQ(heardEngine, !silent) << testing::PrintToString(logged);
    }
}

TEST_F(MpvEngine, StopEndsAsUserExitedAndPlayOpensTheClipAgain)
{
    auto clip = clipEngine();
    ASSERT_TRUE(clip);
    EngineEvents events(clip.get());
    clip->setCurrentPlaybackTime(0.5); // before opening: where playing starts
    clip->play();
    ASSERT_TRUE(waitFor([&] { return clip->isPlaying(); }));
    // 0.5 is answered until playback restarts there; then libmpv's own position, which without
    // exact seeks starts at the key frame before 0.5 (the clip has one every 5 frames, 0.2 s) and
    // may be read before it has played on to 0.5.
    EXPECT_GE(clip->currentPlaybackTime(), 0.3);
    clip->stop();
    ASSERT_TRUE(waitFor([&] { return events.has("finished userExited"); }));
    EXPECT_FALSE(clip->isPreparedToPlay());
    EXPECT_EQ(clip->currentPlaybackTime(), 0);
    events.takeWithoutFrames();
    clip->pause(); // not playing: nothing to report
    clip->play();
    ASSERT_TRUE(waitFor([&] { return clip->isPlaying(); }));
    EXPECT_EQ(
        events.takeWithoutFrames(), (Strings { "prepared", "load playable|playthroughOK", "state playing" }));

    // Stopped and played again in one turn: the stop's report comes first, and libmpv's late word
    // on the stopped file does not end the new one.
    clip->stop();
    clip->play();
    ASSERT_TRUE(waitFor([&] { return clip->isPlaying(); }));
    dsp::runFor(200ms);
    EXPECT_EQ(events.takeWithoutFrames(),
        (Strings { "state stopped", "finished userExited", "prepared", "load playable|playthroughOK",
            "state playing" }));
    EXPECT_TRUE(clip->isPlaying());

    // Stopped while it opens: what libmpv still says about that opening is not the new one's.
    auto opening = clipEngine();
    ASSERT_TRUE(opening);
    EngineEvents openingEvents(opening.get());
    opening->prepareToPlay();
    opening->stop();
    opening->play();
    ASSERT_TRUE(waitFor([&] { return opening->isPlaying(); }));
    dsp::runFor(200ms);
    EXPECT_EQ(openingEvents.takeWithoutFrames(),
        (Strings { "finished userExited", "prepared", "load playable|playthroughOK", "state playing" }));
}

// The engine reads libmpv's events in a turn of the main loop that may have been queued before
// stop() queued its report; by the time it runs, libmpv may already have opened the file a play()
// right after the stop asked for. The stop's report still comes first, and what libmpv said about
// the stopped file is not the new one's.
TEST_F(MpvEngine, StopsReportComesFirstWhenLibmpvIsAhead)
{
    struct Case {
        const char* name;
        bool waitUntilPlaying;
        Strings heard;
    };
    const Case cases[] = {
        { "stopped while playing", true,
            { "state stopped", "finished userExited", "prepared", "load playable|playthroughOK",
                "state playing" } },
        { "stopped while opening", false,
            { "finished userExited", "prepared", "load playable|playthroughOK", "state playing" } },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        auto clip = clipEngine();
        ASSERT_TRUE(clip);
        EngineEvents events(clip.get());
        if (one.waitUntilPlaying) {
            clip->play();
            ASSERT_TRUE(waitFor([&] { return clip->isPlaying(); }));
        } else {
            clip->prepareToPlay();
        }
        events.take();
        // A change of pause, which the engine observes, wakes it: a turn that reads libmpv's
        // events is queued now, ahead of what stop() queues.
        clip->pause();
        clip->play();
        clip->stop();
        clip->play();
        // Not running the main loop meanwhile lets libmpv get ahead: it opens the clip again and
        // queues its reports before that turn reads them. (The outcome does not depend on how far
        // it got.)
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(waitFor([&] { return clip->isPlaying(); }));
        dsp::runFor(200ms);
        EXPECT_EQ(events.takeWithoutFrames(), one.heard);
        EXPECT_TRUE(clip->isPlaying());
        clip->shutdown();
    }
}

TEST_F(MpvEngine, NothingIsHeardAfterShutdownEvenWithWorkQueued)
{
    auto clip = clipEngine();
    ASSERT_TRUE(clip);
    EngineEvents events(clip.get());
    clip->play();
    ASSERT_TRUE(waitFor([&] { return clip->framesShown() > 0; }));
    // Let libmpv queue events and frames for the main loop, then shut down before they run.
    std::this_thread::sleep_for(100ms);
    clip->shutdown();
    events.take();
    auto image = clip->view()->image();
    dsp::runFor(300ms);
    EXPECT_EQ(events.take(), Strings {});
    EXPECT_EQ(clip->view()->image(), image);
    clip->play();
    clip->setCurrentPlaybackTime(0.2);
    clip->setPlaybackVolume(0.5);
    clip->shutdown();
    EXPECT_TRUE(clip->isShutDown());
    EXPECT_FALSE(clip->isPlaying());
    EXPECT_EQ(clip->currentPlaybackTime(), 0);
}

// The first frame of a paused engine is the clip's first picture at its display size, whether the
// container's size is that size or not (pixels twice as wide as high): a frame that libmpv hands
// over before the main loop knows its size is drawn meanwhile at the size the container gives, and
// only ever shown at the display size.
TEST_F(MpvEngine, TheFirstFrameIsShownAtItsDisplaySize)
{
    ASSERT_TRUE(runFFmpeg(*s_folder,
        "-f lavfi -i color=c=0x707070:size=64x48:rate=25 -t 0.4 -c:v libx264 -pix_fmt yuv420p grey.mp4"));
    ASSERT_TRUE(runFFmpeg(*s_folder,
        "-f lavfi -i color=c=0x707070:size=64x48:rate=25 -t 0.4 -vf setsar=2/1 -c:v libx264 -pix_fmt "
        "yuv420p wide.mp4"));
    ASSERT_TRUE(runFFmpeg(*s_folder, "-i grey.mp4 -frames:v 1 -f rawvideo -pix_fmt bgra grey.bgra"));
    std::string expected = readFile(*s_folder / "grey.bgra");
    ASSERT_GE(expected.size(), 4u);
    const struct {
        const char* name;
        size_t width;
        size_t height;
    } cases[] = { { "grey.mp4", 64, 48 }, { "wide.mp4", 128, 48 } };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        auto clip = clipEngine(one.name);
        ASSERT_TRUE(clip);
        clip->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return clip->framesShown() > 0; }));
        auto frame = clip->view()->image();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), one.width);
        EXPECT_EQ(frame->height(), one.height);
        for (size_t i = 0; i + 3 < frame->bytes().size(); i += 4) {
            ASSERT_NEAR(frame->bytes()[i], uint8_t(expected[0]), 3) << "pixel " << i / 4;
            ASSERT_NEAR(frame->bytes()[i + 1], uint8_t(expected[1]), 3) << "pixel " << i / 4;
            ASSERT_NEAR(frame->bytes()[i + 2], uint8_t(expected[2]), 3) << "pixel " << i / 4;
            ASSERT_EQ(frame->bytes()[i + 3], 255);
        }
    }
}

// A clip whose container says to turn it (as a phone's clips do) plays, each frame upright at the
// turned size, as the ffmpeg command line shows it. libmpv's software drawing cannot turn a picture
// (a quarter turn stopped the whole process), so the engine turns it itself. The picture is white
// in its top left quarter and black elsewhere, so every turn and every mirror image differ.
TEST_F(MpvEngine, ATurnedClipPlaysUpright)
{
    ASSERT_TRUE(runFFmpeg(*s_folder,
        "-f lavfi -i "
        "\"color=c=black:size=64x48:rate=25:duration=0.4,drawbox=x=0:y=0:w=32:h=24:c=white:t=fill\" "
        "-c:v libx264 -pix_fmt yuv420p -qp 0 corner.mp4"));
    const struct {
        int degrees;
        size_t width;
        size_t height;
    } cases[] = { { 90, 48, 64 }, { 180, 64, 48 }, { 270, 48, 64 } };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.degrees);
        std::string name = "turned" + std::to_string(one.degrees) + ".mp4";
        std::string degrees = std::to_string(one.degrees);
        // Newer command lines set the turn with an input option, older ones with the stream's tag.
        ASSERT_TRUE(runFFmpeg(*s_folder,
                        "-display_rotation " + degrees + " -i corner.mp4 -c copy " + name + " 2>/dev/null")
            || runFFmpeg(*s_folder, "-i corner.mp4 -c copy -metadata:s:v:0 rotate=" + degrees + " " + name));
        ASSERT_TRUE(
            runFFmpeg(*s_folder, "-i " + name + " -frames:v 1 -f rawvideo -pix_fmt bgra turned.bgra"));
        std::string expected = readFile(*s_folder / "turned.bgra");
        ASSERT_EQ(expected.size(), one.width * one.height * 4);

        auto clip = clipEngine(name.c_str());
        ASSERT_TRUE(clip);
        EngineEvents events(clip.get());
        clip->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return clip->framesShown() > 0; }));
        auto frame = clip->view()->image();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), one.width);
        EXPECT_EQ(frame->height(), one.height);
        ASSERT_EQ(frame->bytes().size(), expected.size());
        for (size_t i = 0; i + 3 < expected.size(); i += 4) {
            ASSERT_NEAR(frame->bytes()[i], uint8_t(expected[i]), 3) << "pixel " << i / 4;
            ASSERT_NEAR(frame->bytes()[i + 1], uint8_t(expected[i + 1]), 3) << "pixel " << i / 4;
            ASSERT_NEAR(frame->bytes()[i + 2], uint8_t(expected[i + 2]), 3) << "pixel " << i / 4;
            ASSERT_EQ(frame->bytes()[i + 3], 255);
        }

        clip->play();
        ASSERT_TRUE(waitFor([&] { return events.has("finished ended"); }));
        frame = clip->view()->image();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), one.width);
        EXPECT_EQ(frame->height(), one.height);
    }
}

TEST_F(MpvEngine, AnAbsurdDisplaySizeIsDrawnScaledDown)
{
    auto tall = clipEngine("tall.mp4");
    ASSERT_TRUE(tall);
    tall->prepareToPlay();
    // (libmpv may first report the size before it knows the pixels' shape: wait for the last.)
    auto frame = tall->view()->image();
    waitFor([&] {
        frame = tall->view()->image();
        return frame && frame->width() == 16;
    });
    ASSERT_TRUE(frame);
    // 480 × 122400 as displayed, more than a bitmap may hold: drawn within 4096 on a side, its
    // shape kept.
    EXPECT_EQ(frame->width(), 16u);
    EXPECT_EQ(frame->height(), 4096u);
}

TEST_F(MpvEngine, OptionsBecomeOneUserAgentAndWholeHeaderLines)
{
    struct Case {
        const char* name;
        std::function<void(MediaEngineOptions&)> set;
        const char* option;
        std::optional<std::string> applied;
    };
    const Case cases[] = {
        { "the default agent", [](MediaEngineOptions&) {}, "user-agent",
            std::string(kMediaEngineDefaultUserAgent) },
        { "the application's agent", [](MediaEngineOptions& o) { o.setFormatOption("user_agent", "App/2"); },
            "user-agent", "App/2" },
        { "the page's agent beats the application's",
            [](MediaEngineOptions& o) {
                o.setFormatOption("user_agent", "App/2");
                o.setFormatOption("user-agent", "Page/3");
            },
            "user-agent", "Page/3" },
        { "header lines split at CR LF, commas kept",
            [](MediaEngineOptions& o) { o.setFormatOption("headers", "Accept: a, b\r\nX-Id: 7\r\n"); },
            "http-header-fields", "Accept: a, b\nX-Id: 7" },
        // A line break in an agent would start header lines of the page's choosing.
        { "an agent holding a line break is not sent",
            [](MediaEngineOptions& o) { o.setFormatOption("user-agent", "Page/3\r\nX-Injected: yes"); },
            "user-agent", std::string(kMediaEngineDefaultUserAgent) },
        { "the application's agent stands in for a broken page agent",
            [](MediaEngineOptions& o) {
                o.setFormatOption("user_agent", "App/2");
                o.setFormatOption("user-agent", "Page/3\nX-Injected: yes");
            },
            "user-agent", "App/2" },
        { "cookies bound to the address's host and port, beside reconnect",
            [](MediaEngineOptions& o) {
                o.setFormatOption("cookies", "sid=42; k=v;;");
                o.setFormatOptionInt("reconnect", 2);
            },
            "stream-lavf-o",
            "reconnect=2,cookies=sid=42; path=/; domain=127.0.0.1:9\nk=v; path=/; domain=127.0.0.1:9" },
        { "cookies that would break a line are not sent",
            [](MediaEngineOptions& o) { o.setFormatOption("cookies", "sid=42\r\nX-Injected: yes"); },
            "stream-lavf-o", std::nullopt },
        { "a cookie line without a line end",
            [](MediaEngineOptions& o) { o.setFormatOption("headers", "Cookie:k=v"); }, "http-header-fields",
            "Cookie:k=v" },
        { "a lone line feed cannot start a line of its own",
            [](MediaEngineOptions& o) { o.setFormatOption("headers", "A: 1\nInjected: yes\r\nB: 2"); },
            "http-header-fields", "B: 2" },
        { "rtsp transport", [](MediaEngineOptions& o) { o.setFormatOption("rtsp_transport", "tcp"); },
            "demuxer-lavf-o", "rtsp_transport=tcp" },
        { "reconnect", [](MediaEngineOptions& o) { o.setFormatOptionInt("reconnect", 2); }, "stream-lavf-o",
            "reconnect=2" },
        { "exact seeks", [](MediaEngineOptions& o) { o.setPlayerOptionInt("enable-accurate-seek", 1); },
            "hr-seek", "yes" },
        { "key-frame seeks", [](MediaEngineOptions&) {}, "hr-seek", "no" },
        { "kept but not applied",
            [](MediaEngineOptions& o) {
                o.setFormatOption("dns_cache_clear", "1");
                o.setPlayerOptionInt("vol", 256);
            },
            "http-header-fields", std::nullopt },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        auto options = MediaEngineOptions::defaultOptions();
        one.set(*options);
        auto made = engine(NSURL::URLWithString("http://127.0.0.1:9/none.mp4"), options);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->appliedOption(one.option), one.applied);
        EXPECT_EQ(made->options().describe(), options->describe());
    }
}

// What a server sees: the one User-Agent and the header lines, a comma inside a value intact.
TEST_F(MpvEngine, TheServerHearsTheAgentAndTheHeaderLines)
{
    LocalServer server;
    std::string clip = readFile(*s_folder / "clip.mp4");
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> heard; // User-Agent, X-List
    server.server().Get("/clip.mp4", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard guard(lock);
            heard.emplace_back(request.get_header_value("User-Agent"), request.get_header_value("X-List"));
        }
        response.set_content(clip, "video/mp4");
    });
    auto options = MediaEngineOptions::defaultOptions();
    options->setFormatOption("user_agent", "App/2");
    options->setFormatOption("headers", "X-List: one, two\r\nCookie:k=v\r\n");
    auto remote = engine(NSURL::URLWithString(server.url("/clip.mp4")), options);
    ASSERT_TRUE(remote);
    remote->prepareToPlay();
    bool prepared = waitFor([&] { return remote->isPreparedToPlay(); });
    remote->shutdown(); // no request after this: the handler's state ends with the test
    ASSERT_TRUE(prepared);
    std::lock_guard guard(lock);
    ASSERT_FALSE(heard.empty());
    for (const auto& [agent, list] : heard) {
        EXPECT_EQ(agent, "App/2");
        EXPECT_EQ(list, "one, two");
    }
}

// A cookie the page's engine holds for the address goes to that host alone: a redirect to
// another host (here the same machine by another name) carries no cookie there.
TEST_F(MpvEngine, CookiesStayWithTheirHostAcrossARedirect)
{
    LocalServer first;
    LocalServer second;
    std::string clip = readFile(*s_folder / "clip.mp4");
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> heard; // server, Cookie
    auto note = [&](const char* server, const httplib::Request& request) {
        std::lock_guard guard(lock);
        heard.emplace_back(
            server, request.has_header("Cookie") ? request.get_header_value("Cookie") : "(none)");
    };
    first.server().Get("/clip.mp4", [&](const httplib::Request& request, httplib::Response& response) {
        note("first", request);
        response.set_redirect("http://localhost:" + std::to_string(second.port()) + "/clip.mp4");
    });
    second.server().Get("/clip.mp4", [&](const httplib::Request& request, httplib::Response& response) {
        note("second", request);
        response.set_content(clip, "video/mp4");
    });
    auto options = MediaEngineOptions::defaultOptions();
    options->setFormatOption("cookies", "sid=42; k=v");
    auto remote = engine(NSURL::URLWithString(first.url("/clip.mp4")), options);
    ASSERT_TRUE(remote);
    remote->prepareToPlay();
    bool prepared = waitFor([&] { return remote->isPreparedToPlay(); });
    remote->shutdown(); // no request after this: the handlers' state ends with the test
    ASSERT_TRUE(prepared);
    std::lock_guard guard(lock);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), std::make_pair(std::string("first"), std::string("sid=42; k=v")));
    bool reachedSecond = false;
    for (const auto& [server, cookie] : heard) {
        if (server == "second") {
            reachedSecond = true;
            EXPECT_EQ(cookie, "(none)");
        }
    }
    EXPECT_TRUE(reachedSecond);
}

// A stream whose data stops two thirds in (once playing has begun): the engine reports waiting
// for it as stalled, and play-through again once it flows.
TEST_F(MpvEngine, WaitingForDataIsStalledUntilItFlowsAgain)
{
    LocalServer server;
    std::string clip = readFile(*s_folder / "clip.mp4");
    Gate gate;
    struct OpenGate {
        Gate& gate;
        ~OpenGate() { gate.open(); }
    } openAtEnd { gate };
    server.server().Get("/slow.mp4", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            clip.size(), "video/mp4", [&](size_t offset, size_t length, httplib::DataSink& sink) {
                size_t cut = clip.size() * 2 / 3;
                if (offset >= cut)
                    gate.wait();
                size_t end = offset < cut ? cut : clip.size();
                sink.write(clip.data() + offset, std::min(length, end - offset));
                return true;
            });
    });
    auto remote = engine(NSURL::URLWithString(server.url("/slow.mp4")));
    ASSERT_TRUE(remote);
    EngineEvents events(remote.get());
    remote->play();
    bool stalled = waitFor([&] { return events.has("load playable|stalled"); });
    gate.open();
    bool ended = waitFor([&] { return events.has("finished ended"); });
    remote->shutdown();
    auto heard = events.takeWithoutFrames();
    ASSERT_TRUE(stalled) << testing::PrintToString(heard);
    ASSERT_TRUE(ended) << testing::PrintToString(heard);
    auto stall = std::find(heard.begin(), heard.end(), "load playable|stalled");
    EXPECT_NE(std::find(stall, heard.end(), "load playable|playthroughOK"), heard.end());
}

} // namespace
