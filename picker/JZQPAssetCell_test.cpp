// The grid's cells: duration texts, frames and front order, the strip per media type, the
// selection button's area and feedback, thumbnails (edited, cached, requested) with the reuse
// guard, a slow-motion video's duration from its player item, the download ring of a selected
// cloud asset, and the ring as drawn on a cell.
#include "picker/JZQPAssetCell.h"

#include "picker/JZQPPreviewPages_test.h"
#include "picker/UIImageMyBundle.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UIControl.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kJZQPCellTestAlbum
    = R"("albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}])";

std::string jzqpCellTestText(const rt::Ref<NSString>& text)
{
    return text ? text->utf8() : std::string();
}

// The image requests asked for one asset, in order.
std::vector<photos::ImageRequestRecord> jzqpCellTestRequests(
    const std::string& id, photos::ImageRequestKind kind)
{
    std::vector<photos::ImageRequestRecord> found;
    for (auto& record : photos::imageRequestLog()) {
        if (record.assetIdentifier == id && record.kind == kind)
            found.push_back(record);
    }
    return found;
}

bool jzqpCellTestDelivered(const photos::ImageRequestRecord& record)
{
    for (auto& delivery : record.deliveries) {
        if (delivery.hasResult && !delivery.cancelled)
            return true;
    }
    return false;
}

} // namespace

class JZQPAssetCellTest : public JZQPPreviewPagesTest {
protected:
    ~JZQPAssetCellTest() override { manager->setMinPhotoWidthSelectable(0); }

    // "wide" 64 × 48 and "square" 32 × 32, both arriving at their own size as thumbnails.
    void loadTwoPhotos(std::string_view extraAssets = {})
    {
        m_photos.writeJPEG("wide.jpg", 64, 48);
        m_photos.writePNG("square.png", 32, 32);
        load(std::string(
                 R"({"assets": [{"id": "wide", "file": "wide.jpg"}, {"id": "square", "file": "square.png"})")
            + std::string(extraAssets) + "], " + kJZQPCellTestAlbum + "}");
    }
    rt::Ref<JZQPAssetModel> model(const std::string& id)
    {
        auto made = manager->assetModelWithAsset(asset(id), true, true);
        EXPECT_TRUE(made) << id;
        return made;
    }
    // A cell as the grid configures one, 100 points square.
    rt::Ref<JZQPAssetCell> cell(CGSize size = { 100, 100 })
    {
        auto made = rt::make<JZQPAssetCell>();
        made->setFrame({ { 0, 0 }, size });
        made->setPhotoDefImage(UIImageMyBundle::imageNamedFromMyBundle("new_origin_unselected"));
        made->setPhotoSelImage(UIImageMyBundle::imageNamedFromMyBundle("photo_sel_photoPickerVc"));
        made->setAllowPickingGif(true);
        made->setShowSelectBtn(true);
        return made;
    }
};

TEST(JZQPAssetCell, DurationTextsPadTheSecondsOnly)
{
    struct Case {
        int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        { 0, "0:00" },
        { 5, "0:05" },
        { 9, "0:09" },
        { 10, "0:10" },
        { 42, "0:42" },
        { 59, "0:59" },
        { 60, "1:00" },
        { 65, "1:05" },
        { 125, "2:05" },
        { 130, "2:10" },
        { 3725, "62:05" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(jzqpCellTestText(JZQPAssetCell::getNewTimeFromDurationSecond(c.seconds)), c.text)
            << c.seconds;
}

// The frames of every part at 100 × 80, the order number on the mark, the views frontmost in the
// content view in the order that puts the order label on top, and the picker's hooks told the
// cell and its views.
TEST_F(JZQPAssetCellTest, PartsTakeTheirFramesAndTheNumberEndsFrontmost)
{
    loadTwoPhotos();
    for (bool allowPreview : { true, false }) {
        SCOPED_TRACE(allowPreview ? "preview allowed" : "no preview");
        auto cell = this->cell({ 100, 80 });
        std::vector<std::string> hooks;
        auto hook = [&](const char* name) {
            return rt::Block::make([&hooks, name, cell = cell.get()](rt::Id who, rt::Id image, rt::Id mark,
                                       rt::Id number, rt::Id strip, rt::Id duration, rt::Id icon) {
                bool views = image.get() == cell->imageView().get()
                    && mark.get() == cell->selectImageView().get() && number.get() == cell->indexLabel().get()
                    && strip.get() == cell->bottomView().get() && duration.get() == cell->timeLength().get()
                    && icon.get() == cell->videoImgView().get();
                hooks.push_back(std::string(name) + (who.get() == cell && views ? "" : " with other views"));
            });
        };
        cell->setAssetCellDidSetModelBlock(hook("set model"));
        cell->setAssetCellDidLayoutSubviewsBlock(hook("layout"));
        cell->setAllowPreview(allowPreview);
        auto selected = model("wide");
        selected->setIsSelected(true);
        cell->setModel(selected);
        cell->setIndex(3);
        cell->progressView();
        cell->layoutIfNeeded();

        const CGRect selectArea
            = allowPreview ? CGRect { { 56, 0 }, { 44, 44 } } : CGRect { { 0, 0 }, { 100, 80 } };
        EXPECT_EQ(cell->selectPhotoButton()->frame(), selectArea);
        EXPECT_EQ(cell->selectImageView()->frame(), (CGRect { { 73, 3 }, { 24, 24 } }));
        EXPECT_EQ(cell->indexLabel()->frame(), (CGRect { { 73, 3 }, { 24, 24 } }));
        EXPECT_EQ(cell->indexLabel()->text(), "3");
        EXPECT_FALSE(cell->indexLabel()->isHidden());
        EXPECT_EQ(cell->imageView()->frame(), (CGRect { { 0, 0 }, { 100, 80 } }));
        EXPECT_EQ(cell->cannotSelectLayerButton()->frame(), (CGRect { { 0, 0 }, { 100, 80 } }));
        EXPECT_EQ(cell->progressView()->frame(), (CGRect { { 40, 40 }, { 20, 20 } }));
        EXPECT_EQ(cell->progressView()->superview().get(), cell.get());
        EXPECT_EQ(cell->bottomView()->frame(), (CGRect { { 0, 63 }, { 100, 17 } }));
        EXPECT_EQ(cell->videoImgView()->frame(), (CGRect { { 8, 0 }, { 17, 17 } }));
        EXPECT_EQ(cell->timeLength()->frame(), (CGRect { { 25, 0 }, { 70, 17 } }));

        auto subviews = cell->contentView()->subviews();
        ASSERT_GE(subviews.size(), 5u);
        const rt::Ref<UIView> front[] = { cell->bottomView(), cell->cannotSelectLayerButton(),
            cell->selectPhotoButton(), cell->selectImageView(), cell->indexLabel() };
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(subviews[subviews.size() - 5 + i].get(), front[i].get()) << i;
        EXPECT_EQ(hooks, (std::vector<std::string> { "set model", "layout" }));
    }
}

TEST_F(JZQPAssetCellTest, CameraAndAddTilesFillAndCentre)
{
    auto camera = rt::make<JZQPAssetCameraCell>();
    camera->setFrame({ { 0, 0 }, { 90, 90 } });
    camera->layoutIfNeeded();
    EXPECT_EQ(camera->imageView()->frame(), (CGRect { { 0, 0 }, { 90, 90 } }));
    EXPECT_EQ(camera->imageView()->superview().get(), camera->contentView().get());
    EXPECT_TRUE(camera->clipsToBounds());

    auto add = rt::make<JZQPAddCollectionViewCell>();
    add->setFrame({ { 0, 0 }, { 90, 90 } });
    add->layoutIfNeeded();
    EXPECT_EQ(add->imageView()->frame(), (CGRect { { 33, 33 }, { 24, 24 } }));
    EXPECT_TRUE(add->imageView()->image());
    EXPECT_EQ(add->imageView()->superview().get(), add->contentView().get());
}

// What the strip and the selection views show for each media type, after a layout pass (which
// applies the type again).
TEST_F(JZQPAssetCellTest, TheStripFollowsTheMediaType)
{
    loadTwoPhotos();
    struct Case {
        const char* name;
        JZQPAssetModelMediaType type;
        bool allowGif, allowMultipleVideo;
        std::optional<bool> stripShown; // nothing: kept as it was
        const char* text; // nullptr: not looked at
        std::optional<bool> iconShown;
        bool selectionShown;
        NSTextAlignment alignment;
        double textLeft;
    };
    const Case cases[] = {
        { "photo", JZQPAssetModelMediaTypePhoto, true, false, false, nullptr, std::nullopt, true,
            NSTextAlignmentRight, 25 },
        { "GIF", JZQPAssetModelMediaTypePhotoGif, true, false, true, "GIF", false, true, NSTextAlignmentLeft,
            5 },
        { "GIF not allowed", JZQPAssetModelMediaTypePhotoGif, false, false, false, nullptr, std::nullopt,
            true, NSTextAlignmentRight, 25 },
        { "video", JZQPAssetModelMediaTypeVideo, true, false, true, "1:05", true, true, NSTextAlignmentRight,
            25 },
        { "audio, several videos", JZQPAssetModelMediaTypeAudio, true, true, false, nullptr, std::nullopt,
            true, NSTextAlignmentRight, 25 },
        { "audio", JZQPAssetModelMediaTypeAudio, true, false, std::nullopt, nullptr, std::nullopt, false,
            NSTextAlignmentRight, 25 },
        { "live photo, as any code without a look of its own", JZQPAssetModelMediaTypeLivePhoto, true, false,
            std::nullopt, nullptr, std::nullopt, false, NSTextAlignmentRight, 25 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = this->cell();
        cell->setAllowPickingGif(c.allowGif);
        cell->setAllowPickingMultipleVideo(c.allowMultipleVideo);
        auto shown = JZQPAssetModel::modelWithAsset(asset("wide"), c.type, nsstr("1:05"));
        cell->setModel(shown);
        cell->layoutIfNeeded();
        if (c.stripShown) {
            EXPECT_EQ(!cell->bottomView()->isHidden(), *c.stripShown);
        }
        if (c.text) {
            EXPECT_EQ(cell->timeLength()->text(), c.text);
        }
        if (c.iconShown) {
            EXPECT_EQ(!cell->videoImgView()->isHidden(), *c.iconShown);
        }
        EXPECT_EQ(!cell->selectPhotoButton()->isHidden(), c.selectionShown);
        EXPECT_EQ(!cell->selectImageView()->isHidden(), c.selectionShown);
        EXPECT_EQ(cell->timeLength()->textAlignment(), c.alignment);
        EXPECT_EQ(cell->timeLength()->frame().origin.x, c.textLeft);
    }
}

// The UI driver's describe finds a cell by what a person sees: the file name, and whether it is
// chosen; the asset's local identifier is its id.
TEST_F(JZQPAssetCellTest, ACellIsDescribedByItsFileAndSelection)
{
    m_photos.writeJPEG("a.jpg", 64, 48);
    load(std::string(R"({"assets": [{"id": "a", "file": "a.jpg", "filename": "IMG_0007.JPG"}], )")
        + kJZQPCellTestAlbum + "}");
    auto shown = cell();
    auto chosen = model("a");
    shown->setModel(chosen);
    EXPECT_EQ(shown->accessibilityLabel(), "IMG_0007.JPG");
    EXPECT_EQ(shown->accessibilityIdentifier(), "a");
    EXPECT_EQ(shown->accessibilityValue(), "unselected");
    chosen->setIsSelected(true);
    EXPECT_EQ(shown->accessibilityValue(), "selected");
}

// Every cell the grid makes shows the same few icons: the bundle's picture is read once and then
// shared, so a screenful of new cells does not read and decode each icon file again.
TEST_F(JZQPAssetCellTest, CellsShareTheBundlesIcons)
{
    loadTwoPhotos();
    auto first = cell();
    auto second = cell();
    for (const auto& made : { first, second }) {
        made->setModel(
            JZQPAssetModel::modelWithAsset(asset("wide"), JZQPAssetModelMediaTypeVideo, nsstr("0:03")));
        made->layoutIfNeeded();
    }
    ASSERT_TRUE(first->videoImgView()->image());
    EXPECT_EQ(first->videoImgView()->image().get(), second->videoImgView()->image().get());
    EXPECT_EQ(
        UIImageMyBundle::imageNamedFromMyBundle("VideoSendIcon").get(), first->videoImgView()->image().get());
}

// An asset the manager finds too small never shows the selection views, whatever layout, type or
// show-select change follows; one that is large enough shows them until the picker hides them.
TEST_F(JZQPAssetCellTest, TooSmallAnAssetShowsNoSelectionViewsAndHiddenOnesStayHidden)
{
    loadTwoPhotos();
    struct Case {
        const char* name;
        int64_t minimumWidth;
        bool showSelectBtn;
        bool shown;
    };
    const Case cases[] = {
        { "selectable", 0, true, true },
        { "too small", 100, true, false },
        { "picker hides them", 0, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setMinPhotoWidthSelectable(c.minimumWidth);
        auto cell = this->cell();
        cell->setModel(model("square"));
        cell->setShowSelectBtn(c.showSelectBtn);
        cell->layoutIfNeeded();
        cell->setType(JZQPAssetModelMediaTypePhoto);
        cell->setShowSelectBtn(c.showSelectBtn);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        EXPECT_EQ(!cell->selectPhotoButton()->isHidden(), c.shown);
        EXPECT_EQ(!cell->selectImageView()->isHidden(), c.shown);
    }
}

// Taps through hit testing: with previews allowed only the top-right corner selects; without,
// the whole cell does. The grid's block hears the state before the tap and changes it; the mark
// follows what the block left.
TEST_F(JZQPAssetCellTest, TheSelectionAreaAndItsFeedback)
{
    loadTwoPhotos();
    struct Case {
        const char* name;
        bool allowPreview;
        CGPoint point;
        bool selects;
    };
    const Case cases[] = {
        { "corner, preview allowed", true, { 90, 10 }, true },
        { "middle, preview allowed", true, { 30, 60 }, false },
        { "middle, no preview", false, { 30, 60 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = this->cell();
        cell->setAllowPreview(c.allowPreview);
        cell->setModel(model("wide"));
        std::vector<bool> heard;
        rt::Weak<UIButton> button(cell->selectPhotoButton());
        cell->setDidSelectPhotoBlock([&heard, button](bool wasSelected) {
            heard.push_back(wasSelected);
            button.lock()->setSelected(!wasSelected);
        });
        cell->layoutIfNeeded();
        ui::tap(*cell, c.point);
        if (!c.selects) {
            EXPECT_TRUE(heard.empty());
            continue;
        }
        EXPECT_EQ(heard, (std::vector<bool> { false }));
        EXPECT_EQ(cell->selectImageView()->image().get(), cell->photoSelImage().get());
        ui::tap(*cell, c.point);
        EXPECT_EQ(heard, (std::vector<bool> { false, true }));
        EXPECT_EQ(cell->selectImageView()->image().get(), cell->photoDefImage().get());
    }
}

// An edit or, while the grid asks for it, a cached picture shows without a request; otherwise the
// cached picture is dropped and the library is asked at the cell's width, its answer becoming the
// model's cached picture.
TEST_F(JZQPAssetCellTest, ThumbnailsComeFromTheEditTheCacheOrTheLibrary)
{
    loadTwoPhotos();
    auto edit = UIImage::imageWithCGImage(phototest::pictureOf(10, 20));
    auto cached = UIImage::imageWithCGImage(phototest::pictureOf(30, 10));
    struct Case {
        const char* name;
        bool edited, hasCache, useCachedImage;
        size_t requests;
    };
    const Case cases[] = {
        { "edited", true, true, true, 0 },
        { "cached, reused", false, true, true, 0 },
        { "cached, not reused", false, true, false, 1 },
        { "nothing kept", false, false, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photos::resetImageRequestsForTests();
        auto cell = this->cell();
        cell->setUseCachedImage(c.useCachedImage);
        auto shown = model("wide");
        if (c.edited)
            shown->setEditedImage(edit);
        if (c.hasCache)
            shown->setCachedImage(cached);
        cell->setModel(shown);
        settle();
        auto requests = jzqpCellTestRequests("wide", photos::ImageRequestKind::Image);
        ASSERT_EQ(requests.size(), c.requests);
        auto image = cell->imageView()->image();
        ASSERT_TRUE(image);
        if (c.edited) {
            EXPECT_EQ(image.get(), edit.get());
        } else if (c.requests == 0) {
            EXPECT_EQ(image.get(), cached.get());
        } else {
            EXPECT_FALSE(requests[0].networkAccessAllowed);
            EXPECT_FALSE(requests[0].hasProgressHandler);
            EXPECT_EQ(image->size(), (CGSize { 64, 48 }));
            EXPECT_EQ(shown->cachedImage().get(), image.get());
            EXPECT_EQ(cell->imageRequestID(), 0);
        }
    }
}

// A cell given another asset at once cancels the first request; a cell whose first asset's
// picture arrives after it moved on drops that picture and keeps waiting for its current one.
TEST_F(JZQPAssetCellTest, AReusedCellShowsOnlyItsCurrentAssetAndKeepsItsRequest)
{
    loadTwoPhotos();
    {
        SCOPED_TRACE("reused before the first request ran");
        auto cell = this->cell();
        photos::holdImageRequests();
        cell->setModel(model("wide"));
        cell->setModel(model("square"));
        photos::releaseImageRequests();
        settle();
        auto wide = jzqpCellTestRequests("wide", photos::ImageRequestKind::Image);
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_FALSE(jzqpCellTestDelivered(wide[0]));
        ASSERT_TRUE(cell->imageView()->image());
        EXPECT_EQ(cell->imageView()->image()->size(), (CGSize { 32, 32 }));
    }
    {
        SCOPED_TRACE("the first picture arrives after the reuse");
        photos::resetImageRequestsForTests();
        auto cell = this->cell();
        auto first = model("wide");
        cell->setModel(first);
        // The first picture is on its way to main; the second request waits in the library.
        ASSERT_TRUE(photos::waitForImageRequests(120));
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        phototest::drainLibraryQueue();
        photos::holdImageRequests();
        auto second = model("square");
        cell->setModel(second);
        dsp::runUntilIdle();
        EXPECT_FALSE(cell->imageView()->image());
        EXPECT_FALSE(first->cachedImage());
        photos::releaseImageRequests();
        settle();
        auto square = jzqpCellTestRequests("square", photos::ImageRequestKind::Image);
        ASSERT_EQ(square.size(), 1u);
        EXPECT_TRUE(jzqpCellTestDelivered(square[0]));
        ASSERT_TRUE(cell->imageView()->image());
        EXPECT_EQ(cell->imageView()->image()->size(), (CGSize { 32, 32 }));
        EXPECT_EQ(second->cachedImage().get(), cell->imageView()->image().get());

        // Back to the first asset: nothing shows until its own picture comes.
        photos::holdImageRequests();
        cell->setModel(model("wide"));
        EXPECT_FALSE(cell->imageView()->image());
        photos::releaseImageRequests();
        settle();
        ASSERT_TRUE(cell->imageView()->image());
        EXPECT_EQ(cell->imageView()->image()->size(), (CGSize { 64, 48 }));
    }
    // The same asset edited while its picture is still asked for, or already on its way to main:
    // the edit stays, and the library's picture never becomes the model's cached one.
    auto edit = UIImage::imageWithCGImage(phototest::pictureOf(10, 20));
    for (bool answered : { false, true }) {
        SCOPED_TRACE(answered ? "the picture already answered" : "the request still held");
        photos::resetImageRequestsForTests();
        auto cell = this->cell();
        photos::holdImageRequests();
        cell->setModel(model("wide"));
        if (answered) {
            photos::releaseImageRequests();
            ASSERT_TRUE(photos::waitForImageRequests(120));
            dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
            phototest::drainLibraryQueue();
        }
        auto edited = model("wide");
        edited->setEditedImage(edit);
        cell->setModel(edited);
        photos::releaseImageRequests();
        settle();
        EXPECT_EQ(cell->imageView()->image().get(), edit.get());
        EXPECT_FALSE(edited->cachedImage());
        EXPECT_EQ(cell->imageRequestID(), 0);
        auto wide = jzqpCellTestRequests("wide", photos::ImageRequestKind::Image);
        ASSERT_EQ(wide.size(), 1u);
        if (!answered) {
            EXPECT_FALSE(jzqpCellTestDelivered(wide[0]));
        }
    }
}

// The library's duration of a slow-motion video is replaced by its player item's, rounded up;
// a cell that moved on to another asset keeps that asset's text.
TEST_F(JZQPAssetCellTest, ASlowMotionVideoShowsItsPlayerItemsDurationRoundedUp)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "no ffmpeg to make the video";
    ASSERT_TRUE(avtest::runFFmpegIn(
        m_photos.dir().path(), "-f lavfi -i color=s=32x32:r=5:d=9.2 -c:v libx264 -pix_fmt yuv420p slow.mp4"));
    loadTwoPhotos(R"(, {"id": "slow", "file": "slow.mp4", "subtypes": 131072, "duration": 2.4})");
    auto slow = model("slow");
    ASSERT_TRUE(slow->isSlowMotionVideo());
    EXPECT_EQ(jzqpCellTestText(slow->timeLength()), "0:02");

    auto cell = this->cell();
    cell->setModel(slow);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->timeLength()->text(), "0:02");
    EXPECT_TRUE(runUntil([&] { return cell->timeLength()->text() == "0:10"; }));
    EXPECT_EQ(jzqpCellTestText(slow->timeLength()), "0:10");
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    auto items = jzqpCellTestRequests("slow", photos::ImageRequestKind::PlayerItem);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].networkAccessAllowed);

    auto reused = this->cell();
    auto video = JZQPAssetModel::modelWithAsset(asset("wide"), JZQPAssetModelMediaTypeVideo, nsstr("1:05"));
    reused->setModel(model("slow"));
    reused->setModel(video);
    settle();
    dsp::runFor(std::chrono::seconds(1));
    EXPECT_EQ(reused->timeLength()->text(), "1:05");
}

// A selected cloud asset's original downloads with the ring from 2 per cent over a dimmed
// thumbnail; the library waits after each report until the test lets it on, so every report is
// answered on main before the next. The ring goes when the download ends or fails; a download
// whose item was deselected stops at its next report, one whose cell shows an unselected asset at
// once, and neither moves the ring again.
TEST_F(JZQPAssetCellTest, TheDownloadRingOfASelectedCloudAsset)
{
    m_photos.writeJPEG("cloud.jpg", 64, 48);
    m_photos.writeJPEG("lost.jpg", 64, 48);
    loadTwoPhotos(R"(, {"id": "cloud", "file": "cloud.jpg", "cloud": {"progress": [0.01, 0.3, 0.6]}},
        {"id": "lost", "file": "lost.jpg", "cloud": {"progress": [0.4], "fails": true}})");
    enum class Then { Nothing, Deselect, ShowUnselected };
    struct Case {
        const char* name;
        const char* id;
        Then then;
        double firstRing; // after the first report
        double lastRing; // once the download is over
        std::vector<double> reports; // what the library reported before it ended
        bool cancelled;
    };
    const Case cases[] = {
        { "downloads", "cloud", Then::Nothing, 0.02, 0.6, { 0.01, 0.3, 0.6 }, false },
        { "fails", "lost", Then::Nothing, 0.4, 0.4, { 0.4 }, false },
        { "deselected", "cloud", Then::Deselect, 0.02, 0.02, { 0.01, 0.3 }, true },
        { "cell reused", "cloud", Then::ShowUnselected, 0.02, 0.02, { 0.01 }, true },
    };
    auto soon = [](const std::function<bool()>& done) {
        return dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(5), done);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photos::resetImageRequestsForTests();
        photos::holdCloudDownloads();
        auto cell = this->cell();
        auto selected = model(c.id);
        selected->setIsSelected(true);
        cell->setModel(selected);
        EXPECT_NE(cell->bigImageRequestID(), 0);
        EXPECT_TRUE(soon([&] { return !cell->progressView()->isHidden(); }));
        EXPECT_DOUBLE_EQ(cell->progressView()->progress(), c.firstRing);
        EXPECT_NEAR(cell->imageView()->alpha(), 0.4, 1e-6);
        if (c.then == Then::Nothing && c.reports.size() > 1) {
            photos::stepCloudDownloads();
            EXPECT_TRUE(soon([&] { return cell->progressView()->progress() == c.reports[1]; }));
            EXPECT_FALSE(cell->progressView()->isHidden());
        }
        if (c.then == Then::Deselect) {
            selected->setIsSelected(false);
            photos::stepCloudDownloads();
            EXPECT_TRUE(soon([&] { return cell->progressView()->isHidden(); }));
        }
        if (c.then == Then::ShowUnselected)
            cell->setModel(model("wide"));
        photos::releaseCloudDownloads();
        settle();
        dsp::runUntilIdle();
        EXPECT_DOUBLE_EQ(cell->progressView()->progress(), c.lastRing);
        EXPECT_TRUE(cell->progressView()->isHidden());
        EXPECT_EQ(cell->imageView()->alpha(), 1);
        auto downloads = jzqpCellTestRequests(c.id, photos::ImageRequestKind::Data);
        ASSERT_EQ(downloads.size(), 1u);
        EXPECT_TRUE(downloads[0].networkAccessAllowed);
        EXPECT_EQ(downloads[0].progress, c.reports);
        ASSERT_FALSE(downloads[0].deliveries.empty());
        EXPECT_EQ(downloads[0].deliveries.back().cancelled, c.cancelled);
    }
}

// The ring at 0.3 over a dimmed thumbnail with the video strip, on the cell alone (on a whole grid
// the default tolerance would hide it).
TEST_F(JZQPAssetCellTest, ARingAtThreeTenthsOnTheCell)
{
    loadTwoPhotos();
    auto cell = this->cell({ 80, 80 });
    cell->setBackgroundColor(UIColor::blackColor());
    auto video = JZQPAssetModel::modelWithAsset(asset("wide"), JZQPAssetModelMediaTypeVideo, nsstr("0:42"));
    cell->setModel(video);
    settle();
    auto ring = cell->progressView();
    ring->setProgress(0.3);
    ring->setHidden(false);
    cell->imageView()->setAlpha(0.4);
    cg::ImageTolerance strict;
    strict.maxDifferingFraction = 0.001;
    expectPicture(*cell, 2, "cell-ring.png", strict);
}
