// The sticker library's settings and item views: the decoding helper turns photos upright, the data
// image view tells animated bytes from still ones, the animated view plays each frame for its own
// delay on the virtual clock, and the video view plays once its item is ready.
#include "editor/KWFilterGifView_test.h"
#include "editor/KWStickerItem.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRDataImageView.h"
#include "editor/unopened/stickers/KWMEGifView.h"
#include "editor/unopened/stickers/KWMEVideoView.h"
#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"
#include "editor/unopened/video/UnopenedClips_test.h"

#include "platform/avfoundation/AVPlayerLayer.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIScreen.h"

#include <future>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr cg::PixelRGBA kStickerRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kStickerGreen { 0, 255, 0, 255 };
constexpr cg::PixelRGBA kStickerBlue { 0, 0, 255, 255 };

// One GIF frame: its colour and the two delays its properties state (none: not written).
struct StickerGifFrame {
    cg::PixelRGBA colour;
    std::optional<double> unclamped;
    std::optional<double> delay;
};

rt::Ref<NSData> stickerGifData(const std::vector<StickerGifFrame>& frames)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, frames.size(), nullptr);
    for (const auto& frame : frames) {
        auto gif = NSMutableDictionary::dictionary();
        if (frame.unclamped)
            gif->setObject(
                NSNumber::numberWithDouble(*frame.unclamped), kCGImagePropertyGIFUnclampedDelayTime);
        if (frame.delay)
            gif->setObject(NSNumber::numberWithDouble(*frame.delay), kCGImagePropertyGIFDelayTime);
        auto properties
            = NSDictionary::dictionary({ { NSString::string(kCGImagePropertyGIFDictionary), gif } });
        CGImageDestinationAddImage(
            destination.get(), CGImage::filled(4, 2, frame.colour).get(), properties.get());
    }
    CGImageDestinationFinalize(destination.get());
    return data;
}

// A 40 × 20 JPEG, red on the left and blue on the right, stored with EXIF orientation `exif`.
rt::Ref<NSData> stickerJpegData(int exif)
{
    std::vector<uint8_t> pixels(40 * 20 * 4);
    for (size_t y = 0; y < 20; ++y) {
        for (size_t x = 0; x < 40; ++x) {
            cg::PixelRGBA colour = x < 20 ? kStickerRed : kStickerBlue;
            uint8_t* p = &pixels[(y * 40 + x) * 4];
            // Premultiplied BGRA, little-endian ARGB32.
            p[0] = colour.b;
            p[1] = colour.g;
            p[2] = colour.r;
            p[3] = 255;
        }
    }
    auto bitmap = CGImage::create(40, 20, std::move(pixels), ImageOpacity::Opaque);
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypeJPEG, 1, nullptr);
    auto properties = NSDictionary::dictionary(
        { { NSString::string(kCGImagePropertyOrientation), NSNumber::numberWithInt(exif) } });
    CGImageDestinationAddImage(destination.get(), bitmap.get(), properties.get());
    CGImageDestinationFinalize(destination.get());
    return data;
}

bool stickerNear(cg::PixelRGBA a, cg::PixelRGBA b)
{
    auto close = [](int x, int y) { return std::abs(x - y) < 40; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

cg::PixelRGBA stickerShown(UIView& view)
{
    auto contents = view.layer()->contents();
    return contents ? contents->pixelAt(0, 0) : cg::PixelRGBA {};
}

TEST(JRConfigToolTest, DefaultsNilColoursAndFree)
{
    auto config = JRConfigTool::shareInstance();
    EXPECT_EQ(JRConfigTool::shareInstance(), config);
    config->setSelectTitleColor(nullptr);
    EXPECT_TRUE(config->selectTitleColor()->isEqual(UIColor::redColor().get()));
    config->setNormalTitleColor(nullptr);
    EXPECT_TRUE(config->normalTitleColor()->isEqual(UIColor::whiteColor().get()));
    config->setItemSize({ 10, 10 });
    config->setItemMargin(3);

    JRConfigTool::free();
    auto fresh = JRConfigTool::shareInstance();
    EXPECT_NE(fresh, config);
    EXPECT_TRUE(fresh->selectTitleColor()->isEqual(UIColor::redColor().get()));
    EXPECT_TRUE(fresh->normalTitleColor()->isEqual(UIColor::whiteColor().get()));
    EXPECT_EQ(fresh->itemSize(), (CGSize { 80, 80 }));
    EXPECT_EQ(fresh->itemMargin(), 10);
    EXPECT_FALSE(fresh->normalImage());
    EXPECT_FALSE(fresh->failureImage());
    EXPECT_FALSE(fresh->concurrentQueue().isSerial());
}

TEST(DataDecodedImageTest, TurnedPhotoComesOutUprightAtTheAskedSize)
{
    struct Case {
        int exif;
        CGSize target;
        CGSize pixels;
        cg::PixelRGBA top;
        cg::PixelRGBA bottom;
    };
    const Case cases[] = {
        // Orientation 6: the stored left (red) is the picture's top.
        { 6, { 0, 0 }, { 20, 40 }, kStickerRed, kStickerBlue },
        { 6, { 20, 40 }, { 20, 40 }, kStickerRed, kStickerBlue },
        { 6, { 10, 20 }, { 10, 20 }, kStickerRed, kStickerBlue },
        // Orientation 8: the stored left is the picture's bottom.
        { 8, { 10, 20 }, { 10, 20 }, kStickerBlue, kStickerRed },
        { 1, { 20, 10 }, { 20, 10 }, kStickerRed, kStickerRed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "exif " << c.exif << " target " << c.target.width);
        auto image = dataDecodedImageWithSize(stickerJpegData(c.exif).get(), c.target, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
        EXPECT_EQ(image->scale(), UIScreen::mainScreen()->scale());
        auto bitmap = image->CGImage();
        ASSERT_EQ(bitmap->width(), size_t(c.pixels.width));
        ASSERT_EQ(bitmap->height(), size_t(c.pixels.height));
        EXPECT_TRUE(stickerNear(bitmap->pixelAt(bitmap->width() / 4, bitmap->height() / 8), c.top));
        EXPECT_TRUE(stickerNear(bitmap->pixelAt(bitmap->width() / 4, bitmap->height() * 7 / 8), c.bottom));
    }
    for (const char* junk : { "", "GIF89a", "\xff\xd8\xff not a jpeg" })
        EXPECT_FALSE(dataDecodedImageWithSize(NSData::dataWithText(junk).get(), { 10, 10 }, 1)) << junk;
    EXPECT_FALSE(dataDecodedImageWithSize(nullptr, { 10, 10 }, 1));
}

TEST(DataDecodedImageTest, AFillIsCutToTheTarget)
{
    // Thin pictures from a server filled into a small target: the bitmap is the target, never the
    // whole picture scaled up to cover it.
    struct Case {
        size_t width, height;
        CGSize target;
    };
    const Case cases[] = {
        { 8, 2048, { 32, 16 } },
        { 2048, 8, { 16, 32 } },
        { 1, 4000, { 255, 255 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        auto data = NSMutableData::data();
        auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, 1, nullptr);
        CGImageDestinationAddImage(
            destination.get(), CGImage::filled(c.width, c.height, kStickerGreen).get(), nullptr);
        ASSERT_TRUE(CGImageDestinationFinalize(destination.get()));
        auto image = dataDecodedImageWithSize(data.get(), c.target, UIViewContentModeScaleAspectFill);
        ASSERT_TRUE(image);
        auto bitmap = image->CGImage();
        EXPECT_EQ(bitmap->width(), size_t(c.target.width));
        EXPECT_EQ(bitmap->height(), size_t(c.target.height));
        EXPECT_TRUE(stickerNear(bitmap->pixelAt(0, 0), kStickerGreen));
    }
}

TEST(JRDataImageViewTest, TellsAnimatedBytesAndDecodesOffTheMainThread)
{
    auto view = rt::make<JRDataImageView>(CGRect { { 0, 0 }, { 8, 4 } });
    auto decoded
        = [&] { return dsp::runUntil(dsp::Clock::now() + 30s, [&] { return bool(view->image()); }); };

    view->jr_dataForImage(
        stickerGifData({ { kStickerRed, 0.1, {} }, { kStickerGreen, 0.1, {} }, { kStickerBlue, 0.1, {} } }));
    EXPECT_TRUE(view->isGif());
    ASSERT_TRUE(decoded());
    EXPECT_TRUE(stickerNear(view->image()->CGImage()->pixelAt(0, 0), kStickerRed));

    auto before = view->image();
    view->jr_dataForImage(NSData::dataWithText("no picture"));
    EXPECT_FALSE(view->isGif());
    EXPECT_EQ(view->image(), before);

    view->jr_dataForImage(nullptr);
    EXPECT_FALSE(view->image());

    view->jr_dataForImage(stickerJpegData(1));
    EXPECT_FALSE(view->isGif());
    ASSERT_TRUE(decoded());
    EXPECT_EQ(view->image()->CGImage()->width(), 8u);
}

TEST(JRDataImageViewTest, ALaterDecodeOfEarlierBytesNeverReplacesTheLatestPicture)
{
    // The first bytes decode on a queue held shut until the later bytes are handled, as a reused
    // cell's previous sticker may finish last. Later bytes with a picture's signature and no body
    // have no frames: the earlier sticker must not show up either.
    struct Case {
        const char* name;
        rt::Ref<NSData> later;
        std::optional<cg::PixelRGBA> shown;
    };
    const Case cases[] = {
        { "a picture", stickerGifData({ { kStickerBlue, 0.1, {} } }), kStickerBlue },
        { "a signature alone",
            NSData::dataWithBytes(std::vector<uint8_t> { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' }), {} },
    };
    auto config = JRConfigTool::shareInstance();
    const dsp::Queue shared = config->concurrentQueue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = dsp::Queue::serial("JRDataImageViewTest.held");
        std::promise<void> open;
        held.async([gate = open.get_future().share()] { gate.wait(); });
        auto view = rt::make<JRDataImageView>(CGRect { { 0, 0 }, { 8, 4 } });
        config->setConcurrentQueue(held);
        view->jr_dataForImage(stickerGifData({ { kStickerRed, 0.1, {} } }));
        config->setConcurrentQueue(shared);
        view->jr_dataForImage(c.later);
        if (c.shown) {
            ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return bool(view->image()); }));
        }
        open.set_value();
        std::promise<void> drained;
        held.async([&] { drained.set_value(); });
        drained.get_future().wait();
        dsp::runUntilIdle();
        if (c.shown) {
            ASSERT_TRUE(view->image());
            EXPECT_TRUE(stickerNear(view->image()->CGImage()->pixelAt(0, 0), *c.shown));
        } else {
            EXPECT_FALSE(view->image());
        }
    }
}

class KWMEGifViewTest : public ::testing::Test {
protected:
    void tick(double seconds)
    {
        dsp::advance(
            std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds)));
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<KWMEGifView> m_view { rt::make<KWMEGifView>(CGRect { { 0, 0 }, { 4, 2 } }) };
};

TEST_F(KWMEGifViewTest, FrameDelaysAsTheFileStatesThem)
{
    m_view->setData(stickerGifData({
        { kStickerRed, 0.0, 0.0 }, // no delay at all: 0.1 s
        { kStickerGreen, 0.02, {} }, // the unclamped delay wins when it is not 0
        { kStickerBlue, 0.5, 0.5 },
    }));
    EXPECT_EQ(m_view->frameCount(), 3);
    EXPECT_TRUE(m_view->displayLink());
    EXPECT_FLOAT_EQ(m_view->frameDurationAtIndex(0), 0.1f);
    EXPECT_FLOAT_EQ(m_view->frameDurationAtIndex(1), 0.02f);
    EXPECT_FLOAT_EQ(m_view->frameDurationAtIndex(2), 0.5f);
    // Beyond the list: modulo its length.
    EXPECT_FLOAT_EQ(m_view->frameDurationAtIndex(4), 0.02f);
}

TEST_F(KWMEGifViewTest, AnimatedImageDurationsAreItsLengthOverItsFrames)
{
    struct Case {
        size_t frames;
        double duration;
        float each;
    };
    const Case cases[] = {
        { 10, 2.0, 0.2f },
        // A length that is no positive time plays as 0.1 s a frame.
        { 4, 0.0, 0.1f },
        { 4, -3.0, 0.1f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        std::vector<rt::Ref<UIImage>> frames;
        for (size_t k = 0; k < c.frames; ++k)
            frames.push_back(
                UIImage::imageWithCGImage(CGImage::filled(4, 2, k % 2 ? kStickerGreen : kStickerRed)));
        m_view->setImage(UIImage::animatedImageWithImages(frames, c.duration));
        EXPECT_EQ(m_view->frameCount(), long(c.frames));
        EXPECT_FLOAT_EQ(m_view->frameDurationAtIndex(3), c.each);
    }
}

TEST_F(KWMEGifViewTest, FirstFrameShowsOnceItsDelayHasPassed)
{
    auto previous = CGImage::filled(4, 2, kStickerBlue);
    m_view->layer()->setContents(previous);
    m_view->setData(stickerGifData({ { kStickerRed, 0.5, {} }, { kStickerGreen, 0.5, {} } }));
    tick(0.4);
    EXPECT_EQ(m_view->layer()->contents(), previous);
    tick(0.15);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerRed));
    EXPECT_EQ(m_view->index(), 1);
    tick(0.5);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerGreen));
    EXPECT_EQ(m_view->imageRefs().size(), 2u);
    tick(0.5);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerRed));

    m_view->stopGif();
    tick(1.0);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerRed));
    m_view->playGif();
    tick(0.5);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerGreen));
}

TEST_F(KWMEGifViewTest, TenFramesOverTwoSecondsStepEveryFifthOfASecond)
{
    std::vector<rt::Ref<UIImage>> frames;
    for (size_t k = 0; k < 10; ++k)
        frames.push_back(
            UIImage::imageWithCGImage(CGImage::filled(4, 2, k % 2 ? kStickerGreen : kStickerRed)));
    m_view->setImage(UIImage::animatedImageWithImages(frames, 2.0));
    tick(0.19);
    EXPECT_EQ(m_view->index(), 0);
    tick(0.04);
    EXPECT_EQ(m_view->index(), 1);
    tick(0.2);
    EXPECT_EQ(m_view->index(), 2);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerGreen));
}

TEST_F(KWMEGifViewTest, TickLongerThanACycleStepsOnAsFrameByFrame)
{
    auto red = UIImage::imageWithCGImage(CGImage::filled(4, 2, kStickerRed));
    auto green = UIImage::imageWithCGImage(CGImage::filled(4, 2, kStickerGreen));
    // 0.005 s a frame: one refresh (1/60 s) covers three frames and a third, over a cycle.
    m_view->setImage(UIImage::animatedImageWithImages({ red, green }, 0.01));
    tick(0.02); // one refresh
    // Red, green, red stepped over: the next is green, and red is on screen.
    EXPECT_EQ(m_view->index(), 1);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerRed));
}

TEST_F(KWMEGifViewTest, FrameWithoutPicturesIsNotCachedAndLeavesThePicture)
{
    auto empty = rt::make<UIImage>(nullptr, 1.0, UIImageOrientationUp);
    auto red = UIImage::imageWithCGImage(CGImage::filled(4, 2, kStickerRed));
    m_view->setImage(UIImage::animatedImageWithImages({ red, empty }, 0.2));
    tick(0.12);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerRed));
    tick(0.1);
    EXPECT_EQ(m_view->index(), 0);
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerRed));
    EXPECT_EQ(m_view->imageRefs().count(0), 1u);
    EXPECT_EQ(m_view->imageRefs().count(1), 0u);
}

TEST_F(KWMEGifViewTest, StillAndBrokenContentAndTheImageOnDemand)
{
    m_view->setData(stickerJpegData(1));
    EXPECT_FALSE(m_view->displayLink());
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return bool(m_view->layer()->contents()); }));
    EXPECT_TRUE(stickerNear(stickerShown(*m_view), kStickerRed));
    auto still = m_view->image();
    ASSERT_TRUE(still);
    EXPECT_NEAR(still->size().width * still->scale(), 40, 1e-9);

    // Bytes that are no picture clear what was shown.
    m_view->setData(NSData::dataWithText("not a picture"));
    EXPECT_EQ(m_view->frameCount(), 0);
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return !m_view->layer()->contents(); }));

    // A tick over no frames gives up on the content.
    devlog::Capture log;
    m_view->displayGif();
    EXPECT_TRUE(log.contains("Unable to interpret gif data"));
    EXPECT_FALSE(m_view->data());

    m_view->setData(stickerGifData({ { kStickerRed, 0.3, {} }, { kStickerGreen, 0.2, {} } }));
    auto animated = m_view->image();
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->images().size(), 2u);
    EXPECT_NEAR(animated->duration(), 0.5, 1e-6);
    m_view->setData(nullptr);
    EXPECT_FALSE(m_view->displayLink());
    EXPECT_EQ(m_view->frameCount(), 0);
}

TEST_F(KWMEGifViewTest, TheImageOfFramesOnAHugeCanvasStaysWithinTheDecodingBudget)
{
    struct Case {
        size_t frames;
        size_t images; // 0: frame 0 alone, as a still
    };
    // A 1000-pixel square canvas is 4 MB a frame: 67 frames fit the 256 MB budget, 68 do not.
    for (const Case& c : { Case { 3, 3 }, Case { 68, 0 } }) {
        SCOPED_TRACE(c.frames);
        m_view->setData(kwGifHostileData(1000, c.frames));
        ASSERT_EQ(m_view->frameCount(), long(c.frames));
        auto image = m_view->image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width * image->scale(), 1000);
        EXPECT_EQ(image->images().size(), c.images);
        size_t held = 0;
        for (const auto& frame : image->images())
            held += frame->CGImage()->bytes().size();
        EXPECT_LE(held, KWMEGifView::kDecodedFramesBudget);
        // Asked again, the same image: nothing is decoded twice.
        EXPECT_EQ(m_view->image(), image);
    }
}

TEST_F(KWMEGifViewTest, DisplayLinkDoesNotKeepTheViewAlive)
{
    rt::Weak<KWMEGifView> weak(m_view);
    m_view->setData(stickerGifData({ { kStickerRed, 0.1, {} }, { kStickerGreen, 0.1, {} } }));
    m_view = nullptr;
    EXPECT_FALSE(weak.lock());
    tick(0.5);
}

class KWMEVideoViewTest : public ::testing::Test {
protected:
    rt::Ref<AVAsset> clip()
    {
        return AVURLAsset::URLAssetWithURL(
            NSURL::fileURLWithPath(unopened_test::unopenedClip("noaudio.mp4")));
    }
};

TEST_F(KWMEVideoViewTest, PlaysWhenReadyAndStopsWithoutAnAsset)
{
    auto view = rt::make<KWMEVideoView>(CGRect { { 0, 0 }, { 64, 48 } });
    auto layer = rt::dynamicCast<AVPlayerLayer>(view->layer());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->videoGravity()->utf8(), AVLayerVideoGravityResizeAspect);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(CMTIME_IS_VALID(view->itemDuration()));

    view->setAsset(clip());
    ASSERT_TRUE(view->player());
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return view->isPlaying(); }));
    EXPECT_EQ(layer->player(), view->player());
    EXPECT_NEAR(CMTimeGetSeconds(view->itemDuration()), 1.0, 0.05);

    view->setAsset(nullptr);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(view->asset());
}

TEST(KWStickerItemDisplayViewTest, ImageAndVideoItemsGetTheLibrarysViews)
{
    auto image = UIImage::imageWithCGImage(CGImage::filled(30, 20, kStickerRed));
    auto imageItem = rt::make<KWStickerItem>()->init();
    imageItem->setImage(image);
    auto gifView = rt::dynamicCast<KWMEGifView>(imageItem->displayView());
    ASSERT_TRUE(gifView);
    EXPECT_EQ(gifView->frame(), (CGRect { { 0, 0 }, image->size() }));
    EXPECT_EQ(gifView->image(), image);

    auto videoItem = rt::make<KWStickerItem>()->init();
    videoItem->setAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(unopened_test::unopenedClip("noaudio.mp4"))));
    auto videoView = rt::dynamicCast<KWMEVideoView>(videoItem->displayView());
    ASSERT_TRUE(videoView);
    double width = UIScreen::mainScreen()->bounds().size.width;
    EXPECT_EQ(videoView->frame(), (CGRect { { 0, 0 }, { width, width * 48 / 64 } }));
    EXPECT_EQ(videoView->asset(), videoItem->asset());
}

} // namespace
