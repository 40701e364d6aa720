// The thin filters: made by Core Image name, their steps in order (overlay, callback, wrapped
// filter), sub-filters first, the switch, and the filtered display views they serve.
#include "editor/KWDataFilterImageView.h"
#include "editor/KWFilter.h"
#include "editor/KWFilterImageView.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

rt::Ref<CIImage> kwFilterTestPicture(cg::PixelRGBA colour)
{
    return CIImage::imageWithCGImage(CGImage::filled(2, 2, colour).get());
}

cg::PixelRGBA kwFilterTestPixel(const rt::Ref<CIImage>& image)
{
    auto bitmap = image ? image->renderCGImage(image->extent()) : nullptr;
    return bitmap ? bitmap->pixelAt(0, 0) : cg::PixelRGBA {};
}

} // namespace

TEST(KWFilterThinTest, AFilterIsMadeByCoreImageNameOrNotAtAll)
{
    auto invert = KWFilter::filterWithCIFilterName("CIColorInvert");
    ASSERT_TRUE(invert);
    EXPECT_TRUE(invert->enabled());
    ASSERT_TRUE(invert->CIFilter());
    EXPECT_EQ(invert->CIFilter()->name(), "CIColorInvert");
    EXPECT_FALSE(invert->name().empty());
    EXPECT_NE(invert->name(), "CIColorInvert"); // the display name
    EXPECT_FALSE(KWFilter::filterWithCIFilterName("CINoSuchFilter"));
    EXPECT_FALSE(KWFilter::filterWithCIFilterName(""));
    auto mutableFilter = KWMutableFilter::filterWithCIFilterName("CIColorInvert");
    ASSERT_TRUE(mutableFilter);
    EXPECT_TRUE(rt::dynamicCast<KWMutableFilter>(mutableFilter));
}

TEST(KWFilterThinTest, StepsRunOverlayCallbackThenTheWrappedFilter)
{
    auto filter = KWFilter::filterWithCIFilterName("CIColorInvert");
    ASSERT_TRUE(filter);
    std::vector<double> times;
    std::vector<cg::PixelRGBA> seenByCallback;
    filter->setCallback([&](const rt::Ref<CIImage>& image, double time) {
        times.push_back(time);
        seenByCallback.push_back(kwFilterTestPixel(image));
        return image;
    });
    // A half-transparent picture laid over an opaque blue overlay, then inverted.
    filter->setOverlayImage(kwFilterTestPicture({ 0, 0, 255, 255 }));
    auto out = filter->imageByProcessingImage(kwFilterTestPicture({ 255, 0, 0, 0 }), 2.5);
    ASSERT_EQ(times, std::vector<double> { 2.5 });
    EXPECT_EQ(seenByCallback[0], (cg::PixelRGBA { 0, 0, 255, 255 }));
    EXPECT_EQ(kwFilterTestPixel(out), (cg::PixelRGBA { 255, 255, 0, 255 }));

    filter->setEnabled(false);
    auto picture = kwFilterTestPicture({ 10, 20, 30, 255 });
    EXPECT_EQ(filter->imageByProcessingImage(picture, 0), picture);
    EXPECT_EQ(times.size(), 1u);
    EXPECT_FALSE(filter->imageByProcessingImage(nullptr, 0));
}

TEST(KWFilterThinTest, AMutableFilterRunsItsSubFiltersInOrderFirst)
{
    std::vector<std::string> order;
    auto record = [&order](const char* name) {
        return [&order, name](const rt::Ref<CIImage>& image, double) {
            order.push_back(name);
            return image;
        };
    };
    auto outer = KWMutableFilter::filterWithCIFilterName("CIColorInvert");
    ASSERT_TRUE(outer);
    outer->setCallback(record("own"));
    auto first = rt::make<KWFilter>();
    first->setCallback(record("first"));
    auto second = KWFilter::filterWithCIFilterName("CIColorInvert");
    second->setCallback(record("second"));
    outer->addSubFilter(first);
    outer->addSubFilter(second);
    outer->addSubFilter(nullptr);
    EXPECT_EQ(outer->subFilters().size(), 2u);
    auto out = outer->imageByProcessingImage(kwFilterTestPicture({ 200, 100, 50, 255 }), 1);
    EXPECT_EQ(order, (std::vector<std::string> { "first", "second", "own" }));
    // Inverted twice.
    EXPECT_EQ(kwFilterTestPixel(out), (cg::PixelRGBA { 200, 100, 50, 255 }));
}

TEST(KWFilterThinTest, NoEffectTypeHasAFilterYet)
{
    for (unsigned long type : { 0UL, 1UL, 3UL, 12UL, 13UL, ~0UL })
        EXPECT_FALSE(KWFilterForType(type)) << type;
    auto view = rt::make<KWDataFilterImageView>(CGRectMake(0, 0, 2, 2));
    view->setData(NSDictionary::dictionary(
        { { NSString::string("KWDataFilterImageViewData"), NSNumber::numberWithInt(3) } }));
    EXPECT_EQ(view->type(), 3u);
    EXPECT_FALSE(view->filter());
}

TEST(KWFilterThinTest, TheFilterViewsRenderThroughTheFilterAtTheirTimes)
{
    auto view = rt::make<KWFilterImageView>(CGRectMake(0, 0, 2, 2));
    view->setImageByUIImage(UIImage::imageWithCGImage(CGImage::filled(2, 2, { 255, 0, 0, 255 })));
    view->setFilter(KWFilter::filterWithCIFilterName("CIColorInvert"));
    EXPECT_EQ(view->renderedUIImage()->CGImage()->pixelAt(1, 1), (cg::PixelRGBA { 0, 255, 255, 255 }));

    // The animation's frames are filtered at times 0, 1, 2 as they render out; the view's own
    // picture at its CIImageTime.
    auto gif = rt::make<KWFilterGifView>(CGRectMake(0, 0, 2, 2));
    std::vector<double> times;
    auto filter = rt::make<KWFilter>();
    filter->setCallback([&](const rt::Ref<CIImage>& image, double time) {
        times.push_back(time);
        return image;
    });
    gif->setFilter(filter);
    gif->setImageByUIImage(UIImage::animatedImageWithImages(
        { UIImage::imageWithCGImage(CGImage::filled(2, 2, { 255, 0, 0, 255 })),
            UIImage::imageWithCGImage(CGImage::filled(2, 2, { 0, 255, 0, 255 })),
            UIImage::imageWithCGImage(CGImage::filled(2, 2, { 0, 0, 255, 255 })) },
        0.3));
    times.clear();
    auto animated = gif->renderedAnimatedUIImage();
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->images().size(), 3u);
    EXPECT_EQ(times, (std::vector<double> { 0, 1, 2 }));
    gif->unsetupDisplayLink();
}
