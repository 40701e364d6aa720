#include "editor/unopened/video/KWVideoClipToolbar.h"

#include "editor/NSBundleKWME.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

// Writes down the bar's messages.
class VideoClipToolbarTestDelegate final : public rt::Object {
    RT_CLASS(VideoClipToolbarTestDelegate, rt::Object)
public:
    void cancel(KWVideoClipToolbar*) { calls.emplace_back("cancel"); }
    void finish(KWVideoClipToolbar*) { calls.emplace_back("finish"); }
    std::vector<std::string> calls;
};

RT_IMPLEMENT(VideoClipToolbarTestDelegate)
{
    cls.method<&VideoClipToolbarTestDelegate::cancel>("kw_videoClipToolbarDidCancel:");
    cls.method<&VideoClipToolbarTestDelegate::finish>("kw_videoClipToolbarDidFinish:");
}

namespace {

class VideoClipToolbarTest : public KeyWindowTest {
protected:
    VideoClipToolbarTest() { NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR); }
    ~VideoClipToolbarTest() override { NSBundle::setMainBundlePath(""); }
};

TEST_F(VideoClipToolbarTest, ButtonsSitAtTheEndsAndReportTaps)
{
    auto bar = rt::make<KWVideoClipToolbar>(CGRect { { 0, 700 }, { 375, 44 } });
    auto delegate = rt::make<VideoClipToolbarTestDelegate>();
    bar->setDelegate(delegate);
    window->addSubview(bar);
    ASSERT_EQ(bar->subviews().size(), 2u);
    auto cancel = rt::dynamicCast<UIButton>(rt::Id(bar->subviews()[0]));
    auto confirm = rt::dynamicCast<UIButton>(rt::Id(bar->subviews()[1]));
    ASSERT_TRUE(cancel && confirm);
    EXPECT_EQ(cancel->frame(), (CGRect { { 10, 0 }, { 44, 44 } }));
    EXPECT_EQ(confirm->frame(), (CGRect { { 321, 0 }, { 44, 44 } }));
    for (const auto& [button, normal, pressed] :
        { std::tuple { cancel, "EditImageCancelBtn.png", "EditImageCancelBtn_HL.png" },
            std::tuple { confirm, "EditImageConfirmBtn.png", "EditImageConfirmBtn_HL.png" } }) {
        SCOPED_TRACE(normal);
        ASSERT_TRUE(button->imageForState(UIControlStateNormal));
        ASSERT_TRUE(button->imageForState(UIControlStateHighlighted));
        EXPECT_EQ(
            button->imageForState(UIControlStateHighlighted), button->imageForState(UIControlStateSelected));
        EXPECT_NE(
            button->imageForState(UIControlStateNormal), button->imageForState(UIControlStateHighlighted));
        EXPECT_TRUE(NSBundleKWME::KWME_imageNamed(normal));
        EXPECT_TRUE(NSBundleKWME::KWME_imageNamed(pressed));
    }

    ui::touchTap(*window, { 32, 722 });
    ui::touchTap(*window, { 343, 722 });
    ui::touchTap(*window, { 187, 722 });
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "cancel", "finish" }));

    // The buttons keep the width the bar was made with.
    bar->setFrame({ { 0, 700 }, { 500, 44 } });
    window->layoutIfNeeded();
    EXPECT_EQ(confirm->frame().origin.x, 321);

    // A delegate that answers nothing is not sent what it cannot answer (which would fail). It is
    // kept here: the bar holds its delegate weakly.
    auto silent = rt::make<rt::Object>();
    bar->setDelegate(silent);
    ASSERT_EQ(bar->delegate().get(), silent.get());
    ui::touchTap(*window, { 32, 722 });
    ui::touchTap(*window, { 343, 722 });
    EXPECT_EQ(delegate->calls.size(), 2u);
}

TEST_F(VideoClipToolbarTest, Picture)
{
    auto bar = rt::make<KWVideoClipToolbar>(CGRect { {}, { 375, 44 } });
    auto path = (std::filesystem::temp_directory_path() / "video-clip-toolbar.snapshot.png").string();
    ASSERT_TRUE(UIKitDriver::snapshot(path, bar.get(), 2));
    auto shot = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot);
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "video-clip-toolbar.png";
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string());
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
