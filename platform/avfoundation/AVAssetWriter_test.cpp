#include "platform/avfoundation/AVAssetWriter.h"

#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/avfoundation/MovieProbe_test.h"
#include "platform/base/NSData.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace movietest;

rt::Ref<NSDictionary> h264Settings(int width, int height)
{
    auto compression = NSDictionary::dictionary({
        { nsstr(AVVideoAverageBitRateKey), NSNumber::numberWithInt(7'900'000) },
        { nsstr(AVVideoProfileLevelKey), nsstr(AVVideoProfileLevelH264HighAutoLevel) },
        { nsstr(AVVideoAllowFrameReorderingKey), NSNumber::numberWithBool(false) },
        { nsstr(AVVideoExpectedSourceFrameRateKey), NSNumber::numberWithInt(30) },
        { nsstr(AVVideoAverageNonDroppableFrameRateKey), NSNumber::numberWithInt(30) },
    });
    return NSDictionary::dictionary({
        { nsstr(AVVideoCodecKey), nsstr(AVVideoCodecH264) },
        { nsstr(AVVideoWidthKey), NSNumber::numberWithInt(width) },
        { nsstr(AVVideoHeightKey), NSNumber::numberWithInt(height) },
        { nsstr(AVVideoScalingModeKey), nsstr(AVVideoScalingModeResizeAspectFill) },
        { nsstr(AVVideoCompressionPropertiesKey), compression },
    });
}

rt::Ref<NSDictionary> aacSettings()
{
    // A stereo channel layout: the tag, then zeroes.
    std::vector<uint8_t> layout(32, 0);
    uint32_t tag = kAudioChannelLayoutTag_Stereo;
    std::memcpy(layout.data(), &tag, sizeof tag);
    return NSDictionary::dictionary({
        { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatMPEG4AAC) },
        { nsstr(AVChannelLayoutKey), NSData::dataWithBytes(layout) },
        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) },
        { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
        { nsstr(AVEncoderBitRateKey), NSNumber::numberWithInt(128000) },
    });
}

// 1024 frames of a stereo tone from frame `start` at 44.1 kHz.
rt::Ref<CMSampleBuffer> toneBuffer(int64_t start, CMTime origin)
{
    std::vector<int16_t> samples(2 * 1024);
    for (size_t i = 0; i < 1024; ++i) {
        auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * double(start + i) / 44100));
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    CMTime time = CMTimeMake(origin.value * 44100 / origin.timescale + start, 44100);
    return CMSampleBuffer::makeWithAudio(samples.data(), 1024, 44100, 2, time);
}

// Waits for a flag set on another thread.
class Latch {
public:
    void open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open { false };
};

// Writes `seconds` of 30 grey pictures a second (through the adaptor's pool) and, when asked, the
// tone, pulled by the inputs from two queues, times starting at `origin`. Answers the status seen
// inside the completion handler.
AVAssetWriterStatus writeClip(AVAssetWriter& writer, AVAssetWriterInput* video,
    AVAssetWriterInputPixelBufferAdaptor* adaptor, AVAssetWriterInput* audio, double seconds, CMTime origin)
{
    EXPECT_TRUE(writer.startWriting())
        << (writer.error() ? writer.error()->localizedDescription()->utf8() : "");
    EXPECT_EQ(writer.status(), AVAssetWriterStatus::Writing);
    writer.startSessionAtSourceTime(origin);
    Latch videoDone;
    Latch audioDone;
    int frames = static_cast<int>(std::lround(seconds * 30));
    std::atomic<int> nextFrame { 0 };
    if (video) {
        auto pool = adaptor->pixelBufferPool();
        EXPECT_TRUE(pool);
        video->requestMediaDataWhenReadyOnQueue(dsp::Queue::serial("video feed"), [&, pool, video] {
            while (video->isReadyForMoreMediaData()) {
                int frame = nextFrame++;
                if (frame >= frames) {
                    video->markAsFinished();
                    videoDone.open();
                    return;
                }
                auto buffer = pool->makeBuffer();
                auto grey = greyBuffer(
                    buffer->width(), buffer->height(), buffer->pixelFormatType(), 40 + 5 * (frame % 30));
                std::copy(grey->plane(0).begin(), grey->plane(0).end(), buffer->plane(0).begin());
                if (buffer->isPlanar())
                    std::copy(grey->plane(1).begin(), grey->plane(1).end(), buffer->plane(1).begin());
                CMTime time = CMTimeMake(origin.value * 30 / origin.timescale + frame, 30);
                EXPECT_TRUE(adaptor->appendPixelBuffer(buffer, time));
            }
        });
    }
    std::atomic<int64_t> nextSample { 0 };
    if (audio) {
        int64_t total = static_cast<int64_t>(seconds * 44100);
        audio->requestMediaDataWhenReadyOnQueue(dsp::Queue::serial("audio feed"), [&, audio, total] {
            while (audio->isReadyForMoreMediaData()) {
                int64_t start = nextSample.fetch_add(1024);
                if (start >= total) {
                    audio->markAsFinished();
                    audioDone.open();
                    return;
                }
                EXPECT_TRUE(audio->appendSampleBuffer(toneBuffer(start, origin).get()));
            }
        });
    }
    if (video)
        videoDone.wait();
    if (audio)
        audioDone.wait();
    Latch finished;
    AVAssetWriterStatus seen = AVAssetWriterStatus::Unknown;
    writer.finishWritingWithCompletionHandler([&] {
        seen = writer.status();
        finished.open();
    });
    finished.wait();
    return seen;
}

struct Pieces {
    rt::Ref<AVAssetWriter> writer;
    rt::Ref<AVAssetWriterInput> video;
    rt::Ref<AVAssetWriterInputPixelBufferAdaptor> adaptor;
    rt::Ref<AVAssetWriterInput> audio;
};

Pieces makeWriter(const std::string& path, std::string_view fileType, int width, int height, bool withAudio,
    OSType poolFormat = kCVPixelFormatType_32BGRA)
{
    Pieces pieces;
    rt::Ref<NSError> error;
    pieces.writer = AVAssetWriter::assetWriterWithURL(NSURL::fileURLWithPath(path), fileType, &error);
    EXPECT_TRUE(pieces.writer);
    EXPECT_FALSE(error);
    pieces.video
        = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, h264Settings(width, height));
    pieces.adaptor
        = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
            pieces.video,
            NSDictionary::dictionary({
                { nsstr(kCVPixelBufferPixelFormatTypeKey), NSNumber::numberWithUnsignedInt(poolFormat) },
                { nsstr(kCVPixelBufferWidthKey), NSNumber::numberWithDouble(width) },
                { nsstr(kCVPixelBufferHeightKey), NSNumber::numberWithDouble(height) },
            }));
    EXPECT_TRUE(pieces.writer->canAddInput(pieces.video.get()));
    pieces.writer->addInput(pieces.video);
    if (withAudio) {
        pieces.audio = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, aacSettings());
        EXPECT_TRUE(pieces.writer->canAddInput(pieces.audio.get()));
        pieces.writer->addInput(pieces.audio);
    }
    return pieces;
}

TEST(AVAssetWriter, PulledPicturesAndSoundMakeTheMovieTheSettingsAsk)
{
    struct Case {
        const char* name;
        std::string_view fileType;
        bool network;
        bool withAudio;
        int width;
        int height;
        OSType poolFormat;
        const char* brand;
    } cases[] = {
        { "odd.mp4", AVFileTypeMPEG4, true, true, 359, 202, kCVPixelFormatType_32BGRA, "isom" },
        { "silent.mov", AVFileTypeQuickTimeMovie, false, false, 160, 90,
            kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, "qt  " },
    };
    TemporaryFolder folder;
    CGAffineTransform portrait { 0, 1, -1, 0, 0, 0 };
    for (auto& c : cases) {
        std::string path = folder / c.name;
        auto pieces = makeWriter(path, c.fileType, c.width, c.height, c.withAudio, c.poolFormat);
        pieces.writer->setShouldOptimizeForNetworkUse(c.network);
        pieces.video->setTransform(portrait);
        pieces.writer->setMetadata(
            NSArray::array({ AVMetadataItem::item(nsstr(AVMetadataFormatQuickTimeMetadata), nsstr("title"),
                nsstr(AVMetadataCommonKeyTitle), nsstr("Pier")) }));
        EXPECT_EQ(pieces.writer->status(), AVAssetWriterStatus::Unknown);
        // No pool before writing starts.
        EXPECT_FALSE(pieces.adaptor->pixelBufferPool());
        auto seen = writeClip(
            *pieces.writer, pieces.video.get(), pieces.adaptor.get(), pieces.audio.get(), 1.0, kCMTimeZero);
        EXPECT_EQ(seen, AVAssetWriterStatus::Completed) << c.name;
        EXPECT_FALSE(pieces.writer->error()) << c.name;

        auto movie = probeMovie(path);
        EXPECT_EQ(movie.video["codec_name"], "h264") << c.name;
        // Odd sides come out one smaller.
        EXPECT_EQ(movie.video.integer("width"), c.width - c.width % 2) << c.name;
        EXPECT_EQ(movie.video.integer("height"), c.height - c.height % 2) << c.name;
        EXPECT_EQ(movie.video["profile"], "High") << c.name;
        EXPECT_EQ(movie.video.integer("has_b_frames"), 0) << c.name;
        EXPECT_NEAR(movie.video.number("duration"), 1.0, 1.0 / 30 + 1e-6) << c.name;
        EXPECT_EQ(movie.hasAudio, c.withAudio) << c.name;
        if (c.withAudio) {
            EXPECT_EQ(movie.audio["codec_name"], "aac");
            EXPECT_EQ(movie.audio.integer("channels"), 2);
            EXPECT_EQ(movie.audio.integer("sample_rate"), 44100);
            EXPECT_NEAR(movie.audio.number("duration"), 1.0, 0.05);
        }
        EXPECT_EQ(movie.format["major_brand"], c.brand) << c.name;
        EXPECT_EQ(movie.format["title"], "Pier") << c.name;
        EXPECT_EQ(moovBeforeMdat(TemporaryFolder::read(path)), c.network) << c.name;
        auto probed = avprobe::probeFile(path);
        ASSERT_TRUE(probed.probe);
        EXPECT_EQ(probed.probe->tracks[0].preferredTransform, portrait) << c.name;
    }
}

TEST(AVAssetWriter, TheSessionsStartIsTheFilesZeroAndItsEndCutsWhatFollows)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        CMTime end;
        double duration;
    } cases[] = {
        { "whole.mp4", kCMTimeInvalid, 1.0 },
        { "cut.mp4", CMTimeMake(105, 10), 0.5 },
    };
    for (auto& c : cases) {
        std::string path = folder / c.name;
        auto pieces = makeWriter(path, AVFileTypeMPEG4, 64, 48, false);
        CMTime origin = CMTimeMake(10, 1);
        if (c.end.flags & kCMTimeFlags_Valid) {
            // The end is set once the session runs; writeClip starts it, so set it from the feed.
            ASSERT_TRUE(pieces.writer->startWriting());
            pieces.writer->startSessionAtSourceTime(origin);
            pieces.writer->endSessionAtSourceTime(c.end);
            auto pool = pieces.adaptor->pixelBufferPool();
            for (int frame = 0; frame < 30; ++frame) {
                while (!pieces.video->isReadyForMoreMediaData())
                    std::this_thread::yield();
                ASSERT_TRUE(
                    pieces.adaptor->appendPixelBuffer(pool->makeBuffer(), CMTimeMake(300 + frame, 30)));
            }
            Latch done;
            pieces.writer->finishWritingWithCompletionHandler([&] { done.open(); });
            done.wait();
        } else {
            writeClip(*pieces.writer, pieces.video.get(), pieces.adaptor.get(), nullptr, 1.0, origin);
        }
        EXPECT_EQ(pieces.writer->status(), AVAssetWriterStatus::Completed) << c.name;
        auto movie = probeMovie(path);
        EXPECT_NEAR(movie.video.number("start_time"), 0, 1e-6) << c.name;
        EXPECT_NEAR(movie.video.number("duration"), c.duration, 1.0 / 30 + 1e-6) << c.name;
    }
}

TEST(AVAssetWriter, SoundIsCutToTheSession)
{
    TemporaryFolder folder;
    std::string path = folder / "cut.m4a";
    auto writer = AVAssetWriter::assetWriterWithURL(NSURL::fileURLWithPath(path), AVFileTypeMPEG4);
    auto audio = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, aacSettings());
    writer->addInput(audio);
    ASSERT_TRUE(writer->startWriting());
    // Two seconds of tone from 0; the session keeps 1 s to 1.5 s of it.
    writer->startSessionAtSourceTime(CMTimeMake(1, 1));
    writer->endSessionAtSourceTime(CMTimeMake(3, 2));
    for (int64_t start = 0; start < 2 * 44100; start += 1024) {
        while (!audio->isReadyForMoreMediaData())
            std::this_thread::yield();
        ASSERT_TRUE(audio->appendSampleBuffer(toneBuffer(start, kCMTimeZero).get()));
    }
    Latch done;
    writer->finishWritingWithCompletionHandler([&] { done.open(); });
    done.wait();
    ASSERT_EQ(writer->status(), AVAssetWriterStatus::Completed);
    auto movie = probeMovie(path);
    ASSERT_TRUE(movie.hasAudio);
    EXPECT_NEAR(movie.audio.number("duration"), 0.5, 0.03);
}

TEST(AVAssetWriter, SettingsItCannotEncodeAndAnExistingFileFailTheStart)
{
    TemporaryFolder folder;
    auto hevc = NSDictionary::dictionary({
        { nsstr(AVVideoCodecKey), nsstr(AVVideoCodecTypeHEVC) },
        { nsstr(AVVideoWidthKey), NSNumber::numberWithInt(64) },
        { nsstr(AVVideoHeightKey), NSNumber::numberWithInt(48) },
    });
    auto sizeless = NSDictionary::dictionary({ { nsstr(AVVideoCodecKey), nsstr(AVVideoCodecH264) } });
    auto pcm = NSDictionary::dictionary({
        { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatLinearPCM) },
    });
    struct Case {
        const char* name;
        std::string_view mediaType;
        rt::Ref<NSDictionary> settings;
        bool existing;
        long code;
    } cases[] = {
        { "existing file", AVMediaTypeVideo, h264Settings(64, 48), true, AVErrorFileAlreadyExists },
        { "no settings", AVMediaTypeVideo, nullptr, false, AVErrorExportFailed },
        { "no size", AVMediaTypeVideo, sizeless, false, AVErrorExportFailed },
        { "hevc", AVMediaTypeVideo, hevc, false, AVErrorEncoderNotFound },
        { "pcm", AVMediaTypeAudio, pcm, false, AVErrorEncoderNotFound },
    };
    for (auto& c : cases) {
        std::string path = folder / (std::string(c.name) + ".mp4");
        if (c.existing)
            folder.write(std::string(c.name) + ".mp4", "an older movie");
        auto writer = AVAssetWriter::assetWriterWithURL(NSURL::fileURLWithPath(path), AVFileTypeMPEG4);
        ASSERT_TRUE(writer);
        writer->addInput(AVAssetWriterInput::assetWriterInputWithMediaType(c.mediaType, c.settings));
        EXPECT_FALSE(writer->startWriting()) << c.name;
        EXPECT_EQ(writer->status(), AVAssetWriterStatus::Failed) << c.name;
        ASSERT_TRUE(writer->error()) << c.name;
        EXPECT_EQ(writer->error()->domain()->utf8(), AVFoundationErrorDomain) << c.name;
        EXPECT_EQ(writer->error()->code(), c.code) << c.name;
        if (c.existing)
            EXPECT_EQ(TemporaryFolder::read(path), "an older movie");
        else
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    // Writers are only made for local files of the movie types.
    rt::Ref<NSError> error;
    EXPECT_FALSE(AVAssetWriter::assetWriterWithURL(
        NSURL::URLWithString("https://example.com/a.mp4"), AVFileTypeMPEG4, &error));
    EXPECT_TRUE(error);
    error = nullptr;
    EXPECT_FALSE(AVAssetWriter::assetWriterWithURL(
        NSURL::fileURLWithPath(folder / "a.txt"), "public.plain-text", &error));
    EXPECT_TRUE(error);
}

TEST(AVAssetWriter, WhatInputsTakeAndWhen)
{
    TemporaryFolder folder;
    auto pieces = makeWriter(folder / "rules.mp4", AVFileTypeMPEG4, 32, 32, true);
    auto picture = CMSampleBuffer::makeWithImageBuffer(
        CVPixelBuffer::create(32, 32, kCVPixelFormatType_32BGRA), kCMTimeZero);
    auto sound = toneBuffer(0, kCMTimeZero);
    // One input of each kind.
    EXPECT_FALSE(pieces.writer->canAddInput(
        AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, h264Settings(32, 32)).get()));
    // Nothing before writing starts, nor before the session does.
    EXPECT_FALSE(pieces.video->isReadyForMoreMediaData());
    EXPECT_FALSE(pieces.video->appendSampleBuffer(picture.get()));
    ASSERT_TRUE(pieces.writer->startWriting());
    EXPECT_FALSE(pieces.writer->canAddInput(
        AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, aacSettings()).get()));
    EXPECT_TRUE(pieces.video->isReadyForMoreMediaData());
    EXPECT_FALSE(pieces.video->appendSampleBuffer(picture.get()));
    pieces.writer->startSessionAtSourceTime(kCMTimeZero);
    // Each input takes its own kind only.
    EXPECT_FALSE(pieces.video->appendSampleBuffer(sound.get()));
    EXPECT_FALSE(pieces.audio->appendSampleBuffer(picture.get()));
    EXPECT_TRUE(pieces.video->appendSampleBuffer(picture.get()));
    EXPECT_TRUE(pieces.audio->appendSampleBuffer(sound.get()));
    // Nothing once finished.
    pieces.audio->markAsFinished();
    EXPECT_FALSE(pieces.audio->isReadyForMoreMediaData());
    EXPECT_FALSE(pieces.audio->appendSampleBuffer(sound.get()));
    Latch done;
    pieces.writer->finishWritingWithCompletionHandler([&] { done.open(); });
    done.wait();
    EXPECT_EQ(pieces.writer->status(), AVAssetWriterStatus::Completed);
    EXPECT_FALSE(pieces.video->appendSampleBuffer(picture.get()));
}

TEST(AVAssetWriter, APictureWhoseTimeDoesNotGrowIsRefusedAndFailsTheWriter)
{
    TemporaryFolder folder;
    // Times in microseconds from the session's start; the track's clock ticks 90,000 times a second.
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        int refused; // the append answered NO; -1: none
    } cases[] = {
        { "growing.mp4", { 0, 33'333, 66'667, 100'000 }, -1 },
        { "before the session, then on", { -33'333, 0, 33'333 }, -1 },
        { "the same time twice", { 0, 33'333, 33'333, 66'667 }, 2 },
        { "back in time", { 0, 33'333, 66'667, 33'333, 100'000 }, 3 },
        { "the same tick of the clock", { 0, 33'333, 33'334 }, 2 },
        { "back to before the session", { 0, -33'333 }, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder / (std::to_string(&c - cases) + ".mp4");
        auto pieces = makeWriter(path, AVFileTypeMPEG4, 64, 48, false);
        ASSERT_TRUE(pieces.writer->startWriting());
        pieces.writer->startSessionAtSourceTime(kCMTimeZero);
        auto pool = pieces.adaptor->pixelBufferPool();
        std::vector<bool> answers;
        for (int64_t time : c.times)
            answers.push_back(
                pieces.adaptor->appendPixelBuffer(pool->makeBuffer(), CMTimeMake(time, 1'000'000)));
        for (size_t i = 0; i < answers.size(); ++i)
            EXPECT_EQ(answers[i], c.refused < 0 || int(i) < c.refused) << "append " << i;
        Latch done;
        pieces.writer->finishWritingWithCompletionHandler([&] { done.open(); });
        done.wait();
        if (c.refused < 0) {
            EXPECT_EQ(pieces.writer->status(), AVAssetWriterStatus::Completed);
            auto movie = probeMovie(path);
            size_t taken = std::count_if(c.times.begin(), c.times.end(), [](int64_t t) { return t >= 0; });
            EXPECT_EQ(movie.video.integer("nb_frames"), int(taken));
            continue;
        }
        EXPECT_EQ(pieces.writer->status(), AVAssetWriterStatus::Failed);
        auto error = pieces.writer->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), AVErrorUnknown);
        EXPECT_NE(error->describe().find("does not come after the one before it"), std::string::npos)
            << error->describe();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(AVAssetWriter, CancellingStopsTheFeedAndRemovesTheFile)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        bool started;
    } cases[] = { { "writing.mp4", true }, { "unstarted.mp4", false } };
    for (auto& c : cases) {
        std::string path = folder / c.name;
        auto pieces = makeWriter(path, AVFileTypeMPEG4, 64, 48, false);
        std::atomic<int> calls { 0 };
        if (c.started) {
            ASSERT_TRUE(pieces.writer->startWriting());
            pieces.writer->startSessionAtSourceTime(kCMTimeZero);
            auto pool = pieces.adaptor->pixelBufferPool();
            for (int frame = 0; frame < 5; ++frame)
                pieces.adaptor->appendPixelBuffer(pool->makeBuffer(), CMTimeMake(frame, 30));
            EXPECT_TRUE(std::filesystem::exists(path));
        }
        pieces.writer->cancelWriting();
        EXPECT_EQ(pieces.writer->status(), AVAssetWriterStatus::Cancelled) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_FALSE(pieces.video->isReadyForMoreMediaData());
        // A block given now is never run.
        pieces.video->requestMediaDataWhenReadyOnQueue(dsp::Queue::serial("late"), [&] { ++calls; });
        EXPECT_FALSE(pieces.adaptor->appendPixelBuffer(
            CVPixelBuffer::create(64, 48, kCVPixelFormatType_32BGRA), kCMTimeZero));
        // The writer stays cancelled, and a finish after it reports so.
        Latch finished;
        pieces.writer->finishWritingWithCompletionHandler([&] { finished.open(); });
        finished.wait();
        EXPECT_EQ(pieces.writer->status(), AVAssetWriterStatus::Cancelled);
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
}

TEST(AVAssetWriter, AppendsToAFullQueueDropInRealTimeAndOtherwiseWaitForRoom)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        bool realTime;
    } cases[] = { { "camera.mp4", true }, { "file.mp4", false } };
    for (auto& c : cases) {
        std::string path = folder / c.name;
        auto pieces = makeWriter(path, AVFileTypeMPEG4, 64, 48, false);
        pieces.video->setExpectsMediaDataInRealTime(c.realTime);
        ASSERT_TRUE(pieces.writer->startWriting());
        pieces.writer->startSessionAtSourceTime(kCMTimeZero);
        auto pool = pieces.adaptor->pixelBufferPool();
        // An encoder that has fallen behind: the queue fills as far as readiness allows.
        pieces.writer->holdEncodingForTesting(true);
        int queued = 0;
        while (pieces.video->isReadyForMoreMediaData())
            ASSERT_TRUE(pieces.adaptor->appendPixelBuffer(pool->makeBuffer(), CMTimeMake(queued++, 30)));
        int written = queued;
        if (c.realTime) {
            // A caller that ignores readiness has what does not fit dropped, at once.
            for (int frame = queued; frame < queued + 40; ++frame)
                EXPECT_FALSE(pieces.adaptor->appendPixelBuffer(pool->makeBuffer(), CMTimeMake(frame, 30)))
                    << frame;
            pieces.writer->holdEncodingForTesting(false);
        } else {
            // Otherwise its append waits until the worker has taken a sample, and nothing is lost.
            std::atomic<bool> returned { false };
            bool answer = false;
            std::thread late([&] {
                answer = pieces.adaptor->appendPixelBuffer(pool->makeBuffer(), CMTimeMake(queued, 30));
                returned = true;
            });
            // Never returns while the worker is held; the pause only gives a wrong append the
            // time to show itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(returned);
            pieces.writer->holdEncodingForTesting(false);
            late.join();
            EXPECT_TRUE(answer);
            ++written;
        }
        Latch done;
        pieces.writer->finishWritingWithCompletionHandler([&] { done.open(); });
        done.wait();
        ASSERT_EQ(pieces.writer->status(), AVAssetWriterStatus::Completed) << c.name;
        std::string frames = run("ffprobe -v error -select_streams v -count_packets -show_entries "
                                 "stream=nb_read_packets -of csv=p=0 "
            + shellQuoted(path) + " 2>/dev/null");
        EXPECT_EQ(std::atoi(frames.c_str()), written) << c.name;
    }
}

TEST(AVAssetWriter, PullingClientsAreToldOnceMoreWhenTheWriterFailsOrIsCancelled)
{
    TemporaryFolder folder;
    // What one pulling client saw; shared with its block, which may outlive the case.
    struct Client {
        Latch stopped;
        std::atomic<long> status { -1 };
        std::atomic<bool> readyAtTheEnd { true };
    };
    struct Case {
        const char* name;
        bool fail;
        AVAssetWriterStatus expected;
    } cases[] = {
        { "failed.mp4", true, AVAssetWriterStatus::Failed },
        { "cancelled.mp4", false, AVAssetWriterStatus::Cancelled },
    };
    auto diskFull = NSError::error(AVFoundationErrorDomain, AVErrorUnknown);
    for (auto& c : cases) {
        std::string path = folder / c.name;
        auto pieces = makeWriter(path, AVFileTypeMPEG4, 64, 48, true);
        ASSERT_TRUE(pieces.writer->startWriting());
        pieces.writer->startSessionAtSourceTime(kCMTimeZero);
        pieces.writer->holdEncodingForTesting(true);
        // Clients that append while their input is ready and stop only when the writer has.
        auto pull = [writer = pieces.writer](rt::Ref<AVAssetWriterInput> input, auto makeSample) {
            auto client = std::make_shared<Client>();
            auto next = std::make_shared<int64_t>(0);
            input->requestMediaDataWhenReadyOnQueue(
                dsp::Queue::serial("pulling client"), [writer, input, client, next, makeSample] {
                    while (input->isReadyForMoreMediaData())
                        input->appendSampleBuffer(makeSample((*next)++).get());
                    auto status = writer->status();
                    if (status == AVAssetWriterStatus::Failed || status == AVAssetWriterStatus::Cancelled) {
                        client->status = static_cast<long>(status);
                        client->readyAtTheEnd = input->isReadyForMoreMediaData();
                        client->stopped.open();
                    }
                });
            return client;
        };
        auto video = pull(pieces.video, [](int64_t frame) {
            return CMSampleBuffer::makeWithImageBuffer(
                CVPixelBuffer::create(64, 48, kCVPixelFormatType_32BGRA), CMTimeMake(frame, 30));
        });
        auto audio = pull(pieces.audio, [](int64_t chunk) { return toneBuffer(chunk * 1024, kCMTimeZero); });
        // Both clients wait for room that the held worker does not make.
        while (pieces.video->isReadyForMoreMediaData() || pieces.audio->isReadyForMoreMediaData())
            std::this_thread::yield();
        if (c.fail)
            pieces.writer->failNextSampleForTesting(diskFull);
        else
            pieces.writer->cancelWriting();
        pieces.writer->holdEncodingForTesting(false);
        for (auto* client : { video.get(), audio.get() }) {
            client->stopped.wait();
            EXPECT_EQ(client->status, static_cast<long>(c.expected)) << c.name;
            EXPECT_FALSE(client->readyAtTheEnd) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        if (c.fail) {
            EXPECT_EQ(pieces.writer->error(), diskFull);
            // A block given after the failure is told too.
            Latch told;
            pieces.video->requestMediaDataWhenReadyOnQueue(
                dsp::Queue::serial("late client"), [&] { told.open(); });
            told.wait();
        }
    }
}

} // namespace
