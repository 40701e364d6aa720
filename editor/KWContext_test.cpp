// The display contexts and the display view's surfaces: which types exist here, what asking for
// the others raises, and that every surface shows (and renders out) the picture upright.
#include "editor/KWContext.h"
#include "editor/KWContextImageView.h"

#include "platform/avfoundation/CMSampleBuffer.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Exception.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Quarters of `side` pixels: red, green on top, blue, yellow below; every flip and turn shows.
rt::Ref<UIImage> kwContextTestQuarters(UIImageOrientation orientation = UIImageOrientationUp, size_t side = 2)
{
    std::vector<uint8_t> bytes(side * side * 4);
    for (size_t y = 0; y < side; ++y) {
        for (size_t x = 0; x < side; ++x) {
            bool right = x >= side / 2;
            bool bottom = y >= side / 2;
            uint8_t* p = &bytes[(y * side + x) * 4]; // B, G, R, A
            p[0] = bottom && !right ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = (!bottom && !right) || (bottom && right) ? 255 : 0;
            p[3] = 255;
        }
    }
    return UIImage::imageWithCGImageScaleOrientation(
        CGImage::create(side, side, std::move(bytes), ImageOpacity::Opaque), 1, orientation);
}

constexpr cg::PixelRGBA kKWContextRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kKWContextGreen { 0, 255, 0, 255 };
constexpr cg::PixelRGBA kKWContextBlue { 0, 0, 255, 255 };
constexpr cg::PixelRGBA kKWContextYellow { 255, 255, 0, 255 };

// The exception's name, or nothing when none was raised.
template <typename F> std::optional<std::string> kwContextRaisedName(F&& f)
{
    try {
        f();
    } catch (const rt::Exception& e) {
        return e.name();
    }
    return std::nullopt;
}

} // namespace

TEST(KWContextDisplayTest, OnlyTheSurfacesOfThisSystemAreSupported)
{
    struct Case {
        long type;
        bool supported;
    };
    for (const Case& c : { Case { 0, true }, Case { 1, false }, Case { 2, true }, Case { 3, false },
             Case { 4, true }, Case { 5, true }, Case { 6, false }, Case { -1, false } })
        EXPECT_EQ(KWContext::supportsType(c.type), c.supported) << c.type;
    EXPECT_EQ(KWContext::suggestedContextType(), KWContextTypeCoreGraphics);
}

TEST(KWContextDisplayTest, AskingForAMissingSurfaceRaisesItsNamedException)
{
    auto bitmap = CGContext::makeBitmap(4, 4, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    auto withCG = NSDictionary::dictionary({ { NSString::string("CGContext"), rt::Id(bitmap) } });
    struct Case {
        long type;
        const NSDictionary* options;
        std::optional<std::string> raised;
        long made;
    };
    const Case cases[] = {
        { 1, nullptr, "Metal Error", 0 },
        { 3, nullptr, "InvalidContext", 0 },
        { 2, nullptr, "MissingCGContext", 0 },
        { 0, nullptr, "MissingCGContext", 0 }, // automatic is Core Graphics here
        { 7, nullptr, "InvalidContextType", 0 },
        { -2, nullptr, "InvalidContextType", 0 },
        { 2, withCG.get(), std::nullopt, 2 },
        { 0, withCG.get(), std::nullopt, 2 },
        { 4, nullptr, std::nullopt, 4 },
        { 5, nullptr, std::nullopt, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        rt::Ref<KWContext> made;
        EXPECT_EQ(
            kwContextRaisedName([&] { made = KWContext::contextWithType(c.type, c.options); }), c.raised);
        if (c.raised)
            continue;
        ASSERT_TRUE(made);
        EXPECT_EQ(made->type(), c.made);
        ASSERT_TRUE(made->CIContext());
        EXPECT_EQ(made->CGContext() == bitmap, c.made == 2);
    }
    // The reasons name what would be needed; an unsupported surface names its type and the class.
    struct Reason {
        long type;
        const char* text;
    };
    for (const Reason& r : { Reason { 1, "Metal is available on iOS 8 and A7 chips. Or higher." },
             Reason {
                 3, "Unsupported context type: 3. KWContext only supports CoreGraphics, EAGL and Metal" } }) {
        std::string reason;
        try {
            KWContext::contextWithType(r.type, nullptr);
        } catch (const rt::Exception& e) {
            reason = e.reason();
        }
        EXPECT_EQ(reason, r.text);
    }
}

TEST(KWContextDisplayTest, AViewAskedForMetalOrOpenGLRaisesWhenAPictureArrives)
{
    for (long type : { 1L, 3L }) {
        auto view = rt::make<KWContextImageView>(CGRectMake(0, 0, 10, 10));
        view->setContextType(type);
        EXPECT_TRUE(kwContextRaisedName([&] { view->setImageByUIImage(kwContextTestQuarters()); }));
        EXPECT_FALSE(view->context());
        EXPECT_TRUE(view->subviews().empty());
    }
}

TEST(KWContextDisplayTest, TheContextTypeDecidesTheSurfaceAndAChangeReplacesIt)
{
    auto view = rt::make<KWContextImageView>(CGRectMake(0, 0, 20, 20));
    // Automatic is Core Graphics, which draws only in a drawing pass: no context outside one.
    view->setImageByUIImage(kwContextTestQuarters());
    EXPECT_FALSE(view->context());
    EXPECT_TRUE(view->subviews().empty());

    view->setContextType(KWContextTypeDefault);
    EXPECT_FALSE(view->context());
    view->setImageByUIImage(kwContextTestQuarters());
    auto plainContext = view->context();
    ASSERT_TRUE(plainContext);
    EXPECT_EQ(plainContext->type(), KWContextTypeDefault);
    ASSERT_TRUE(view->plainView());
    EXPECT_FALSE(view->largeImageView());
    EXPECT_EQ(view->subviews().size(), 1u);
    ASSERT_TRUE(view->plainView()->layer()->contents());
    EXPECT_EQ(view->plainView()->layer()->contents()->pixelAt(1, 1), kKWContextYellow);

    view->setContextType(KWContextTypeDefault);
    EXPECT_EQ(view->context(), plainContext);

    view->setContextType(KWContextTypeLargeImage);
    EXPECT_FALSE(view->context());
    EXPECT_TRUE(view->subviews().empty());
    view->setImageByUIImage(kwContextTestQuarters());
    ASSERT_TRUE(view->context());
    EXPECT_EQ(view->context()->type(), KWContextTypeLargeImage);
    EXPECT_TRUE(view->largeImageView());
    EXPECT_FALSE(view->plainView());
    EXPECT_EQ(view->subviews().size(), 1u);
}

TEST(KWContextDisplayTest, CoreGraphicsDrawsUprightInTheDrawingPassAndRendersOutUpright)
{
    auto view = rt::make<KWContextImageView>(CGRectMake(0, 0, 20, 20));
    view->setContextType(KWContextTypeCoreGraphics);
    view->setContentMode(UIViewContentModeScaleToFill);
    // At the view's size, so that no resampling blurs the quarters' edges.
    view->setImageByUIImage(kwContextTestQuarters(UIImageOrientationUp, 20));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Each pass draws into a bitmap of its own: a context kept from the last must not be used.
        auto picture = UIViewRenderImage(*view, 1);
        ASSERT_TRUE(picture);
        // The pass's context (and with it the pass's bitmap) went with the pass.
        EXPECT_FALSE(view->context());
        auto bitmap = picture->CGImage();
        EXPECT_EQ(bitmap->pixelAt(5, 5), kKWContextRed);
        EXPECT_EQ(bitmap->pixelAt(15, 5), kKWContextGreen);
        EXPECT_EQ(bitmap->pixelAt(5, 15), kKWContextBlue);
        EXPECT_EQ(bitmap->pixelAt(15, 15), kKWContextYellow);
    }
    auto rendered = view->renderedUIImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->CGImage()->pixelAt(0, 0), kKWContextRed);
    EXPECT_EQ(rendered->CGImage()->pixelAt(0, 19), kKWContextBlue);
}

TEST(KWContextDisplayTest, RenderingFitsThePictureByTheContentMode)
{
    struct Case {
        UIViewContentMode mode;
        CGSize rendered;
    };
    // A 2 × 2 picture rendered for an 8 × 4 rectangle.
    for (const Case& c : { Case { UIViewContentModeScaleAspectFit, { 4, 4 } },
             Case { UIViewContentModeScaleAspectFill, { 8, 8 } },
             Case { UIViewContentModeScaleToFill, { 8, 4 } }, Case { UIViewContentModeCenter, { 8, 4 } } }) {
        SCOPED_TRACE(c.mode);
        auto view = rt::make<KWContextImageView>(CGRectMake(0, 0, 10, 10));
        view->setContentMode(c.mode);
        view->setImageByUIImage(kwContextTestQuarters());
        auto rendered = view->renderedUIImageInRect(CGRectMake(0, 0, 8, 4));
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rendered->size(), c.rendered);
        view->setScaleAndResizeCIImageAutomatically(false);
        EXPECT_EQ(view->renderedUIImageInRect(CGRectMake(0, 0, 8, 4))->size(), CGSizeMake(2, 2));
        // Rectangles that are no size leave the picture as it is.
        EXPECT_EQ(view->renderedUIImageInRect(CGRectMake(0, 0, NAN, 0))->size(), CGSizeMake(2, 2));
    }
}

TEST(KWContextDisplayTest, NoImageShowsNothingAndKeepsTheTurn)
{
    auto view = rt::make<KWContextImageView>(CGRectMake(0, 0, 10, 10));
    view->setContextType(KWContextTypeDefault);
    view->setImageByUIImage(kwContextTestQuarters(UIImageOrientationRight));
    CGAffineTransform turned = view->preferredCIImageTransform();
    EXPECT_FALSE(CGAffineTransformIsIdentity(turned));
    // Turned a quarter clockwise: blue, red on top.
    EXPECT_EQ(view->renderedUIImage()->CGImage()->pixelAt(0, 0), kKWContextBlue);
    view->setImageByUIImage(nullptr);
    EXPECT_FALSE(view->CIImage());
    EXPECT_FALSE(view->renderedUIImage());
    EXPECT_FALSE(view->plainView()->layer()->contents());
    EXPECT_TRUE(CGAffineTransformEqualToTransform(view->preferredCIImageTransform(), turned));
}

TEST(KWContextDisplayTest, ASampleBufferIsShownByTheNextRenderingAndThenLetGo)
{
    rt::Ref<CVPixelBuffer> pixels = CVPixelBuffer::create(3, 2, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(pixels);
    for (size_t y = 0; y < 2; ++y) {
        uint8_t* row = pixels->baseAddress() + y * pixels->bytesPerRow();
        for (size_t x = 0; x < 3; ++x) {
            row[x * 4 + 0] = 255; // blue
            row[x * 4 + 3] = 255;
        }
    }
    auto buffer = CMSampleBuffer::makeWithImageBuffer(pixels, CMTimeMake(0, 30));
    ASSERT_TRUE(buffer);
    auto view = rt::make<KWContextImageView>(CGRectMake(0, 0, 10, 10));
    view->setImageBySampleBuffer(buffer);
    EXPECT_EQ(view->sampleBufferHolder()->sampleBuffer(), buffer);
    auto rendered = view->renderedUIImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), CGSizeMake(3, 2));
    EXPECT_EQ(rendered->CGImage()->pixelAt(2, 1), kKWContextBlue);
    EXPECT_FALSE(view->sampleBufferHolder()->sampleBuffer());
    EXPECT_TRUE(view->CIImage());
    auto holder = KWSampleBufferHolder::sampleBufferHolderWithSampleBuffer(buffer);
    EXPECT_EQ(holder->sampleBuffer(), buffer);
}
