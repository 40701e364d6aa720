// The colour-matrix view: the type and the picture both decide what is shown, the edit data keeps
// the type, and a stored screen of matrix 10 shows what a person sees.
#include "editor/unopened/filters/KWFilterView.h"

#include "editor/unopened/filters/FilterPhoto_test.h"
#include "editor/unopened/filters/KWColorMatrixImageForType.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

bool filterViewSamePixels(const rt::Ref<UIImage>& a, const rt::Ref<UIImage>& b)
{
    return a && b && cg::compareImages(*a->CGImage(), *b->CGImage(), { 0, 0 }).matched;
}

TEST(KWFilterViewTest, TheTypeAndThePictureTogetherDecideWhatIsShown)
{
    auto view = rt::make<KWFilterView>(CGRect { { 0, 0 }, { 120, 80 } });
    EXPECT_EQ(view->contentMode(), UIViewContentModeScaleAspectFit);
    auto imageView = view->imageView();
    ASSERT_TRUE(imageView);
    EXPECT_EQ(imageView->superview().get(), view.get());
    EXPECT_EQ(imageView->contentMode(), UIViewContentModeScaleAspectFit);

    auto photo = filters_test::filterTestPhoto();
    view->setImage(photo);
    // Type 0 shows the very picture given.
    EXPECT_EQ(view->filterImage().get(), photo.get());
    EXPECT_EQ(view->image().get(), photo.get());
    EXPECT_FALSE(view->data());

    view->setCmType(10);
    EXPECT_TRUE(filterViewSamePixels(view->filterImage(), KWColorMatrixImageForType(photo, 10)));
    EXPECT_FALSE(filterViewSamePixels(view->filterImage(), photo));
    EXPECT_EQ(view->image().get(), photo.get());

    // A new picture keeps the chosen matrix.
    auto other = UIImage::imageWithCGImage(CGImage::filled(30, 20, { 200, 120, 40, 255 }));
    view->setImage(other);
    EXPECT_EQ(view->image().get(), other.get());
    EXPECT_TRUE(filterViewSamePixels(view->filterImage(), KWColorMatrixImageForType(other, 10)));
    EXPECT_FALSE(filterViewSamePixels(view->filterImage(), other));

    // No picture shows none, whatever the type.
    view->setImage(nullptr);
    EXPECT_FALSE(view->filterImage());
    EXPECT_EQ(view->cmType(), 10u);

    view->setFrame({ { 0, 0 }, { 50, 70 } });
    view->layoutIfNeeded();
    EXPECT_EQ(imageView->frame().size.width, 50);
    EXPECT_EQ(imageView->frame().size.height, 70);
}

TEST(KWFilterViewTest, TheEditDataKeepsTheType)
{
    auto key = nsstr(kKWFilterViewDataKey);
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> data;
        unsigned long type;
    } cases[] = {
        { "nothing", nullptr, 0 },
        { "empty", NSDictionary::dictionary({}), 0 },
        { "10", NSDictionary::dictionary({ { key, NSNumber::numberWithInt(10) } }), 10 },
        { "17 as a double", NSDictionary::dictionary({ { key, NSNumber::numberWithDouble(17.9) } }), 17 },
        { "beyond the matrices", NSDictionary::dictionary({ { key, NSNumber::numberWithInt(18) } }), 18 },
        { "text", NSDictionary::dictionary({ { key, nsstr("10") } }), 0 },
        { "largest", NSDictionary::dictionary({ { key, NSNumber::numberWithUnsignedLongLong(~0ull) } }),
            ~0ul },
    };
    auto photo = filters_test::filterTestPhoto();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = rt::make<KWFilterView>(CGRect { { 0, 0 }, { 60, 40 } });
        view->setImage(photo);
        view->setCmType(4);
        view->setData(c.data);
        EXPECT_EQ(view->cmType(), c.type);
        EXPECT_TRUE(
            filterViewSamePixels(view->filterImage(), KWColorMatrixImageForType(photo, long(c.type))));
        auto data = view->data();
        if (c.type == 0) {
            EXPECT_FALSE(data);
            continue;
        }
        ASSERT_TRUE(data);
        auto number = rt::dynamicCast<NSNumber>(data->objectForKey(kKWFilterViewDataKey));
        ASSERT_TRUE(number);
        EXPECT_EQ(number->unsignedLongValue(), c.type);
    }
}

TEST(KWFilterViewTest, MatrixTenOnScreen)
{
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    auto window = rt::make<UIWindow>();
    window->setRootViewController(rt::make<UIViewController>());
    window->makeKeyAndVisible();
    // Wider than the picture: aspect fit leaves clear bands at the sides.
    auto view = rt::make<KWFilterView>(CGRect { { 0, 0 }, { 150, 60 } });
    window->addSubview(view);
    view->setImage(filters_test::filterTestPhoto());
    view->setData(NSDictionary::dictionary({ { nsstr(kKWFilterViewDataKey), NSNumber::numberWithInt(10) } }));
    dsp::runUntilIdle();

    // A folder of its own: the same test may run in another process at the same time.
    TemporaryFolder shots;
    auto path = shots / "filter-view-matrix-10.snapshot.png";
    ASSERT_TRUE(UIKitDriver::snapshot(path, view.get(), 2));
    auto shot = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot);
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "filter-view-matrix-10.png";
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string(), { 2, 0 });
    EXPECT_TRUE(result.matched) << result.message;
    window->setWindowHidden(true);
    UIApplication::resetForTests();
    UIScreen::resetForTests();
}

} // namespace
