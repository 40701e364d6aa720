// What the editor's tests share: photos of four coloured quarters, editors put on screen as their
// openers put them, a probe of the full editor's delegate, and the comparison of a picture or of a
// window's screen with the one stored in editor/testdata (rewritten with
// ZYL_UPDATE_EXPECTED_IMAGES=1).
#pragma once

#include "editor/KWPhotoEdit.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace editor_test {

// The full editor's delegate (as the picker's preview is): what it heard, and on which thread.
class EditorDelegateProbe final : public rt::Object {
    RT_CLASS(EditorDelegateProbe, rt::Object)
public:
    void didCancel(const rt::Id&) { ++cancels; }
    void didFinish(const rt::Id&, const rt::Id& edit);
    int cancels { 0 };
    std::vector<rt::Ref<KWPhotoEdit>> finishes;
    std::vector<bool> onMain;
};

// The colours of the quarters: top left, top right, bottom left, bottom right.
struct Quarters {
    cg::PixelRGBA topLeft, topRight, bottomLeft, bottomRight;
};
// Pure red, green over blue, yellow: every turn and mirror of the photo differs.
inline constexpr Quarters kPureQuarters { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 },
    { 255, 255, 0, 255 } };
// The same hues as a camera would take them, for screens a person looks at.
inline constexpr Quarters kPhotoQuarters { { 220, 40, 40, 255 }, { 40, 180, 60, 255 }, { 40, 80, 220, 255 },
    { 240, 210, 40, 255 } };

inline rt::Ref<UIImage> quartersPhoto(size_t width, size_t height, const Quarters& quarters = kPureQuarters)
{
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            bool right = x >= width / 2;
            bool bottom = y >= height / 2;
            const cg::PixelRGBA& p = bottom ? (right ? quarters.bottomRight : quarters.bottomLeft)
                                            : (right ? quarters.topRight : quarters.topLeft);
            uint8_t* out = &bytes[(y * width + x) * 4];
            out[0] = p.b;
            out[1] = p.g;
            out[2] = p.r;
            out[3] = 255;
        }
    }
    return UIImage::imageWithCGImage(CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque));
}

// The quarters under a checker of light and dark squares (a fortieth of the width, at least three
// pixels): a mosaic or a blur over it changes pixels where over flat quarters it would change none.
inline rt::Ref<UIImage> checkeredPhoto(size_t width, size_t height, const Quarters& quarters = kPhotoQuarters)
{
    auto photo = quartersPhoto(width, height, quarters);
    std::vector<uint8_t> bytes(photo->CGImage()->bytes().begin(), photo->CGImage()->bytes().end());
    const size_t square = std::max<size_t>(3, width / 40);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            if (((x / square) + (y / square)) % 2 == 0)
                continue;
            uint8_t* out = &bytes[(y * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(out[c] / 2);
        }
    }
    return UIImage::imageWithCGImage(CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque));
}

// Pushes `editor` without animation onto a new navigation controller that `root` presents full
// screen, as the picker and the camera open the editor, and lets the screen settle; answers the
// navigation controller.
inline rt::Ref<UINavigationController> pushFullScreen(
    UIViewController& root, const rt::Ref<UIViewController>& editor)
{
    auto navigation
        = UINavigationController::navigationControllerWithRootViewController(rt::make<UIViewController>());
    navigation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    root.presentViewController(navigation, false);
    dsp::runUntilIdle();
    navigation->pushViewController(editor, false);
    dsp::advance(std::chrono::seconds(2));
    return navigation;
}

inline void expectStoredPicture(const CGImage& picture, const std::string& name)
{
    auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
    auto result = cg::compareWithExpectedPNG(picture, expected);
    EXPECT_TRUE(result.matched) << name << ": " << result.message;
}

// The window's screen at scale 1, through the driver's snapshot as a person would take it.
inline void expectStoredScreen(UIView* window, const std::string& name)
{
    auto path = (std::filesystem::temp_directory_path() / (name + ".snapshot.png")).string();
    ASSERT_TRUE(UIKitDriver::snapshot(path, window, 1)) << name;
    auto shot = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot) << name;
    expectStoredPicture(*shot->CGImage(), name);
}

} // namespace editor_test
