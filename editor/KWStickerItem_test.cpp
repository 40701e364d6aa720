#include "editor/KWStickerItem.h"

#include "editor/EditorScreens_test.h"
#include "editor/KWCGContextDrawTextBackground.h"
#include "editor/KWTextViewBackgroundLayoutManager.h"
#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A small screen at scale 2 keeps the rendered texts small.
class KWStickerItemTest : public ::testing::Test {
protected:
    void SetUp() override { UIScreen::setMainScreen({ 200, 300 }, 2, {}); }
    void TearDown() override { UIScreen::resetForTests(); }

    static rt::Ref<NSAttributedString> attributed(const char16_t* text, const rt::Ref<UIColor>& colour)
    {
        auto attributes = NSMutableDictionary::dictionary();
        attributes->setObject(UIFont::systemFontOfSize(24), NSFontAttributeName);
        if (colour)
            attributes->setObject(colour, NSForegroundColorAttributeName);
        return rt::make<NSAttributedString>(text, attributes->copy());
    }

    // The text as the text bar hands it over: laid out in a container as wide as the screen less
    // the text view's insets, its background drawn once (which collects the lines), then the
    // layout data and the used rectangle.
    static rt::Ref<KWText> barText(const char16_t* text, const rt::Ref<UIColor>& colour, long type,
        const rt::Ref<UIColor>& background = nullptr)
    {
        auto manager = rt::make<KWTextViewBackgroundLayoutManager>();
        auto container = rt::make<NSTextContainer>(CGSize { 184, 0 });
        manager->addTextContainer(container);
        manager->setType(type);
        manager->setUsedColor(background);
        auto string = attributed(text, colour);
        manager->setText(string, {});
        if (UIGraphicsBeginImageContextWithOptions({ 1, 1 }, ImageOpacity::Transparent, 1)) {
            manager->drawBackgroundForGlyphRange(NSRange { 0, string->length() }, { 0, 0 });
            UIGraphicsEndImageContext();
        }
        return rt::make<KWText>(
            string, manager->layoutData(), manager->usedRectForTextContainer(container.get()));
    }

    static rt::Ref<KWStickerItem> textItem(rt::Ref<KWText> text)
    {
        auto item = rt::make<KWStickerItem>()->init();
        item->setText(std::move(text));
        return item;
    }

    // The item's image laid on a mid-grey ground, as a person would look at it.
    static rt::Ref<CGImage> onGround(const rt::Ref<UIImage>& image)
    {
        if (!image || !UIGraphicsBeginImageContextWithOptions(image->size(), ImageOpacity::Opaque, 2))
            return nullptr;
        CGContextRef context = UIGraphicsGetCurrentContext();
        context->setFillColor(CGColorCreateGenericRGB(0.5, 0.55, 0.6, 1));
        context->fillRect({ { 0, 0 }, image->size() });
        image->drawInRect({ { 0, 0 }, image->size() });
        auto picture = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return picture ? picture->CGImage() : nullptr;
    }

    // Pixels of the image that are neither clear nor the text's own colour: the shadow's.
    static int shadowPixels(const UIImage& image, bool light)
    {
        auto bitmap = image.CGImage();
        int count = 0;
        for (size_t y = 0; y < bitmap->height(); ++y) {
            for (size_t x = 0; x < bitmap->width(); ++x) {
                cg::PixelRGBA p = bitmap->pixelAt(x, y);
                if (p.a > 20 && p.a < 250 && (light ? p.r > 200 : p.r < 60))
                    ++count;
            }
        }
        return count;
    }
};

TEST_F(KWStickerItemTest, TextWithBackgroundMatchesTheStoredPicture)
{
    auto item = textItem(barText(u"Hi there\nfriend", UIColor::blackColor(), KWTextBackgroundTypeFill,
        UIColor::colorWithRed(1, 0.85, 0.2, 1)));
    auto image = item->displayImage();
    ASSERT_TRUE(image);
    auto picture = onGround(image);
    ASSERT_TRUE(picture);
    editor_test::expectStoredPicture(*picture, "sticker-item-text-background");
}

// A text from the bar with its background off carries layout data of type 0: no background and
// no shadow, only the glyphs.
TEST_F(KWStickerItemTest, TextWithoutBackgroundMatchesTheStoredPicture)
{
    auto item = textItem(barText(u"Hi there", UIColor::whiteColor(), KWTextBackgroundTypeNone));
    auto image = item->displayImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(shadowPixels(*image, false), 0);
    auto picture = onGround(image);
    ASSERT_TRUE(picture);
    editor_test::expectStoredPicture(*picture, "sticker-item-text-plain");
}

// Without layout data the text gets a soft shadow: white under black text, black under any other.
TEST_F(KWStickerItemTest, TextWithoutLayoutDataGetsTheShadowRule)
{
    struct Case {
        const char* name;
        rt::Ref<UIColor> colour;
        bool darkText;
        bool lightShadow;
        const char* picture;
    };
    const Case cases[] = {
        { "black text", UIColor::blackColor(), true, true, "sticker-item-shadow-under-black" },
        { "white text", UIColor::whiteColor(), false, false, "sticker-item-shadow-under-white" },
        // Black given as RGB is another colour than the platform's grey black.
        { "RGB black", UIColor::colorWithRed(0, 0, 0, 1), true, false, nullptr },
        // No colour draws black, but it is not the black colour: the shadow is black.
        { "no colour", nullptr, true, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = textItem(rt::make<KWText>(attributed(u"Hey", c.colour), nullptr, CGRectNull));
        auto image = item->displayImage();
        ASSERT_TRUE(image);
        EXPECT_GT(shadowPixels(*image, c.lightShadow), 20);
        // Dark text over a dark shadow has no light pixel at all.
        if (c.darkText && !c.lightShadow)
            EXPECT_EQ(shadowPixels(*image, true), 0);
        if (c.picture) {
            auto picture = onGround(image);
            ASSERT_TRUE(picture);
            editor_test::expectStoredPicture(*picture, c.picture);
        }
    }
}

TEST_F(KWStickerItemTest, ImageSizeIsTheTextOrItsUsedRectangleWithTheInsets)
{
    auto string = attributed(u"Hey", UIColor::whiteColor());
    CGSize measured = KWME_sizeWithConstrainedToSize(*string, { 200 - 16, 1e9 });

    auto free = textItem(rt::make<KWText>(string, nullptr, CGRectNull));
    EXPECT_EQ(free->displayImage()->size(),
        (CGSize { std::ceil(2 * (measured.width + 16)) / 2, std::ceil(2 * (measured.height + 16)) / 2 }));

    auto used = textItem(rt::make<KWText>(string, nullptr, CGRect { { 0, 0 }, { 150, 40 } }));
    EXPECT_EQ(used->displayImage()->size(), (CGSize { 166, 56 }));

    auto tight = textItem(rt::make<KWText>(string, nullptr, CGRect { { 0, 0 }, { 150, 40 } }));
    tight->setTextInsets({ 0, 0, 0, 0 });
    EXPECT_EQ(tight->displayImage()->size(), (CGSize { 150, 40 }));
}

// The largest text image stays within its pixel budget: rendered below the screen's scale, the
// same size in points. At a side just within the limit it still has an image.
TEST_F(KWStickerItemTest, TallTextImagesKeepTheirSizeBelowThePixelLimit)
{
    UIScreen::setMainScreen({ 400, 300 }, 3, {});
    struct Case {
        const char* name;
        CGSize used;
        bool reduced;
    };
    const Case cases[] = {
        { "a screen-wide tall text", { 184, 7500 }, false },
        { "wide and tall", { 400, 8000 }, true },
        { "at the side limit", { 8176, 1000 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item
            = textItem(rt::make<KWText>(attributed(u"Hey", nullptr), nullptr, CGRect { { 0, 0 }, c.used }));
        auto image = item->displayImage();
        ASSERT_TRUE(image);
        auto bitmap = image->CGImage();
        EXPECT_LE(double(bitmap->width()) * double(bitmap->height()), 4096.0 * 4096.0);
        EXPECT_EQ(image->scale() < 3, c.reduced);
        EXPECT_NEAR(image->size().width, c.used.width + 16, 1);
        EXPECT_NEAR(image->size().height, c.used.height + 16, 1);
    }
}

TEST_F(KWStickerItemTest, AVideoItemMakesItsFrameGeneratorWhenAskedAndANewAssetDropsIt)
{
    EXPECT_FALSE(textItem(rt::make<KWText>(attributed(u"x", nullptr), nullptr, CGRectNull))->generator());
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/nowhere.mp4"));
    auto item = KWStickerItem::mainWithVideo(asset);
    auto generator = item->generator();
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->asset(), asset);
    EXPECT_TRUE(generator->appliesPreferredTrackTransform());
    EXPECT_NEAR(CMTimeGetSeconds(generator->requestedTimeToleranceBefore()), 0.01, 1e-3);
    EXPECT_NEAR(CMTimeGetSeconds(generator->requestedTimeToleranceAfter()), 0.01, 1e-3);
    EXPECT_EQ(item->generator(), generator);
    item->setAsset(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/elsewhere.mp4")));
    ASSERT_TRUE(item->generator());
    EXPECT_NE(item->generator(), generator);
}

TEST_F(KWStickerItemTest, TheImageIsRenderedOnceUntilTheTextChanges)
{
    auto item = textItem(rt::make<KWText>(attributed(u"Hey", nullptr), nullptr, CGRectNull));
    auto first = item->displayImage();
    ASSERT_TRUE(first);
    EXPECT_EQ(item->displayImage(), first);
    EXPECT_EQ(item->textCacheDisplayImage(), first);
    item->setText(rt::make<KWText>(attributed(u"Hello", nullptr), nullptr, CGRectNull));
    EXPECT_FALSE(item->textCacheDisplayImage());
    auto second = item->displayImage();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_GT(second->size().width, first->size().width);
}

TEST_F(KWStickerItemTest, WhatHasNothingToDrawHasNoImage)
{
    struct Case {
        const char* name;
        rt::Ref<KWText> text;
    };
    const Case cases[] = {
        { "no text", nullptr },
        { "no attributed text", rt::make<KWText>() },
        { "empty text", rt::make<KWText>(attributed(u"", nullptr), nullptr, CGRectNull) },
        // Used rectangles read from elsewhere: nothing sound to draw into.
        { "used rectangle not a number",
            rt::make<KWText>(attributed(u"x", nullptr), nullptr,
                CGRect { { 0, 0 }, { std::numeric_limits<double>::quiet_NaN(), 10 } }) },
        { "negative used rectangle",
            rt::make<KWText>(attributed(u"x", nullptr), nullptr, CGRect { { 0, 0 }, { -50, 10 } }) },
        { "huge used rectangle",
            rt::make<KWText>(attributed(u"x", nullptr), nullptr, CGRect { { 0, 0 }, { 1e9, 1e9 } }) },
        // Taller than any text of the bar's limit can be, however few pixels it would take.
        { "used rectangle past the side limit",
            rt::make<KWText>(attributed(u"x", nullptr), nullptr, CGRect { { 0, 0 }, { 10, 8200 } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(textItem(c.text)->displayImage());
    }
    // A text that wraps far past the side limit, each of its lines inside it; one word of it is
    // past two million points, as wide as the text layout can hold in one run.
    const std::u16string tall(90000, u'W');
    EXPECT_FALSE(
        textItem(rt::make<KWText>(attributed(tall.c_str(), nullptr), nullptr, CGRectNull))->displayImage());
    // An image item shows its image.
    auto picture = UIImage::imageWithCGImage(CGImage::filled(3, 2, { 1, 2, 3, 255 }));
    auto item = textItem(rt::make<KWText>(attributed(u"x", nullptr), nullptr, CGRectNull));
    item->setImage(picture);
    EXPECT_EQ(item->displayImage(), picture);
}

TEST_F(KWStickerItemTest, DisplayViews)
{
    auto text = textItem(rt::make<KWText>(attributed(u"Hey", nullptr), nullptr, CGRectNull));
    auto view = text->displayView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), (CGRect { { 0, 0 }, text->displayImage()->size() }));
    EXPECT_EQ(view->layer()->contents(), text->displayImage()->CGImage());
    // Every view reuses the one image.
    EXPECT_EQ(text->displayView()->layer()->contents(), view->layer()->contents());

    auto empty = textItem(rt::make<KWText>(attributed(u"", nullptr), nullptr, CGRectNull));
    ASSERT_TRUE(empty->displayView());
    EXPECT_EQ(empty->displayView()->frame().size, (CGSize { 0, 0 }));

    // Image and video items are shown by the sticker library's views, which this program does not
    // load: they get none, as an item of nothing does.
    auto image = KWStickerItem::mainWithImage(UIImage::imageWithCGImage(CGImage::filled(2, 2, {})));
    EXPECT_TRUE(image->isMain());
    EXPECT_FALSE(image->displayView());
    auto video
        = KWStickerItem::mainWithVideo(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/nowhere.mp4")));
    EXPECT_FALSE(video->displayView());
    EXPECT_FALSE(rt::make<KWStickerItem>()->init()->displayView());
}

TEST_F(KWStickerItemTest, FramesOfAnAnimatedImage)
{
    std::vector<rt::Ref<UIImage>> frames;
    for (uint8_t i = 0; i < 4; ++i)
        frames.push_back(UIImage::imageWithCGImage(CGImage::filled(1, 1, { i, 0, 0, 255 })));
    auto item = rt::make<KWStickerItem>()->init();
    item->setImage(UIImage::animatedImageWithImages(frames, 2));
    struct Case {
        double time;
        size_t frame;
    };
    // Half a second a frame, round and round.
    const Case cases[] = { { 0, 0 }, { 0.6, 1 }, { 1.99, 3 }, { 2.1, 0 }, { 5.2, 2 }, { -0.2, 3 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { std::numeric_limits<double>::infinity(), 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(item->displayImageAtTime(c.time), frames[c.frame]);
    }
    // A cycle of no time shows the first frame instead of dividing by zero.
    auto still = rt::make<KWStickerItem>()->init();
    still->setImage(UIImage::animatedImageWithImages(frames, 0));
    EXPECT_EQ(still->displayImageAtTime(1), frames[0]);
}

rt::Ref<KWStickerItem> kwStickerItemRoundTrip(const KWStickerItem& item)
{
    auto data = NSKeyedArchiver::archivedDataWithRootObject(&item);
    if (!data)
        return nullptr;
    return rt::dynamicCast<KWStickerItem>(NSKeyedUnarchiver::unarchiveObjectWithData(data.get()));
}

TEST_F(KWStickerItemTest, ItemDataRoundTrip)
{
    auto text = barText(u"Two\nlines", UIColor::whiteColor(), KWTextBackgroundTypeFill, UIColor::redColor());
    auto item = textItem(text);
    auto rendered = item->displayImage();
    ASSERT_TRUE(rendered);

    auto copy = kwStickerItemRoundTrip(*item);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isMain());
    ASSERT_TRUE(copy->text());
    EXPECT_TRUE(copy->text()->isEqual(text.get()));
    // The rendered image travels; the margins do not.
    ASSERT_TRUE(copy->textCacheDisplayImage());
    EXPECT_EQ(copy->textCacheDisplayImage()->size(), rendered->size());
    EXPECT_EQ(copy->textInsets(), (UIEdgeInsets { 0, 0, 0, 0 }));
    EXPECT_FALSE(copy->asset());

    auto url = NSURL::fileURLWithPath("/videos/clip.mp4");
    auto main = KWStickerItem::mainWithVideo(AVURLAsset::URLAssetWithURL(url));
    auto mainCopy = kwStickerItemRoundTrip(*main);
    ASSERT_TRUE(mainCopy);
    EXPECT_TRUE(mainCopy->isMain());
    auto asset = rt::dynamicCast<AVURLAsset>(mainCopy->asset());
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->URL()->isEqual(url.get()));

    auto image
        = KWStickerItem::mainWithImage(UIImage::imageWithCGImage(CGImage::filled(3, 2, { 9, 8, 7, 255 })));
    auto imageCopy = kwStickerItemRoundTrip(*image);
    ASSERT_TRUE(imageCopy && imageCopy->image());
    EXPECT_EQ(imageCopy->image()->CGImage()->pixelAt(2, 1), (cg::PixelRGBA { 9, 8, 7, 255 }));

    // An item of nothing is still an item.
    auto nothing = kwStickerItemRoundTrip(*rt::make<KWStickerItem>()->init());
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->text());
    EXPECT_FALSE(nothing->image());
}

} // namespace
