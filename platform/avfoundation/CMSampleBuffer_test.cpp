#include "platform/avfoundation/CMSampleBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CMSampleBuffer, PictureKeepsItsBufferAndTimes)
{
    auto pixels = CVPixelBuffer::create(8, 6, kCVPixelFormatType_32BGRA);
    auto sample = CMSampleBuffer::makeWithImageBuffer(pixels, CMTimeMake(7, 30), CMTimeMake(1, 30));
    ASSERT_TRUE(sample);
    EXPECT_EQ(CMSampleBufferGetImageBuffer(sample.get()), pixels.get());
    EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(sample.get()), CMTimeMake(7, 30));
    EXPECT_EQ(CMSampleBufferGetDuration(sample.get()), CMTimeMake(1, 30));
    EXPECT_EQ(CMSampleBufferGetNumSamples(sample.get()), 1);
    EXPECT_EQ(CMSampleBufferGetTotalSampleSize(sample.get()), pixels->dataSize());
    EXPECT_FALSE(sample->isAudio());
    EXPECT_TRUE(sample->audioBytes().empty());
    EXPECT_TRUE(sample->int16Samples().empty());
}

TEST(CMSampleBuffer, AudioDurationIsItsFramesAtTheRate)
{
    std::vector<int16_t> stereo { 1, -1, 2, -2, 3, -3 };
    auto sample = CMSampleBuffer::makeWithAudio(stereo.data(), 3, 44100, 2, CMTimeMake(44100, 44100));
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->isAudio());
    EXPECT_EQ(CMSampleBufferGetImageBuffer(sample.get()), nullptr);
    EXPECT_EQ(CMSampleBufferGetNumSamples(sample.get()), 3);
    EXPECT_EQ(CMSampleBufferGetDuration(sample.get()), CMTimeMake(3, 44100));
    EXPECT_EQ(CMSampleBufferGetTotalSampleSize(sample.get()), 12u);
    auto samples = sample->int16Samples();
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.end()), stereo);
    EXPECT_TRUE(sample->float32Samples().empty());

    std::vector<float> mono { 0.5f, -0.25f };
    auto floats = CMSampleBuffer::makeWithAudio(mono.data(), 2, 8000, 1, kCMTimeZero);
    ASSERT_TRUE(floats);
    EXPECT_EQ(floats->audioFormat().sampleFormat, CMAudioSampleFormat::Float32);
    EXPECT_EQ(floats->float32Samples()[1], -0.25f);
    EXPECT_EQ(floats->duration(), CMTimeMake(2, 8000));
}

TEST(CMSampleBuffer, RefusesWhatIsNotASample)
{
    auto pixels = CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    EXPECT_FALSE(CMSampleBuffer::makeWithImageBuffer(nullptr, kCMTimeZero));
    EXPECT_FALSE(CMSampleBuffer::makeWithImageBuffer(pixels, kCMTimeInvalid));
    EXPECT_FALSE(CMSampleBuffer::makeWithImageBuffer(pixels, kCMTimeIndefinite));

    const CMAudioFormat stereo16 { 48000, 2, CMAudioSampleFormat::Int16 };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        CMAudioFormat format;
        CMTime time;
    } cases[] = {
        { "part of a frame", std::vector<uint8_t>(6), stereo16, kCMTimeZero },
        { "no frames", {}, stereo16, kCMTimeZero },
        { "no rate", std::vector<uint8_t>(4), { 0, 2, CMAudioSampleFormat::Int16 }, kCMTimeZero },
        { "no channels", std::vector<uint8_t>(4), { 48000, 0, CMAudioSampleFormat::Int16 }, kCMTimeZero },
        { "negative channels", std::vector<uint8_t>(4), { 48000, -2, CMAudioSampleFormat::Int16 },
            kCMTimeZero },
        { "absurd channels", std::vector<uint8_t>(4000), { 48000, 1000, CMAudioSampleFormat::Int16 },
            kCMTimeZero },
        { "rate past a time scale", std::vector<uint8_t>(4), { 0x80000000u, 2, CMAudioSampleFormat::Int16 },
            kCMTimeZero },
        { "invalid time", std::vector<uint8_t>(4), stereo16, kCMTimeInvalid },
    };
    for (auto& c : cases)
        EXPECT_FALSE(CMSampleBuffer::makeWithAudio(std::move(c.bytes), c.format, c.time)) << c.name;
}

TEST(CMSampleBuffer, NullAndInvalidatedBuffersAnswerEmptyValues)
{
    EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(nullptr), kCMTimeInvalid);
    EXPECT_EQ(CMSampleBufferGetDuration(nullptr), kCMTimeInvalid);
    EXPECT_EQ(CMSampleBufferGetImageBuffer(nullptr), nullptr);
    EXPECT_EQ(CMSampleBufferGetNumSamples(nullptr), 0);
    EXPECT_FALSE(CMSampleBufferIsValid(nullptr));
    EXPECT_NE(CMSampleBufferInvalidate(nullptr), 0);

    auto sample = CMSampleBuffer::makeWithImageBuffer(
        CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA), kCMTimeZero);
    ASSERT_TRUE(sample);
    EXPECT_TRUE(CMSampleBufferIsValid(sample.get()));
    EXPECT_EQ(CMSampleBufferGetDuration(sample.get()), kCMTimeInvalid);
    EXPECT_EQ(CMSampleBufferInvalidate(sample.get()), 0);
    EXPECT_FALSE(CMSampleBufferIsValid(sample.get()));
}

} // namespace
