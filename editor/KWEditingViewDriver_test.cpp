// The canvas driven as a user drives it: a key window holding the editing view full screen over a
// four-coloured photo. It enters crop mode, a finger pulls the crop grid's right edge in, the crop
// follows and the size label tells the new size; leaving crop mode shows only the crop. The screen
// is compared with stored pictures (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/EditorScreens_test.h"
#include "editor/KWEditingView.h"

#include "platform/coregraphics/ImageComparison.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// The controller's ears: the edits the canvas reports, in order.
class EditingDriverListener final : public rt::Object {
    RT_CLASS(EditingDriverListener, rt::Object)
public:
    void willBegin(const rt::Ref<KWEditingView>&) { events.emplace_back("willBegin"); }
    void didEnd(const rt::Ref<KWEditingView>&) { events.emplace_back("didEnd"); }
    void didAppear(const rt::Ref<KWEditingView>&) { events.emplace_back("didAppear"); }
    void didDisappear(const rt::Ref<KWEditingView>&) { events.emplace_back("didDisappear"); }
    std::vector<std::string> events;
};
RT_IMPLEMENT(EditingDriverListener)
{
    cls.method<&EditingDriverListener::willBegin>("kw_EditingViewWillBeginEditing:");
    cls.method<&EditingDriverListener::didEnd>("kw_EditingViewDidEndEditing:");
    cls.method<&EditingDriverListener::didAppear>("kw_EditingViewDidAppearClip:");
    cls.method<&EditingDriverListener::didDisappear>("kw_EditingViewDidDisappearClip:");
}

namespace {

// Red, green over blue, yellow, 400 × 300.
rt::Ref<UIImage> editingDriverPhoto()
{
    return editor_test::quartersPhoto(400, 300);
}

class EditingViewDriverTest : public KeyWindowTest {
protected:
    void settle() { dsp::advance(1s); }

    void expectScreen(const std::string& name) { editor_test::expectStoredScreen(window.get(), name); }

    std::pair<long, long> labelNumbers()
    {
        long w = -1, h = -1;
        std::sscanf(canvas->imagePixel()->text().c_str(), "%ldx%ld", &w, &h);
        return { w, h };
    }

    rt::Ref<KWEditingView> canvas;
    rt::Ref<EditingDriverListener> listener = rt::make<EditingDriverListener>();
};

} // namespace

TEST_F(EditingViewDriverTest, CropModeFollowsTheGridAndShowsTheCrop)
{
    canvas = rt::make<KWEditingView>(window->bounds());
    canvas->setBackgroundColor(UIColor::blackColor());
    canvas->setClippingDelegate(listener);
    window->addSubview(canvas);
    canvas->setImage(editingDriverPhoto());
    settle();

    canvas->setClipping(true, true);
    settle();
    EXPECT_EQ(listener->events, std::vector<std::string> { "didAppear" });
    EXPECT_TRUE(UIKitDriver::isOnScreen(*canvas->imagePixel()));
    auto [fullWidth, fullHeight] = labelNumbers();
    EXPECT_NEAR(fullWidth, 400, 1);
    EXPECT_NEAR(fullHeight, 300, 1);
    expectScreen("editing-view-crop");

    // The right edge pulled 150 points in: the narrower crop is zoomed to fill the crop area again,
    // and the canvas tells of one edit.
    listener->events.clear();
    auto grid = canvas->gridView();
    auto edge = grid->rightEdgeView();
    CGPoint handle = edge->convertPointToView(
        { edge->bounds().size.width / 2, edge->bounds().size.height / 2 }, nullptr);
    ui::touchDrag(*window, handle, { handle.x - 150, handle.y }, 0.4, 12);
    settle();
    EXPECT_EQ(listener->events, (std::vector<std::string> { "willBegin", "didEnd" }));
    EXPECT_EQ(canvas->editedOperation(), 0u);
    CGRect gridRect = grid->gridRect();
    CGRect crop = canvas->clippingView()->frame();
    EXPECT_NEAR(gridRect.origin.x, crop.origin.x, 0.5);
    EXPECT_NEAR(gridRect.size.width, crop.size.width, 0.5);
    EXPECT_NEAR(gridRect.size.height, crop.size.height, 0.5);
    auto [width, height] = labelNumbers();
    // At least 150 of the grid's 335 points went (the handle adds the distance its drag needed to
    // be recognised), of a picture 400 pixels wide: the crop keeps somewhat more than the left half.
    EXPECT_LE(width, 400 * (335 - 150) / 335);
    EXPECT_GT(width, 200);
    EXPECT_NEAR(height, 300, 1);
    EXPECT_TRUE(canvas->canReset());
    expectScreen("editing-view-crop-edge");

    // Leaving keeps the crop: only the left part of the photo shows, across the canvas's width.
    listener->events.clear();
    canvas->setClipping(false, true);
    settle();
    EXPECT_EQ(listener->events, std::vector<std::string> { "didDisappear" });
    EXPECT_FALSE(UIKitDriver::isOnScreen(*grid));
    expectScreen("editing-view-cropped");
}
