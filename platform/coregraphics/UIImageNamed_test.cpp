#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A main bundle in a fresh folder, at a chosen screen scale, put back afterwards.
class NamedImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scale = cg::mainScreenScale();
        NSBundle::setMainBundlePath(m_folder / "app");
    }
    void TearDown() override
    {
        NSBundle::setMainBundlePath("");
        cg::setMainScreenScale(m_scale);
    }

    // A square PNG `width` pixels wide at `relative` below the bundle; the width tells the files apart.
    void picture(const std::string& relative, size_t width)
    {
        auto png = UIImagePNGRepresentation(
            UIImage::imageWithCGImage(CGImage::filled(width, width, { 10, 20, 30, 255 })).get());
        ASSERT_TRUE(png);
        m_folder.write("app/" + relative, png->view());
    }
    static size_t pixelWidth(const rt::Ref<UIImage>& image) { return image ? image->CGImage()->width() : 0; }

    TemporaryFolder m_folder;
    double m_scale { 1 };
};

} // namespace

TEST_F(NamedImages, TheScreensScaleComesFirstThenThreeTwoAndPlain)
{
    // Widths: "@3x" files are 3 pixels wide, "@2x" 2, plain ones 1; every file is a one-point image.
    struct Case {
        std::set<std::string_view> suffixes; // the files present
        double screen;
        size_t expectedWidth;
    };
    const Case cases[] = {
        { { "@3x", "@2x", "" }, 3, 3 },
        { { "@3x", "@2x", "" }, 2, 2 },
        { { "@3x", "@2x", "" }, 1, 1 },
        { { "@2x", "" }, 3, 2 },
        { { "" }, 3, 1 },
        { { "@3x" }, 1, 3 },
        { { "@3x", "" }, 2, 3 },
        { { "@2x", "@3x" }, 1, 3 },
        { { "@2x", "" }, 1, 1 },
        // A scale between counts as the nearer one.
        { { "@3x", "@2x", "" }, 2.6, 3 },
        { { "@3x", "@2x", "" }, 1.4, 1 },
    };
    int folder = 0;
    for (const auto& c : cases) {
        std::string directory = "case" + std::to_string(folder++);
        for (auto suffix : c.suffixes)
            picture(directory + "/icon" + std::string(suffix) + ".png", suffix.empty() ? 1 : suffix[1] - '0');
        cg::setMainScreenScale(c.screen);
        auto image = UIImage::imageNamed(directory + "/icon");
        ASSERT_TRUE(image) << directory;
        EXPECT_EQ(pixelWidth(image), c.expectedWidth) << directory << " at screen scale " << c.screen;
        EXPECT_EQ(image->scale(), double(c.expectedWidth)) << directory;
        EXPECT_EQ(image->size(), CGSizeMake(1, 1)) << directory;
    }
}

TEST_F(NamedImages, NamesAreBundlePathsThatNeverLeaveTheFolder)
{
    cg::setMainScreenScale(3);
    picture("player_play@2x.png", 2);
    picture("JZPGVideo.bundle/player_play@3x.png", 6);
    picture("info@2x.png", 4);
    picture("info@3x.png", 9);
    picture("photo.jpeg.png", 5);
    picture("a/b/deep@3x.png", 3);
    m_folder.write("app/jpegs/tile.jpg",
        std::string(UIImageJPEGRepresentation(
            UIImage::imageWithCGImage(CGImage::filled(7, 1, { 1, 2, 3, 255 })).get(), 0.9)
                        ->view()));
    m_folder.write("app/garbage.png", "not a picture");
    // Outside the bundle's folder: found by no name.
    picture("../outside.png", 8);
    picture("../outside@3x.png", 8);

    struct Case {
        std::string name;
        size_t expectedWidth; // 0: no image
    };
    const Case cases[] = {
        { "player_play", 2 },
        { "player_play.png", 2 },
        { "JZPGVideo.bundle/player_play", 6 },
        { "a/b/deep", 3 },
        // A name with its own scale names that file alone.
        { "info@2x.png", 4 },
        { "info@2x", 4 },
        { "info", 9 },
        { "photo.jpeg", 0 },
        { "photo.jpeg.png", 5 },
        { "jpegs/tile.jpg", 7 },
        { "jpegs/tile", 0 },
        { "garbage", 0 },
        { "missing", 0 },
        { "", 0 },
        { "JZPGVideo.bundle/", 0 },
        { "JZPGVideo.bundle", 0 },
        { ".png", 0 },
        { "../outside", 0 },
        { "a/../../outside", 0 },
        { m_folder.path() + "/outside", 0 },
        { m_folder.path() + "/app/player_play", 0 },
        { std::string("player_play\0.png", 16), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixelWidth(UIImage::imageNamed(c.name)), c.expectedWidth) << c.name;
}

TEST_F(NamedImages, OneObjectPerNameUntilAMemoryWarningAnotherBundleOrAnotherScale)
{
    cg::setMainScreenScale(2);
    picture("icon@2x.png", 2);
    auto first = UIImage::imageNamed("icon");
    ASSERT_TRUE(first);
    EXPECT_EQ(UIImage::imageNamed("icon"), first);
    // Kept: a file changed on disk is not read again until the store is emptied.
    picture("icon@2x.png", 4);
    EXPECT_EQ(UIImage::imageNamed("icon"), first);

    NSNotificationCenter::defaultCenter()->postNotificationName(
        "UIApplicationDidReceiveMemoryWarningNotification");
    auto second = UIImage::imageNamed("icon");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(pixelWidth(second), 4u);
    // What callers held stays whole.
    EXPECT_EQ(pixelWidth(first), 2u);

    // A name that found nothing is looked up again.
    EXPECT_FALSE(UIImage::imageNamed("later"));
    picture("later.png", 1);
    EXPECT_TRUE(UIImage::imageNamed("later"));

    // Another screen scale chooses again.
    picture("icon@3x.png", 3);
    cg::setMainScreenScale(3);
    EXPECT_EQ(pixelWidth(UIImage::imageNamed("icon")), 3u);
    cg::setMainScreenScale(2);
    EXPECT_EQ(pixelWidth(UIImage::imageNamed("icon")), 4u);

    // Another main bundle answers its own pictures under the same names.
    TemporaryFolder other;
    auto png
        = UIImagePNGRepresentation(UIImage::imageWithCGImage(CGImage::filled(5, 1, { 0, 0, 0, 255 })).get());
    other.write("icon@2x.png", png->view());
    NSBundle::setMainBundlePath(other.path());
    EXPECT_EQ(pixelWidth(UIImage::imageNamed("icon")), 5u);
}

TEST_F(NamedImages, NamesOfOneFileShareItsObject)
{
    cg::setMainScreenScale(2);
    picture("icon@2x.png", 2);
    picture("JZ.bundle/play.png", 1);
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    const Case cases[] {
        { "with and without the type and the scale", { "icon", "icon.png", "icon@2x", "icon@2x.png" } },
        { "in a bundle folder", { "JZ.bundle/play.png", "JZ.bundle/play" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = UIImage::imageNamed(c.names.front());
        ASSERT_TRUE(first);
        for (const auto& name : c.names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(UIImage::imageNamed(name), first);
        }
    }
    EXPECT_NE(UIImage::imageNamed("icon"), UIImage::imageNamed("JZ.bundle/play"));
}

TEST_F(NamedImages, ThreadsAskingAtOnceShareOneObject)
{
    cg::setMainScreenScale(2);
    picture("shared@2x.png", 40);
    std::vector<rt::Ref<UIImage>> answers(8);
    std::vector<std::thread> threads;
    for (auto& answer : answers)
        threads.emplace_back([&answer] { answer = UIImage::imageNamed("shared"); });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(answers[0]);
    for (const auto& answer : answers)
        EXPECT_EQ(answer, answers[0]);
    EXPECT_EQ(UIImage::imageNamed("shared"), answers[0]);
}

TEST_F(NamedImages, ReachableBySelector)
{
    cg::setMainScreenScale(1);
    picture("icon.png", 3);
    rt::Class* cls = rt::classFromString("UIImage");
    ASSERT_NE(cls, nullptr);
    auto image = rt::send<rt::Ref<UIImage>>(cls, rt::sel("imageNamed:"), nsstr("icon"));
    EXPECT_EQ(image, UIImage::imageNamed("icon"));
    EXPECT_FALSE(rt::send<rt::Ref<UIImage>>(cls, rt::sel("imageNamed:"), rt::Ref<NSString>()));
}
