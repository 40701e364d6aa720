// Stored pictures of every brush kind's stroke, of the mosaic and blur patterns, and of the
// image-backed strokes over a four-colour picture, which must lie the right way up on it (refresh
// with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/EditorScreens_test.h"
#include "editor/KWBrush.h"
#include "editor/KWBrushImagePatterns.h"
#include "editor/KWBrush_test.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIViewRendering.h"

namespace {

class KWBrushPictureTest : public KWBrushTestBase { };

constexpr CGSize kKWBrushPictureCanvas { 160, 200 };

// The four-colour picture with a white disc across its centre, so blocks and blur show.
rt::Ref<UIImage> kwBrushPicturePhoto()
{
    auto quarters = editor_test::quartersPhoto(160, 200, editor_test::kPhotoQuarters);
    if (!UIGraphicsBeginImageContextWithOptions(kKWBrushPictureCanvas, ImageOpacity::Opaque, 1))
        return nullptr;
    quarters->drawInRect({ {}, kKWBrushPictureCanvas });
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(context, UIColor::whiteColor()->CGColor());
    context->fillEllipseInRect({ { 50, 70 }, { 60, 60 } });
    auto photo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return photo;
}

// A host the size of the canvas: the picture washed out underneath (or plain paper), and a plain
// view on top that holds the stroke, as the drawing layer will.
struct KWBrushPictureHost {
    rt::Ref<UIView> host;
    rt::Ref<UIView> canvas;
};

KWBrushPictureHost kwBrushPictureHost(bool showPhoto)
{
    KWBrushPictureHost made;
    made.host = rt::make<UIView>(CGRect { {}, kKWBrushPictureCanvas });
    made.host->setBackgroundColor(UIColor::colorWithRed(0.96, 0.95, 0.92, 1));
    if (showPhoto) {
        auto under = rt::make<UIImageView>(CGRect { {}, kKWBrushPictureCanvas });
        under->setImage(kwBrushPicturePhoto());
        under->setAlpha(0.35);
        made.host->addSubview(under);
    }
    made.canvas = rt::make<UIView>(CGRect { {}, kKWBrushPictureCanvas });
    made.host->addSubview(made.canvas);
    return made;
}

// A loop across all four quarters.
const CGPoint kKWBrushPictureStroke[] = { { 20, 30 }, { 50, 45 }, { 90, 40 }, { 130, 60 }, { 140, 100 },
    { 120, 150 }, { 80, 170 }, { 40, 150 }, { 30, 110 }, { 60, 90 }, { 100, 110 } };

void kwBrushDrawStroke(KWBrush& brush, UIView& canvas)
{
    auto layer = brush.createDrawLayerWithPoint(kKWBrushPictureStroke[0]);
    ASSERT_TRUE(layer) << brush.isa()->name();
    canvas.layer()->addSublayer(layer);
    for (size_t i = 1; i < std::size(kKWBrushPictureStroke); ++i)
        brush.addPoint(kKWBrushPictureStroke[i]);
}

void kwBrushExpectPicture(UIView& host, const std::string& name)
{
    host.layoutIfNeeded();
    auto image = UIViewRenderImage(host, 2);
    ASSERT_TRUE(image) << name;
    editor_test::expectStoredPicture(*image->CGImage(), name);
}

bool kwBrushLoadPictureEntries()
{
    auto photo = kwBrushPicturePhoto();
    KWBrushLoadAnswer mosaic, blur, eraser, smear;
    KWMosaicBrush::loadBrushImage(photo, 15, kKWBrushPictureCanvas, true, mosaic.completion());
    KWBlurryBrush::loadBrushImage(photo, 5, kKWBrushPictureCanvas, true, blur.completion());
    KWEraserBrush::loadEraserImage(photo, kKWBrushPictureCanvas, true, eraser.completion());
    KWSmearBrush::loadBrushImage(photo, kKWBrushPictureCanvas, true, smear.completion());
    return mosaic.wait() && blur.wait() && eraser.wait() && smear.wait() && mosaic.success() && blur.success()
        && eraser.success() && smear.success();
}

} // namespace

TEST_F(KWBrushPictureTest, EveryPenKindDrawsItsStroke)
{
    auto bundle = kwBrushShippedBundle();
    auto chalk = KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png");
    chalk->setLineColor(UIColor::colorWithRed(0.1, 0.4, 0.8, 1));
    auto highlight = rt::make<KWHighlightBrush>();
    highlight->setOuterLineColor(UIColor::colorWithRed(0.9, 0.2, 0.5, 1));
    auto fluorescent = rt::make<KWFluorescentBrush>();
    fluorescent->setLineColor(UIColor::colorWithRed(0.2, 0.8, 0.2, 1));
    auto stamp = rt::make<KWStampBrush>();
    stamp->setPatterns(rt::make<NSArray>(std::vector<rt::Id> { NSString::string("brush/fruit/1@2x.png"),
        NSString::string("brush/fruit/2@2x.png"), NSString::string("brush/fruit/3@2x.png") }));
    stamp->setScale(5);
    struct Case {
        const char* name;
        rt::Ref<KWBrush> brush;
    };
    const Case cases[] = { { "kw-brush-paint", rt::make<KWPaintBrush>() },
        { "kw-brush-highlight", highlight }, { "kw-brush-chalk", chalk },
        { "kw-brush-fluorescent", fluorescent }, { "kw-brush-stamp", stamp } };
    for (const auto& c : cases) {
        c.brush->setBundle(bundle);
        auto made = kwBrushPictureHost(false);
        kwBrushDrawStroke(*c.brush, *made.canvas);
        kwBrushExpectPicture(*made.host, c.name);
    }
}

TEST_F(KWBrushPictureTest, ImageBackedStrokesLieTheRightWayUpOnThePicture)
{
    ASSERT_TRUE(kwBrushLoadPictureEntries());
    auto smear = KWSmearBrush::initWithImageName("brush/EditImageSmearBrush@2x.png");
    smear->setBundle(kwBrushShippedBundle());
    smear->setLineWidth(40);
    KWSmearBrush::seedRandom(2024);
    struct Case {
        const char* name;
        rt::Ref<KWBrush> brush;
    };
    const Case cases[] = { { "kw-brush-mosaic-over-quarters", rt::make<KWMosaicBrush>() },
        { "kw-brush-blur-over-quarters", rt::make<KWBlurryBrush>() }, { "kw-brush-smear", smear } };
    for (const auto& c : cases) {
        auto made = kwBrushPictureHost(true);
        kwBrushDrawStroke(*c.brush, *made.canvas);
        kwBrushExpectPicture(*made.host, c.name);
    }

    // The eraser paints the picture itself over an earlier pen stroke.
    auto made = kwBrushPictureHost(true);
    auto pen = rt::make<KWPaintBrush>();
    pen->setLineWidth(14);
    auto penLayer = pen->createDrawLayerWithPoint({ 10, 100 });
    made.canvas->layer()->addSublayer(penLayer);
    pen->addPoint({ 80, 95 });
    pen->addPoint({ 150, 100 });
    pen->addPoint({ 155, 100 });
    auto eraser = rt::make<KWEraserBrush>();
    eraser->setLineWidth(20);
    auto eraserLayer = eraser->createDrawLayerWithPoint({ 60, 40 });
    made.canvas->layer()->addSublayer(eraserLayer);
    eraser->addPoint({ 80, 100 });
    eraser->addPoint({ 100, 160 });
    eraser->addPoint({ 100, 170 });
    kwBrushExpectPicture(*made.host, "kw-brush-eraser");
}

TEST_F(KWBrushPictureTest, TheMosaicAndBlurPatterns)
{
    auto photo = kwBrushPicturePhoto();
    auto mosaic = UIImageKWBB::KWBB_patternGaussianImageWithSize(
        photo, kKWBrushPictureCanvas, [](const rt::Ref<CIImage>& input) {
            auto filter = CIFilter::filterWithName("CIPixellate");
            filter->setDefaults();
            filter->setValueForKey(input, kCIInputImageKey);
            filter->setValueForKey(NSNumber::numberWithDouble(15), "inputScale");
            return filter;
        });
    ASSERT_TRUE(mosaic);
    editor_test::expectStoredPicture(*mosaic->CGImage(), "kw-brush-mosaic-pattern");
    auto blur = UIImageKWBB::KWBB_patternGaussianImageWithSize(
        photo, kKWBrushPictureCanvas, [](const rt::Ref<CIImage>& input) {
            auto filter = CIFilter::filterWithName("CIGaussianBlur");
            filter->setDefaults();
            filter->setValueForKey(input, kCIInputImageKey);
            filter->setValueForKey(NSNumber::numberWithDouble(5), "inputRadius");
            return filter;
        });
    ASSERT_TRUE(blur);
    editor_test::expectStoredPicture(*blur->CGImage(), "kw-brush-blur-pattern");
}
