// What a player's scrolling comments look like at a fixed clock, through the toolkit's renderer:
// a player without controls over a fake engine that shows a fixed frame, comments from its list in
// several colours and lengths, found and stored as the driver stores snapshots, compared with the
// picture in testdata/ (ZYL_UPDATE_EXPECTED_IMAGES=1 rewrites it; look at it before keeping it).
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/mediaengine/FakeMediaEngine.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/H5VideoPlayView.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Dark blue above, dark green below: comments of any colour stand out on it.
rt::Ref<CGImage> commentBackdropFrame()
{
    constexpr size_t width = 32, height = 18;
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(y * width + x) * 4];
            bool top = y < height / 2;
            p[0] = top ? 90 : 30; // B
            p[1] = top ? 30 : 80; // G
            p[2] = 20; // R
            p[3] = 255;
        }
    }
    return CGImage::create(width, height, std::move(pixels), ImageOpacity::Opaque, true);
}

TEST(CommentPictures, CommentsAtAFixedClockOverAFixedFrame)
{
    dsp::VirtualClockScope clock;
    FakeMediaEngine::MakerScope fakes;
    TemporaryFolder folder;
    auto window = rt::make<UIWindow>();
    window->setFrame({ {}, { 375, 812 } });
    window->makeKeyAndVisible();

    auto options = NSJSONSerialization::JSONObjectWithData(R"json({"src": "/clip.mp4", "controls": false,
        "enable-danmu": true, "danmu-list": [
            {"text": "first comment", "time": 0},
            {"text": "红色 red", "color": "#ff3030", "time": 0.2},
            {"text": "a longer comment that moves faster", "color": "#ffe040", "time": 0.4},
            {"text": "green, later", "color": "rgb(80, 255, 120)", "time": 1.5},
            {"text": "not yet", "time": 9}]})json");
    ASSERT_TRUE(options.ok());
    auto setting = H5VideoPlaySetting::initWithOptions(options.value().get());
    auto view = H5VideoPlayView::initWithFrame({ { 0, 0 }, { 320, 180 } }, setting, nullptr);
    view->setAccessibilityIdentifier("commented-player");
    window->addSubview(view);
    auto engine = rt::dynamicCast<FakeMediaEngine>(view->videoPlayer());
    ASSERT_TRUE(engine);
    engine->setDuration(60);
    view->play();
    dsp::runUntilIdle();
    engine->reportFirstFrame(commentBackdropFrame());
    ASSERT_TRUE(view->danmakuManager());
    auto overlay = view->danmakuManager()->danmakuView();
    overlay->waitUntilMeasured();
    dsp::runUntilIdle();
    // The layer's clock started with the list: 2.5 s later every comment but the last is in.
    dsp::advance(2500ms);
    ASSERT_EQ(overlay->shown().size(), 4u);

    UIKitDriverTarget target;
    target.identifier = "commented-player";
    auto found = UIKitDriver::find(target);
    ASSERT_TRUE(found);
    std::string path = folder / "comments.png";
    ASSERT_TRUE(UIKitDriver::snapshot(path, found.get(), 1).ok());
    auto image = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(image && image->CGImage());
    auto result = cg::compareWithExpectedPNG(
        *image->CGImage(), std::string(ZYL_TEST_SOURCE_DIR) + "/testdata/comments-at-a-fixed-clock.png");
    EXPECT_TRUE(result.matched) << result.message;
    view->destroy();
    window = nullptr;
    dsp::resetForTests();
}

} // namespace
