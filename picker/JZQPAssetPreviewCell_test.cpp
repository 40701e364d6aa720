// The preview's pages: a photo page shows an edit as it is and passes taps and progress on; a GIF
// page animates; a video page plays behind its button, pauses on a scroll, on resign-active and at
// the end, starts again from the beginning, and a recycled page only ever installs the player of
// the asset it shows. Pictures of a GIF page and of a video page over its first frame.
#include "picker/JZQPAssetPreviewCell.h"

#include "picker/JZQPPreviewPages_test.h"
#include "picker/UIImageMyBundle.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDriver.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <string>
#include <vector>

namespace {

constexpr std::string_view kJZQPCellTestRoll
    = R"("albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}])";

class JZQPAssetPreviewCellTest : public JZQPPreviewPagesTest {
protected:
    ~JZQPAssetPreviewCellTest() override
    {
        settle();
        UIApplication::sharedApplication()->setStatusBarHidden(false);
    }
    // A page of 200 × 300 at the root of its own tree, as the preview's collection view holds it.
    template <class Cell> rt::Ref<Cell> placedCell()
    {
        root = rt::make<UIView>(CGRect { { 0, 0 }, { 200, 300 } });
        auto cell = rt::make<Cell>();
        cell->initWithFrame({ { 0, 0 }, { 200, 300 } });
        root->addSubview(cell);
        root->layoutIfNeeded();
        return cell;
    }
    static rt::Ref<JZQPAssetModel> model(const std::string& id, JZQPAssetModelMediaType type)
    {
        return JZQPAssetModel::modelWithAsset(asset(id), type);
    }
    // The video page's player is there and shows its first picture.
    static bool videoReady(const JZQPVideoPreviewCell& cell)
    {
        return cell.player() && cell.playerLayer() && cell.playerLayer()->isReadyForDisplay() && cell.cover();
    }

    rt::Ref<UIView> root;
};

// An edit is shown as it is, whatever the page was loading before; the library is not asked.
TEST_F(JZQPAssetPreviewCellTest, APhotoPageShowsAnEditedImageWithoutLoadingTheLibraryPicture)
{
    m_photos.writeJPEG("photo.jpg", 160, 120);
    load(std::string(R"({"assets": [{"id": "photo", "file": "photo.jpg", "cloud": {"progress": [0.5, 1]}}],)")
        + std::string(kJZQPCellTestRoll) + "}");
    auto edited = UIImage::imageWithCGImage(CGImage::filled(30, 60, { 200, 0, 0, 255 }));
    for (bool loadingBefore : { false, true }) {
        SCOPED_TRACE(loadingBefore ? "a library picture was on its way" : "a fresh page");
        photos::resetImageRequestsForTests();
        auto cell = placedCell<JZQPPhotoPreviewCell>();
        std::vector<double> progress;
        cell->setImageProgressUpdateBlock([&](double value) { progress.push_back(value); });
        if (loadingBefore) {
            // The library takes the request but answers only after the edit is shown.
            photos::holdImageRequests();
            cell->setModel(model("photo", JZQPAssetModelMediaTypePhoto));
        }
        auto editedModel = model("photo", JZQPAssetModelMediaTypePhoto);
        editedModel->setEditedImage(edited);
        cell->setModel(editedModel);
        photos::releaseImageRequests();
        settle();
        EXPECT_EQ(cell->previewView()->imageView()->image(), edited);
        // Fitted as any picture: twice as tall as wide, 180 points across.
        EXPECT_EQ(cell->previewView()->imageContainerView()->frame().size, (CGSize { 180, 360 }));
        EXPECT_TRUE(progress.empty());
        // The earlier request was cancelled before it started: the photo never downloaded.
        auto log = photos::imageRequestLog();
        ASSERT_EQ(log.size(), loadingBefore ? 1u : 0u);
        if (loadingBefore) {
            EXPECT_EQ(log[0].kind, photos::ImageRequestKind::Image);
            ASSERT_EQ(log[0].deliveries.size(), 1u);
            EXPECT_TRUE(log[0].deliveries[0].cancelled);
        }
    }
}

// The page passes its view's taps and download progress on, and fills itself with the view.
TEST_F(JZQPAssetPreviewCellTest, APhotoPagePassesTapsAndProgressOn)
{
    m_photos.writeJPEG("photo.jpg", 160, 120);
    load(std::string(R"({"assets": [{"id": "photo", "file": "photo.jpg", "cloud": {"progress": [0.5, 1]}}],)")
        + std::string(kJZQPCellTestRoll) + "}");
    auto cell = placedCell<JZQPPhotoPreviewCell>();
    EXPECT_EQ(cell->previewView()->frame(), cell->bounds());
    std::vector<double> progress;
    int taps = 0;
    cell->setImageProgressUpdateBlock([&](double value) { progress.push_back(value); });
    cell->setSingleTapGestureBlock([&] { ++taps; });
    cell->setModel(model("photo", JZQPAssetModelMediaTypePhoto));
    ASSERT_TRUE(runUntil([&] { return cell->previewView()->imageView()->image() != nullptr; }));
    settle();
    EXPECT_EQ(progress, (std::vector<double> { 0.5, 1.0 }));
    ui::playTouches(*root, ui::tapScript({ 100, 150 }, 1, 1));
    ui::TouchDriver(*root).wait(1);
    EXPECT_EQ(taps, 1);
    // The blocks hold the page weakly: it goes with its tree.
    rt::Weak<JZQPPhotoPreviewCell> weak(cell.get());
    cell->removeFromSuperview();
    cell = nullptr;
    EXPECT_FALSE(weak.lock());
}

TEST_F(JZQPAssetPreviewCellTest, AGifPageAnimatesAndPassesTapsOn)
{
    std::vector<cg::GIFFrame> frames { { phototest::pictureOf(40, 30), 10 },
        { CGImage::filled(40, 30, { 40, 160, 90, 255 }), 10 } };
    m_photos.writeBytes("moving.gif", *cg::encodeGIF(frames, 0));
    load(std::string(R"({"assets": [{"id": "gif", "file": "moving.gif"}],)") + std::string(kJZQPCellTestRoll)
        + "}");
    auto cell = placedCell<JZQPGifPreviewCell>();
    root->setBackgroundColor(UIColor::blackColor());
    int taps = 0;
    cell->setSingleTapGestureBlock([&] { ++taps; });
    cell->setModel(model("gif", JZQPAssetModelMediaTypePhotoGif));
    auto shownFrames = [&] {
        auto image = cell->previewView()->imageView()->image();
        return image ? image->images().size() : 0;
    };
    ASSERT_TRUE(runUntil([&] { return shownFrames() == 2; }));
    settle();
    EXPECT_EQ(cell->previewView()->frame(), cell->bounds());
    ui::playTouches(*root, ui::tapScript({ 100, 150 }, 1, 1));
    ui::TouchDriver(*root).wait(1);
    EXPECT_EQ(taps, 1);
    expectPicture(*root, 1, "preview-gif-page.png");
}

// ---- Video pages (the clips are made by ffmpeg).

class JZQPVideoPreviewCellTest : public JZQPAssetPreviewCellTest {
protected:
    void SetUp() override
    {
        if (!phototest::haveFFmpeg())
            GTEST_SKIP() << "no ffmpeg to make the clips";
        ASSERT_FALSE(m_photos.writeMP4("one.mp4", 160, 120).empty());
        ASSERT_FALSE(m_photos.writeMP4("two.mp4", 120, 160).empty());
        load(std::string(R"({"assets": [
            {"id": "one", "file": "one.mp4"}, {"id": "two", "file": "two.mp4"},
            {"id": "gone", "file": "gone.mp4", "type": "video"}],)")
            + std::string(kJZQPCellTestRoll) + "}");
    }
    // A page showing clip "one", ready to play, counting its single-tap calls.
    rt::Ref<JZQPVideoPreviewCell> readyPage()
    {
        auto cell = placedCell<JZQPVideoPreviewCell>();
        cell->setSingleTapGestureBlock([this] { ++taps; });
        cell->setModel(model("one", JZQPAssetModelMediaTypeVideo));
        EXPECT_TRUE(runUntil([&] { return videoReady(*cell); }));
        settle();
        return cell;
    }
    static bool showsPlayImage(const JZQPVideoPreviewCell& cell)
    {
        auto image = cell.playButton()->imageForState(UIControlStateNormal);
        auto play = UIImageMyBundle::imageNamedFromMyBundle("MMVideoPreviewPlay");
        return image && play && image->size() == play->size();
    }
    int taps = 0;
};

TEST_F(JZQPVideoPreviewCellTest, TheVideoShowsUnderAPlayButtonBetweenTheBars)
{
    auto cell = readyPage();
    root->setBackgroundColor(UIColor::blackColor());
    EXPECT_EQ(cell->playerLayer()->frame(), cell->bounds());
    auto sublayers = cell->layer()->sublayers();
    EXPECT_NE(std::find(sublayers.begin(), sublayers.end(), cell->playerLayer()), sublayers.end());
    // Leaves the preview's 64-point top bar and 44-point bottom bar free.
    EXPECT_EQ(cell->playButton()->frame(), (CGRect { { 0, 64 }, { 200, 192 } }));
    EXPECT_TRUE(showsPlayImage(*cell));
    EXPECT_TRUE(cell->playButton()->imageForState(UIControlStateHighlighted));
    EXPECT_EQ(cell->player()->rate(), 0);
    expectPicture(*root, 1, "preview-video-page.png");
}

// Each way a playing video stops brings the play image back and calls the block again, so that
// the preview's bars return; a page that is not playing ignores them all.
TEST_F(JZQPVideoPreviewCellTest, AnyScrollResignActiveTheButtonOrTheEndPausesAPlayingVideo)
{
    struct Case {
        const char* name;
        std::function<void(JZQPVideoPreviewCell&)> stop;
        bool startsWhenIdle;
    };
    const Case cases[] = {
        { "a scroll of the preview",
            [](JZQPVideoPreviewCell&) {
                NSNotificationCenter::defaultCenter()->postNotificationName(
                    kJZQPPhotoPreviewCollectionViewDidScroll);
            },
            false },
        { "resign active",
            [](JZQPVideoPreviewCell&) {
                UIApplicationDriver::becomeActive();
                UIApplicationDriver::resignActive();
            },
            false },
        { "the play button again", [](JZQPVideoPreviewCell& cell) { cell.playButtonClick(); }, true },
        { "the end",
            [](JZQPVideoPreviewCell& cell) { ASSERT_TRUE(runUntil([&] { return !cell.isPlaying(); })); },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        taps = 0;
        auto cell = readyPage();
        if (!c.startsWhenIdle) {
            // Not playing: nothing happens.
            c.stop(*cell);
            EXPECT_EQ(taps, 0);
            EXPECT_TRUE(showsPlayImage(*cell));
        }

        cell->playButtonClick();
        EXPECT_NE(cell->player()->rate(), 0);
        EXPECT_TRUE(cell->isPlaying());
        EXPECT_FALSE(cell->playButton()->imageForState(UIControlStateNormal));
        EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
        EXPECT_EQ(taps, 1);

        c.stop(*cell);
        EXPECT_EQ(cell->player()->rate(), 0);
        EXPECT_FALSE(cell->isPlaying());
        EXPECT_TRUE(showsPlayImage(*cell));
        EXPECT_EQ(taps, 2);
        UIApplication::sharedApplication()->setStatusBarHidden(false);
        settle();
    }
}

TEST_F(JZQPVideoPreviewCellTest, PlayAtTheEndStartsFromTheBeginning)
{
    auto cell = readyPage();
    cell->playButtonClick();
    ASSERT_TRUE(runUntil([&] { return !cell->isPlaying(); }));
    settle();
    EXPECT_GE(CMTimeCompare(cell->player()->currentTime(), cell->player()->currentItem()->duration()), 0);
    uint64_t seeks = cell->player()->seekCount();
    cell->playButtonClick();
    ASSERT_EQ(cell->player()->seekCount(), seeks + 1);
    EXPECT_EQ(CMTimeCompare(cell->player()->seekHistory().back(), kCMTimeZero), 0);
    settle();
    EXPECT_TRUE(cell->isPlaying());
    EXPECT_LT(CMTimeGetSeconds(cell->player()->currentTime()), 0.5);
    cell->pausePlayerAndShowNaviBar();
}

// A page given another model before its player item came installs only the new model's, and
// one given an asset without a video plays nothing of the one before and offers no play button.
TEST_F(JZQPVideoPreviewCellTest, ARecycledPageNeverPlaysThePreviousAssetsVideo)
{
    struct Case {
        const char* next;
        const char* file; // what the page then plays; empty: nothing
        bool installedBefore; // clip one played on the page before
    };
    const Case cases[] = { { "two", "two.mp4", false }, { "gone", "", false }, { "gone", "", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.next) + (c.installedBefore ? " after clip one played" : ""));
        photos::resetImageRequestsForTests();
        rt::Ref<JZQPVideoPreviewCell> cell;
        if (c.installedBefore) {
            cell = readyPage();
            cell->playButtonClick();
        } else {
            cell = placedCell<JZQPVideoPreviewCell>();
            cell->setModel(model("one", JZQPAssetModelMediaTypeVideo));
            // Clip one's item is delivered to the page's queue but not yet installed.
            ASSERT_TRUE(photos::waitForImageRequests(120));
        }
        cell->setModel(model(c.next, JZQPAssetModelMediaTypeVideo));
        settle();
        if (*c.file) {
            ASSERT_TRUE(runUntil([&] { return cell->player() != nullptr; }));
            EXPECT_EQ(cell->player()->currentItem()->URL()->lastPathComponent(), c.file);
        } else {
            EXPECT_FALSE(cell->player());
            EXPECT_FALSE(cell->playerLayer());
        }
        auto sublayers = cell->layer()->sublayers();
        size_t players = 0;
        for (auto& layer : sublayers)
            players += rt::dynamicCast<AVPlayerLayer>(layer) ? 1 : 0;
        EXPECT_EQ(players, *c.file ? 1u : 0u);
        size_t buttons = 0;
        for (auto& view : cell->subviews())
            buttons += rt::dynamicCast<UIButton>(view) ? 1 : 0;
        EXPECT_EQ(buttons, *c.file ? 1u : 0u);
        EXPECT_EQ(cell->playButton() != nullptr, *c.file != 0);
        EXPECT_FALSE(cell->isPlaying());
        UIApplication::sharedApplication()->setStatusBarHidden(false);
    }
}

} // namespace
