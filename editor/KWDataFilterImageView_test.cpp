#include "editor/KWDataFilterImageView.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

namespace {

rt::Ref<UIImage> colourImage(size_t width, size_t height, uint8_t red)
{
    return UIImage::imageWithCGImage(CGImage::filled(width, height, { red, 0, 0, 255 }));
}

} // namespace

TEST(DataFilterImageViewTest, RendersTheStillPictureUprightAtScaleOne)
{
    auto view = rt::make<KWDataFilterImageView>(CGRectMake(0, 0, 50, 50));
    EXPECT_FALSE(view->renderedUIImage());
    // Stored 6 x 2 pixels at scale 2, shown turned a quarter clockwise.
    auto picture = UIImage::imageWithCGImageScaleOrientation(
        CGImage::filled(6, 2, { 0, 0, 255, 255 }), 2, UIImageOrientationRight);
    view->setImageByUIImage(picture);
    auto rendered = view->renderedUIImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->scale(), 1);
    EXPECT_EQ(rendered->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(rendered->size(), CGSizeMake(2, 6));
    EXPECT_EQ(rendered->CGImage()->pixelAt(1, 5), (cg::PixelRGBA { 0, 0, 255, 255 }));
}

TEST(DataFilterImageViewTest, RendersAnAnimationFrameByFrame)
{
    struct Case {
        rt::Ref<NSArray> durations;
        double total;
    };
    auto listed = NSArray::array({ NSNumber::numberWithDouble(0.5), NSNumber::numberWithDouble(0.25) });
    // A list shorter than the frames repeats, in playing and in the whole duration alike:
    // 0.5, 0.25, 0.5, 0.25, 0.5.
    for (const Case& c : { Case { nullptr, 1 }, Case { listed, 2 }, Case { NSArray::array({}), 1 } }) {
        auto view = rt::make<KWDataFilterImageView>(CGRectMake(0, 0, 10, 10));
        std::vector<rt::Ref<UIImage>> frames;
        for (uint8_t i = 0; i < 5; ++i)
            frames.push_back(colourImage(3, 2, static_cast<uint8_t>(40 * i)));
        view->setImageByUIImage(UIImage::animatedImageWithImages(frames, 1), c.durations);
        EXPECT_EQ(view->frameCount(), 5);
        EXPECT_FLOAT_EQ(view->frameDurationAtIndex(7), c.durations && c.durations->count() ? 0.25f : 0.2f);
        auto rendered = view->renderedAnimatedUIImage();
        ASSERT_TRUE(rendered);
        ASSERT_EQ(rendered->images().size(), 5u);
        EXPECT_NEAR(rendered->duration(), c.total, 1e-6);
        EXPECT_EQ(rendered->images()[3]->CGImage()->pixelAt(0, 0).r, 120);
    }
}

TEST(DataFilterImageViewTest, AStillImageAfterAnAnimationRendersItself)
{
    auto view = rt::make<KWDataFilterImageView>(CGRectMake(0, 0, 10, 10));
    view->setImageByUIImage(
        UIImage::animatedImageWithImages({ colourImage(3, 2, 10), colourImage(3, 2, 20) }, 1));
    view->setImageByUIImage(colourImage(4, 4, 200));
    auto rendered = view->renderedAnimatedUIImage();
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(rendered->images().empty());
    EXPECT_EQ(rendered->size(), CGSizeMake(4, 4));
    EXPECT_EQ(rendered->CGImage()->pixelAt(0, 0).r, 200);
}

TEST(DataFilterImageViewTest, TheFilterTypeIsItsEditData)
{
    auto view = rt::make<KWDataFilterImageView>();
    EXPECT_FALSE(view->data());
    view->setData(NSDictionary::dictionary(
        { { NSString::string("KWDataFilterImageViewData"), NSNumber::numberWithInt(3) } }));
    EXPECT_EQ(view->type(), 3u);
    auto data = view->data();
    ASSERT_TRUE(data);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(data->objectForKey("KWDataFilterImageViewData"))->intValue(), 3);
    view->setData(nullptr);
    EXPECT_EQ(view->type(), 0u);
    EXPECT_FALSE(view->data());
}
