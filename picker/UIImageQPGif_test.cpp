// Animated GIFs for the preview: sampling of long GIFs with stretched delays, short delays, and
// what is no GIF.
#include "picker/UIImageQPGif.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

rt::Ref<NSData> qpGifOf(size_t frames, uint16_t delay)
{
    std::vector<uint8_t> pixels(2 * 2 * 4, 255);
    cg::GIFFrame frame { CGImage::create(2, 2, pixels, ImageOpacity::Opaque), delay };
    std::vector<cg::GIFFrame> all(frames, frame);
    auto bytes = cg::encodeGIF(all, 0);
    return bytes ? NSData::dataWithBytes(*bytes) : nullptr;
}

} // namespace

TEST(UIImageQPGifTest, LongGIFsAreSampledWithTheirDelaysStretched)
{
    struct Case {
        size_t frames;
        uint16_t delay; // hundredths
        size_t kept;
        double duration;
    };
    const Case cases[] = {
        // Every third frame, each delay tripled.
        { 600, 5, 200, 200 * 0.05 * 3 },
        { 250, 5, 250, 250 * 0.05 },
        { 300, 5, 150, 150 * 0.05 * 2 },
        // A delay of a hundredth shows as a tenth.
        { 3, 1, 3, 0.3 },
        // No delay stored at all: a tenth each.
        { 4, 0, 4, 0.4 },
    };
    for (const auto& c : cases) {
        auto data = qpGifOf(c.frames, c.delay);
        ASSERT_TRUE(data);
        auto image = UIImageQPGif::sd_qp_animatedGIFWithData(data);
        ASSERT_TRUE(image) << c.frames;
        EXPECT_EQ(image->images().size(), c.kept) << c.frames;
        EXPECT_NEAR(image->duration(), c.duration, 1e-3) << c.frames;
        EXPECT_EQ(image->images()[0]->scale(), cg::mainScreenScale());
    }
    EXPECT_EQ(UIImageQPGif::samplingStep(600, 0), 3u);
    EXPECT_EQ(UIImageQPGif::samplingStep(600, 1000), 1u);
    EXPECT_EQ(UIImageQPGif::samplingStep(1000, 9), 111u);
}

TEST(UIImageQPGifTest, OneFrameIsAStillImageAndWhatIsNoImageIsNothing)
{
    auto still = UIImageQPGif::sd_qp_animatedGIFWithData(qpGifOf(1, 5));
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->images().empty());
    EXPECT_EQ(still->size(), (CGSize { 2, 2 }));
    EXPECT_FALSE(UIImageQPGif::sd_qp_animatedGIFWithData(nullptr));
    EXPECT_FALSE(UIImageQPGif::sd_qp_animatedGIFWithData(NSData::dataWithText("GIF89a but not really")));

    auto source = CGImageSourceCreateWithData(qpGifOf(2, 1), nullptr);
    EXPECT_FLOAT_EQ(UIImageQPGif::sd_frameDurationAtIndex(0, source.get()), 0.1f);
    source = CGImageSourceCreateWithData(qpGifOf(2, 7), nullptr);
    EXPECT_FLOAT_EQ(UIImageQPGif::sd_frameDurationAtIndex(1, source.get()), 0.07f);
    EXPECT_FLOAT_EQ(UIImageQPGif::sd_frameDurationAtIndex(5, source.get()), 0.1f);
    EXPECT_FLOAT_EQ(UIImageQPGif::sd_frameDurationAtIndex(0, nullptr), 0.1f);
}

TEST(UIImageQPGifTest, UIImageAnswersBothMethodsBySelector)
{
    auto animated = rt::send<rt::Ref<UIImage>>(
        UIImage::staticClass(), rt::sel("sd_qp_animatedGIFWithData:"), qpGifOf(3, 4));
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->images().size(), 3u);
    EXPECT_NEAR(animated->duration(), 0.12, 1e-3);
    EXPECT_FALSE(rt::send<rt::Ref<UIImage>>(
        UIImage::staticClass(), rt::sel("sd_qp_animatedGIFWithData:"), rt::Ref<NSData>()));

    auto source = CGImageSourceCreateWithData(qpGifOf(2, 7), nullptr);
    EXPECT_FLOAT_EQ(rt::send<float>(UIImage::staticClass(), rt::sel("sd_frameDurationAtIndex:source:"),
                        static_cast<unsigned long>(1), source),
        0.07f);
}
