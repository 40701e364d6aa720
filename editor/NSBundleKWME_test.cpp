#include "editor/NSBundleKWME.h"

#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/JZLocalizable.h"

#include <gtest/gtest.h>

namespace {

class EditorBundleTest : public ::testing::Test {
protected:
    EditorBundleTest() { NSBundleKWME::KW_forgetMediaEditingBundle(); }
    ~EditorBundleTest() override
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
        JZLocalizable::useBundleTables();
    }

    // A PNG `width` pixels wide, so that a test can tell which file an image came from.
    void writePicture(const std::string& relative, size_t width)
    {
        auto context = CGContext::makeBitmap(width, 1, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        context->setFillColor(UIColor::colorWithRed(0.2, 0.4, 0.6, 1)->CGColor());
        context->fillRect(CGRectMake(0, 0, width, 1));
        auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(context->makeImage()).get());
        ASSERT_TRUE(png);
        folder.write(relative,
            std::string_view(reinterpret_cast<const char*>(png->bytes().data()), png->bytes().size()));
    }

    TemporaryFolder folder;
};

TEST_F(EditorBundleTest, ImagesComeFromTheRetinaFileThePlainFileThenTheApplication)
{
    const std::string editor = "JZMediaEditingController.bundle/";
    writePicture(editor + "Both@2x.png", 4);
    writePicture(editor + "Both.png", 3);
    writePicture(editor + "Plain.png", 5);
    writePicture(editor + "Photo@2x.jpg", 9);
    writePicture(editor + "brush/Brushy@2x.png", 8);
    writePicture(editor + "stickers/1@2x.png", 10);
    writePicture("Both.png", 7); // the application's own images
    writePicture("AppOnly.png", 6);
    NSBundle::setMainBundlePath(folder.path());

    struct Case {
        const char* name;
        const char* directory;
        size_t width; // 0: no image
        double scale;
    };
    const Case cases[] = {
        { "Both.png", "", 4, 2 },
        { "Both", "", 4, 2 }, // no extension: a PNG
        { "Plain.png", "", 5, 1 },
        { "Plain", "", 5, 1 },
        { "Photo.jpg", "", 9, 2 },
        { "Brushy.png", "brush", 8, 2 },
        { "Brushy.png", "", 0, 0 }, // the root has no brushes
        { "Both.png", "brush", 7, 1 }, // the brush folder only, then the application's image
        { "AppOnly.png", "", 6, 1 },
        { "Missing.png", "", 0, 0 },
        { "", "", 0, 0 },
        // Names that would leave the editor's bundle (or the application's) find nothing.
        { "../AppOnly.png", "", 0, 0 },
        { "../JZMediaEditingController.bundle/Plain.png", "brush", 0, 0 },
        { "brush/../Plain.png", "", 0, 0 },
        { "/etc/passwd", "", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in '" + c.directory + "'");
        auto image = NSBundleKWME::KWME_imageNamed(c.name, c.directory);
        if (c.width == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CGImage()->width(), c.width);
        EXPECT_EQ(image->scale(), c.scale);
    }
    // The shorthands look in their folders.
    ASSERT_TRUE(NSBundleKWME::KWME_brushImageNamed("Brushy.png"));
    EXPECT_EQ(NSBundleKWME::KWME_brushImageNamed("Brushy.png")->CGImage()->width(), 8u);
    ASSERT_TRUE(NSBundleKWME::KWME_stickersImageNamed("1"));
    EXPECT_EQ(NSBundleKWME::KWME_stickersImageNamed("1")->CGImage()->width(), 10u);
    EXPECT_FALSE(NSBundleKWME::KWME_audioTrackImageNamed("Plain.png"));
    ASSERT_TRUE(NSBundleKWME::KWME_imageNamed("Plain"));
    EXPECT_EQ(NSBundleKWME::KWME_stickersPath(), folder / (editor + "stickers"));
}

TEST_F(EditorBundleTest, TheBundleIsLookedForUntilFoundThenKept)
{
    NSBundle::setMainBundlePath(folder.path());
    EXPECT_FALSE(NSBundleKWME::KW_mediaEditingBundle());
    EXPECT_FALSE(NSBundleKWME::KWME_stickersPath());
    writePicture("JZMediaEditingController.bundle/Plain.png", 5);
    auto bundle = NSBundleKWME::KW_mediaEditingBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundlePath()->utf8(), folder / "JZMediaEditingController.bundle");
    // Once found it stays, even when the main bundle moves away.
    NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    EXPECT_EQ(NSBundleKWME::KW_mediaEditingBundle(), bundle);
}

TEST_F(EditorBundleTest, TheShippedBundleHoldsTheEditorsPictures)
{
    NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    auto revoke = NSBundleKWME::KWME_imageNamed("EditImageRevokeBtn.png");
    ASSERT_TRUE(revoke);
    EXPECT_EQ(revoke->scale(), 2);
    auto chalk = NSBundleKWME::KWME_brushImageNamed("EditImageChalkBrush.png");
    ASSERT_TRUE(chalk);
    EXPECT_EQ(chalk->scale(), 2);
    EXPECT_TRUE(NSBundleKWME::KWME_stickersImageNamed("1.png"));
    EXPECT_TRUE(NSBundleKWME::KWME_stickersPath());
}

TEST_F(EditorBundleTest, EveryEditorKeyHasAText)
{
    NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    JZLocalizable::useBundleTables();
    const char* keys[] = { "_KWME_cancelButtonTitle", "_KWME_oKButtonTitle", "_KWME_processHintStr",
        "_KWME_reachMaximumLimitTitle", "_KWME_UserGuide_ToolBar_Scroll",
        "_KWME_UserGuide_StickerView_MovingView_Pinch", "_KWME_sticker_remove_normal",
        "_KWME_sticker_remove_selected", "_KWME_defaultAudioItem_name", "_KWME_MediaPicker_prompt",
        "_KWME_AudioTackTitle_prompt", "_KWME_UserGuide_StickerView_DisplayView_LongPress" };
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        auto text = NSBundleKWME::KWME_localizedStringForKey(key);
        ASSERT_TRUE(text);
        EXPECT_GT(text->length(), 0u);
        EXPECT_NE(text->utf8(), key);
        EXPECT_EQ(NSBundleKWME::KWME_localizedStringForKey(key, "some value")->utf8(), text->utf8());
        EXPECT_EQ(NSBundleKWME::KWME_localizedStringForKey(key, "")->utf8(), text->utf8());
    }
}

} // namespace
