#include "platform/coreimage/CIDetector.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIImage.h"
#include "platform/coreimage/QRFixture_test.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

namespace {

class CIDetectorTest : public ::testing::Test {
protected:
    void SetUp() override { ci::QRDetectorScript::reset(); }
    void TearDown() override { ci::QRDetectorScript::reset(); }
};

rt::Ref<CIDetector> qrDetector(const NSDictionary* options = nullptr)
{
    return CIDetector::detectorOfType(nsstr(CIDetectorTypeQRCode).get(), nullptr, options);
}

std::vector<rt::Ref<CIQRCodeFeature>> qrFeatures(const rt::Ref<NSArray>& array)
{
    std::vector<rt::Ref<CIQRCodeFeature>> features;
    if (!array)
        return features;
    for (const auto& item : *array) {
        auto feature = rt::dynamicCast<CIQRCodeFeature>(item);
        EXPECT_TRUE(feature) << "not a QR code feature";
        if (feature)
            features.push_back(feature);
    }
    return features;
}

std::string qrMessageOf(const CIQRCodeFeature& feature)
{
    return feature.messageString() ? feature.messageString()->utf8() : "<nothing>";
}

void expectNearQRPoint(CGPoint actual, CGPoint expected, double tolerance, const char* which)
{
    SCOPED_TRACE(which);
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// A stamped code's corners, y down in a picture of `height` rows, moved to y-up space at `origin`.
CGPoint qrUpward(CGPoint corner, double height, CGPoint origin = {})
{
    return { origin.x + corner.x, origin.y + height - corner.y };
}

void expectQRFeatureAt(const CIQRCodeFeature& feature, const qrtest::StampedCorners& at, double height,
    double moduleSize, CGPoint origin = {})
{
    expectNearQRPoint(feature.topLeft(), qrUpward(at.topLeft, height, origin), moduleSize, "top left");
    expectNearQRPoint(feature.topRight(), qrUpward(at.topRight, height, origin), moduleSize, "top right");
    expectNearQRPoint(
        feature.bottomLeft(), qrUpward(at.bottomLeft, height, origin), moduleSize, "bottom left");
    expectNearQRPoint(
        feature.bottomRight(), qrUpward(at.bottomRight, height, origin), moduleSize, "bottom right");
    const double xs[] { at.topLeft.x, at.topRight.x, at.bottomLeft.x, at.bottomRight.x };
    const double ys[] { at.topLeft.y, at.topRight.y, at.bottomLeft.y, at.bottomRight.y };
    const double left = *std::min_element(std::begin(xs), std::end(xs));
    const double right = *std::max_element(std::begin(xs), std::end(xs));
    const double top = *std::min_element(std::begin(ys), std::end(ys));
    const double bottom = *std::max_element(std::begin(ys), std::end(ys));
    const CGRect bounds = feature.bounds();
    EXPECT_NEAR(bounds.origin.x, origin.x + left, moduleSize);
    EXPECT_NEAR(bounds.origin.y, origin.y + height - bottom, moduleSize);
    EXPECT_NEAR(bounds.size.width, right - left, moduleSize);
    EXPECT_NEAR(bounds.size.height, bottom - top, moduleSize);
}

} // namespace

TEST_F(CIDetectorTest, OnlyTheQRTypeMakesADetector)
{
    EXPECT_TRUE(qrDetector());
    const char* others[] { "CIDetectorTypeFace", "CIDetectorTypeRectangle", "CIDetectorTypeText", "QRCode",
        "cidetectortypeqrcode", "" };
    for (const char* type : others) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(CIDetector::detectorOfType(nsstr(type).get(), nullptr, nullptr));
    }
    EXPECT_FALSE(CIDetector::detectorOfType(nullptr, nullptr, nullptr));
}

TEST_F(CIDetectorTest, AccuracyChoosesTheScanLines)
{
    struct Case {
        const char* what;
        rt::Ref<NSDictionary> options;
        ci::QRScanLines lines;
    };
    const Case cases[] {
        { "no options", nullptr, ci::QRScanLines::Every },
        { "high", NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy), nsstr(CIDetectorAccuracyHigh) } }),
            ci::QRScanLines::Every },
        { "low", NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy), nsstr(CIDetectorAccuracyLow) } }),
            ci::QRScanLines::Alternate },
        { "a number", NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy), NSNumber::numberWithInt(0) } }),
            ci::QRScanLines::Every },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto detector = qrDetector(c.options.get());
        ASSERT_TRUE(detector);
        EXPECT_EQ(detector->scanLines(), c.lines);
    }
}

TEST_F(CIDetectorTest, FeaturesCarryTheMessageAndCornersInYUpSpace)
{
    struct Case {
        const char* what;
        qrtest::QRModules modules;
        std::string message;
        int quarterTurns;
        bool transparentPaper;
        const char* accuracy;
    };
    const Case cases[] {
        { "upright", qrtest::encodeBytes("https://example.com/scan"), "https://example.com/scan", 0, false,
            CIDetectorAccuracyHigh.data() },
        { "turned a quarter", qrtest::encodeBytes("turned"), "turned", 1, false,
            CIDetectorAccuracyHigh.data() },
        { "upside down", qrtest::encodeBytes("upside down"), "upside down", 2, false,
            CIDetectorAccuracyHigh.data() },
        { "UTF-8 text", qrtest::encodeBytes("中华人民共和国"), "中华人民共和国", 3, false,
            CIDetectorAccuracyHigh.data() },
        { "Kanji", qrtest::encodeText("\x93\xfa\x96\x7b"), "日本", 0, false, CIDetectorAccuracyHigh.data() },
        { "UTF-8 that also reads as Shift_JIS", qrtest::encodeBytes("Grüße"), "Grüße", 0, false,
            CIDetectorAccuracyHigh.data() },
        { "ISO-8859-1", qrtest::encodeBytes("\xa1Hola se\xf1or!"), "¡Hola señor!", 0, false,
            CIDetectorAccuracyHigh.data() },
        // Transparent paper must read as light, not as the black its premultiplied zeros spell.
        { "ink on transparent paper", qrtest::encodeBytes("no paper"), "no paper", 0, true,
            CIDetectorAccuracyHigh.data() },
        { "low accuracy", qrtest::encodeBytes("low"), "low", 1, false, CIDetectorAccuracyLow.data() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qrtest::GreyCanvas canvas(220, 190);
        const auto corners = qrtest::stamp(canvas, c.modules, 37, 21, 4, c.quarterTurns);
        auto detector = qrDetector(
            NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy), nsstr(c.accuracy) } }).get());
        auto image = CIImage::imageWithCGImage(qrtest::bitmapOf(canvas, c.transparentPaper).get());
        const auto features = qrFeatures(detector->featuresInImage(image.get()));
        ASSERT_EQ(features.size(), 1u);
        EXPECT_EQ(qrMessageOf(*features[0]), c.message);
        EXPECT_EQ(features[0]->type()->utf8(), CIFeatureTypeQRCode);
        expectQRFeatureAt(*features[0], corners, 190, 4);
    }
}

TEST_F(CIDetectorTest, FeaturesAreInTheSpaceOfAnImageAwayFromTheOrigin)
{
    const auto modules = qrtest::encodeBytes("moved");
    qrtest::GreyCanvas canvas(160, 150);
    const auto corners = qrtest::stamp(canvas, modules, 40, 30, 4);
    auto image = CIImage::imageWithCGImage(qrtest::bitmapOf(canvas).get());
    auto detector = qrDetector();

    auto moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(100, -50));
    auto found = qrFeatures(detector->featuresInImage(moved.get()));
    ASSERT_EQ(found.size(), 1u);
    expectQRFeatureAt(*found[0], corners, 150, 4, { 100, -50 });

    // A crop that keeps the code and its quiet zone keeps the code where it was in the image.
    auto cropped = image->imageByCroppingToRect(CGRect { { 20, 10 }, { 130, 125 } });
    found = qrFeatures(detector->featuresInImageOptions(cropped.get(),
        NSDictionary::dictionary({ { nsstr(CIDetectorImageOrientation), NSNumber::numberWithInt(6) } })
            .get()));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(qrMessageOf(*found[0]), "moved");
    expectQRFeatureAt(*found[0], corners, 150, 4);
}

TEST_F(CIDetectorTest, EveryCodeIsAFeature)
{
    qrtest::GreyCanvas canvas(330, 150);
    qrtest::stamp(canvas, qrtest::encodeBytes("left"), 20, 20, 4);
    qrtest::stamp(canvas, qrtest::encodeBytes("right"), 200, 30, 4, 3);
    auto image = CIImage::imageWithCGImage(qrtest::bitmapOf(canvas).get());
    std::vector<std::string> messages;
    for (const auto& feature : qrFeatures(qrDetector()->featuresInImage(image.get())))
        messages.push_back(qrMessageOf(*feature));
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string> { "left", "right" }));
}

TEST_F(CIDetectorTest, ImagesWithoutPixelsToSearchGiveNoFeatures)
{
    auto png = cg::encodePNG(*qrtest::bitmapOf(qrtest::GreyCanvas(64, 48)));
    ASSERT_TRUE(png.ok());
    struct Case {
        const char* what;
        rt::Ref<CIImage> image;
    };
    const Case cases[] {
        { "no image", nullptr },
        { "the empty image", CIImage::emptyImage() },
        { "an infinite colour", CIImage::imageWithColor(CIColor::colorWithRed(1, 1, 1).get()) },
        { "blank paper", CIImage::imageWithBytes(png.value()) },
        { "a crop that leaves nothing",
            CIImage::imageWithBytes(png.value())
                ->imageByCroppingToRect(CGRect { { 500, 500 }, { 10, 10 } }) },
    };
    auto detector = qrDetector();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto features = detector->featuresInImage(c.image.get());
        ASSERT_TRUE(features);
        EXPECT_EQ(features->count(), 0u);
    }
}

TEST_F(CIDetectorTest, AnEncodedImageIsSearchedAsDecoded)
{
    qrtest::GreyCanvas canvas(120, 110);
    const auto corners = qrtest::stamp(canvas, qrtest::encodeBytes("from a file"), 20, 15, 3);
    auto png = cg::encodePNG(*qrtest::bitmapOf(canvas));
    ASSERT_TRUE(png.ok());
    const auto features
        = qrFeatures(qrDetector()->featuresInImage(CIImage::imageWithBytes(png.value()).get()));
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(qrMessageOf(*features[0]), "from a file");
    expectQRFeatureAt(*features[0], corners, 110, 3);
}

TEST_F(CIDetectorTest, ScriptedAnswersReplaceTheScanAndEveryCallIsCounted)
{
    qrtest::GreyCanvas canvas(120, 120);
    qrtest::stamp(canvas, qrtest::encodeBytes("real"), 20, 20, 3);
    auto image = CIImage::imageWithCGImage(qrtest::bitmapOf(canvas).get());
    auto messages = [&](const rt::Ref<CIDetector>& detector) {
        std::vector<std::string> found;
        for (const auto& feature : qrFeatures(detector->featuresInImage(image.get())))
            found.push_back(qrMessageOf(*feature));
        return found;
    };
    using Messages = std::vector<std::string>;

    ci::QRDetectorScript::answerNextCalls({ { { "scripted", CGRect { { 5, 6 }, { 30, 40 } } } }, {} });
    auto detector = qrDetector();
    auto first = qrFeatures(detector->featuresInImage(image.get()));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(qrMessageOf(*first[0]), "scripted");
    EXPECT_EQ(first[0]->bounds(), (CGRect { { 5, 6 }, { 30, 40 } }));
    EXPECT_EQ(first[0]->topLeft(), (CGPoint { 5, 46 }));
    EXPECT_EQ(first[0]->topRight(), (CGPoint { 35, 46 }));
    EXPECT_EQ(first[0]->bottomLeft(), (CGPoint { 5, 6 }));
    EXPECT_EQ(first[0]->bottomRight(), (CGPoint { 35, 6 }));
    // The second answer finds nothing in a picture that holds a code; then the scan is back.
    EXPECT_EQ(messages(qrDetector()), Messages {});
    EXPECT_EQ(messages(qrDetector()), Messages { "real" });

    ci::QRDetectorScript::answerEveryCall(
        std::vector<ci::ScriptedQRCode> { { "always", {} }, { "twice", {} } });
    ci::QRDetectorScript::answerNextCalls({ { { "queued first", {} } } });
    EXPECT_EQ(messages(detector), Messages { "queued first" });
    EXPECT_EQ(messages(detector), (Messages { "always", "twice" }));
    EXPECT_EQ(messages(detector), (Messages { "always", "twice" }));
    // A scripted answer holds for any image, even none.
    EXPECT_EQ(qrFeatures(detector->featuresInImage(nullptr)).size(), 2u);
    ci::QRDetectorScript::answerEveryCall(std::nullopt);
    EXPECT_EQ(messages(detector), Messages { "real" });

    EXPECT_EQ(ci::QRDetectorScript::calls(), 8u);
    EXPECT_EQ(ci::QRDetectorScript::detectorsMade(), 3u);
    ci::QRDetectorScript::answerEveryCall(std::vector<ci::ScriptedQRCode> {});
    ci::QRDetectorScript::reset();
    EXPECT_EQ(ci::QRDetectorScript::calls(), 0u);
    EXPECT_EQ(ci::QRDetectorScript::detectorsMade(), 0u);
    EXPECT_EQ(messages(detector), Messages { "real" });
    EXPECT_EQ(ci::QRDetectorScript::calls(), 1u);
}

TEST_F(CIDetectorTest, ReachableByName)
{
    rt::Class* cls = rt::classFromString("CIDetector");
    ASSERT_NE(cls, nullptr);
    auto options = NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy), nsstr(CIDetectorAccuracyHigh) } });
    auto detector = rt::send<rt::Ref<CIDetector>>(cls, rt::sel("detectorOfType:context:options:"),
        nsstr(CIDetectorTypeQRCode), rt::Ref<CIContext>(), options);
    ASSERT_TRUE(detector);
    qrtest::GreyCanvas canvas(120, 100);
    qrtest::stamp(canvas, qrtest::encodeBytes("by name"), 20, 10, 3);
    auto image = CIImage::imageWithCGImage(qrtest::bitmapOf(canvas).get());
    auto features = rt::send<rt::Ref<NSArray>>(detector, rt::sel("featuresInImage:options:"), image, options);
    ASSERT_TRUE(features);
    ASSERT_EQ(features->count(), 1u);
    auto feature = features->objectAtIndex(0);
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(feature, rt::sel("messageString"))->utf8(), "by name");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(feature, rt::sel("type"))->utf8(), CIFeatureTypeQRCode);
    const auto bounds = rt::send<CGRect>(feature, rt::sel("bounds"));
    EXPECT_NEAR(bounds.origin.x, 20, 3);
    EXPECT_EQ(rt::send<CGPoint>(feature, rt::sel("topLeft")).x, bounds.origin.x);
}
