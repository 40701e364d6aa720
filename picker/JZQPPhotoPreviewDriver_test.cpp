// The preview driven as a person would: the picker made as the gallery makes it, the preview
// pushed on ten items (photos, a GIF, a video) and worked with touches: swipes between pages, a tap
// that hides and shows the bars, a double tap that zooms in and out, play and pause on the video
// page, then Done. Stored pictures of a photo page with and without its bars, and of the video
// page with Done enabled.
#include "picker/JZQPAssetPreviewCell.h"
#include "picker/JZQPPhotoPreviewController.h"
#include "picker/JZQPPreviewFixture_test.h"
#include "picker/JZQPVideoPlayerController.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Seven photos, a GIF, a video and one more photo.
constexpr std::string_view kJZQPDriverManifest = R"({
  "assets": [
    {"id": "p0", "file": "p0.jpg"}, {"id": "p1", "file": "p1.jpg"}, {"id": "p2", "file": "p2.jpg"},
    {"id": "p3", "file": "p3.jpg"}, {"id": "p4", "file": "p4.jpg"}, {"id": "p5", "file": "p5.jpg"},
    {"id": "p6", "file": "p6.jpg"},
    {"id": "gif", "file": "g.gif", "filename": "IMG_0008.GIF"},
    {"id": "video", "file": "v.mp4"},
    {"id": "p7", "file": "p7.jpg"}
  ],
  "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]
})";

std::vector<uint8_t> jzqpDriverGifBytes()
{
    std::vector<cg::GIFFrame> frames;
    for (uint8_t shade : { 60, 180 }) {
        std::vector<uint8_t> pixels(90 * 60 * 4, 255);
        for (size_t at = 0; at < pixels.size(); at += 4)
            pixels[at + 1] = pixels[at + 2] = shade;
        frames.push_back({ CGImage::create(90, 60, pixels, ImageOpacity::Opaque), 20 });
    }
    auto bytes = cg::encodeGIF(frames, 0);
    return bytes ? *bytes : std::vector<uint8_t> {};
}

class JZQPPhotoPreviewDriverTest : public JZQPPreviewFixture {
protected:
    JZQPPhotoPreviewDriverTest()
    {
        for (int at = 0; at < 8; ++at)
            photos.writeJPEG("p" + std::to_string(at) + ".jpg", at % 2 ? 90 : 120, at % 2 ? 120 : 90);
        photos.writeBytes("g.gif", jzqpDriverGifBytes());
        m_haveVideo = !photos.writeMP4("v.mp4").empty();
        photos.writeManifest(kJZQPDriverManifest);
        loadLibrary();
        auto option = rt::make<PGGalleryOption>();
        option->setEditable(true);
        option->setCompressMode(2);
        JZQPImageManager::manager()->setOption(option);
    }

    rt::Ref<JZQPAssetModel> model(const std::string& id)
    {
        auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr)->at<PHAsset>(0);
        return JZQPImageManager::manager()->assetModelWithAsset(asset, true, true);
    }
    CGPoint centre() const
    {
        CGRect bounds = window->bounds();
        return CGPointMake(bounds.size.width / 2, bounds.size.height / 2);
    }
    // A finger across most of the screen, right to left, then the page settles.
    void swipeToNextPage()
    {
        CGRect bounds = window->bounds();
        double y = bounds.size.height / 2;
        ui::touchDrag(*window, CGPointMake(bounds.size.width * 0.85, y),
            CGPointMake(bounds.size.width * 0.1, y), 0.2, 8);
        dsp::advance(1s);
        settleRequests();
    }
    // A single tap counts once the double tap it waits for has failed.
    void tapOnce(CGPoint point)
    {
        ui::touchTap(*window, point);
        dsp::advance(1s);
    }

    bool m_haveVideo { false };
};

TEST_F(JZQPPhotoPreviewDriverTest, SwipeTapDoubleTapPlayPauseAndDoneOnTenItems)
{
    if (!m_haveVideo)
        GTEST_SKIP() << "ffmpeg is needed to write the clip";
    auto picker = presentPicker();
    picker->setAllowPickingGif(true);
    picker->setAllowPickingMultipleVideo(true);
    std::vector<rt::Ref<JZQPAssetModel>> items;
    for (const char* id : { "p0", "p1", "p2", "p3", "p4", "p5", "p6", "gif", "video", "p7" })
        items.push_back(model(id));
    auto preview = rt::make<JZQPPhotoPreviewController>();
    preview->setModels(items);
    std::vector<std::string> finished;
    preview->setDoneButtonClickBlock(rt::Block::make([&](bool original) {
        finished.push_back(std::string(original ? "original " : "")
            + std::to_string(picker->selectedModels().size()) + " "
            + picker->selectedModels().at(0)->asset()->localIdentifier()->utf8());
    }));
    picker->pushViewController(preview, false);
    dsp::runUntilIdle();
    settleRequests();
    dsp::advance(1s);
    EXPECT_TRUE(picker->isNavigationBarHidden());

    auto page = [&](long item) {
        return preview->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0));
    };
    expectPreviewPicture(*window, "preview-photo-with-bars.png");

    // A tap hides both bars; a second one brings them back.
    tapOnce(centre());
    EXPECT_TRUE(preview->isHideNaviBar());
    EXPECT_TRUE(preview->naviBar()->isHidden());
    EXPECT_TRUE(preview->toolBar()->isHidden());
    expectPreviewPicture(*window, "preview-photo-without-bars.png");
    tapOnce(centre());
    EXPECT_FALSE(preview->naviBar()->isHidden());

    // A double tap zooms in around the finger, another one back to the fitted picture.
    auto photo = rt::dynamicCast<JZQPPhotoPreviewCell>(page(0));
    ASSERT_TRUE(photo);
    ui::touchTap(*window, centre(), 2);
    dsp::advance(1s);
    EXPECT_GT(photo->previewView()->scrollView()->zoomScale(), 1);
    EXPECT_FALSE(preview->isHideNaviBar());
    ui::touchTap(*window, centre(), 2);
    dsp::advance(1s);
    EXPECT_DOUBLE_EQ(photo->previewView()->scrollView()->zoomScale(), 1);

    // Swipes page through the photos to the GIF and the video.
    for (int64_t expected = 1; expected <= 8; ++expected) {
        swipeToNextPage();
        ASSERT_EQ(preview->currentIndex(), expected);
    }
    EXPECT_TRUE(rt::dynamicCast<JZQPGifPreviewCell>(page(7)));
    auto video = rt::dynamicCast<JZQPVideoPreviewCell>(page(8));
    ASSERT_TRUE(video);
    ASSERT_TRUE(settle([&] { return video->player() && video->playButton(); }));
    // The video hides Edit and Full image.
    EXPECT_TRUE(preview->editButton()->isHidden());
    EXPECT_TRUE(preview->originalPhotoButton()->isHidden());

    // Play hides the bars while the video runs; pause brings them back.
    ui::touchTap(*window, centre());
    dsp::advance(100ms);
    EXPECT_NE(video->player()->rate(), 0);
    EXPECT_TRUE(preview->naviBar()->isHidden());
    ui::touchTap(*window, centre());
    dsp::advance(100ms);
    EXPECT_EQ(video->player()->rate(), 0);
    EXPECT_FALSE(preview->naviBar()->isHidden());

    // Done with nothing selected finishes with the video shown.
    CGRect done = preview->doneButton()->convertRectToView(preview->doneButton()->bounds(), window.get());
    ui::touchTap(
        *window, CGPointMake(done.origin.x + done.size.width / 2, done.origin.y + done.size.height / 2));
    dsp::runUntilIdle();
    EXPECT_EQ(finished, std::vector<std::string> { "1 video" });
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPPhotoPreviewDriverTest, TheVideoPageWithDoneEnabled)
{
    if (!m_haveVideo)
        GTEST_SKIP() << "ffmpeg is needed to write the clip";
    auto picker = presentPicker();
    auto page = rt::make<JZQPVideoPlayerController>();
    page->setModel(model("video"));
    picker->pushViewController(page, false);
    ASSERT_TRUE(
        settle([&] { return page->player() && page->cover() && page->playerLayer()->isReadyForDisplay(); }));
    dsp::advance(1s);
    EXPECT_TRUE(page->doneButton()->isEnabled());
    // Done's title is all that tells enabled from disabled: a few dozen pixels of the screen.
    expectPreviewPicture(*window, "video-page-done-enabled.png", cg::ImageTolerance { 8, 0.0002 });
}

} // namespace
