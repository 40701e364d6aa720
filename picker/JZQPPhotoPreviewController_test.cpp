// The preview over a library the tests write (photos, a GIF, a video): the page under the centre
// decides the index, the bars follow the current item, selecting at the limit asks the delegate,
// Done finishes with the selection or the current item, opens the crop editor in crop mode and
// waits behind the cloud alert until the download ends, and the real editors' results come back.
#include "picker/JZQPPhotoPreviewController.h"

#include "editor/JZPhotoEditingController.h"
#include "editor/JZPhotoSizeEditController.h"
#include "editor/KWClippingView.h"
#include "editor/KWDrawView.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWStickerView.h"
#include "editor/KWZoomingView.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "picker/JZQPAssetPreviewCell.h"
#include "picker/JZQPPreviewFixture_test.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Four photos, a GIF and a video, in this order; the last photo kept in the cloud, where its
// download fails halfway until a test lets it finish.
constexpr std::string_view kJZQPPreviewManifest = R"({
  "assets": [
    {"id": "p0", "file": "p0.jpg"},
    {"id": "p1", "file": "p1.jpg"},
    {"id": "gif", "file": "g.gif", "filename": "IMG_0002.GIF"},
    {"id": "video", "file": "v.mp4"},
    {"id": "p2", "file": "p2.jpg"},
    {"id": "cloud", "file": "p3.jpg", "cloud": {"progress": [0.5], "fails": true}}
  ],
  "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]
})";

// What the gallery plug-in hears as the picker's delegate from the preview.
class JZQPPreviewDelegateProbe final : public rt::Object {
    RT_CLASS(JZQPPreviewDelegateProbe, rt::Object)
public:
    void overMax(JZQPImagePickerController*) { ++overMaxCount; }
    int overMaxCount { 0 };
};

} // namespace

RT_IMPLEMENT(JZQPPreviewDelegateProbe)
{
    cls.method<&JZQPPreviewDelegateProbe::overMax>("qp_imagePickerControllerPickOverMaxCount:");
}

namespace {

std::vector<uint8_t> jzqpPreviewGifBytes()
{
    std::vector<cg::GIFFrame> frames;
    for (uint8_t shade : { 40, 140, 240 }) {
        std::vector<uint8_t> pixels(60 * 40 * 4, 255);
        for (size_t at = 0; at < pixels.size(); at += 4)
            pixels[at] = pixels[at + 1] = shade;
        frames.push_back({ CGImage::create(60, 40, pixels, ImageOpacity::Opaque), 10 });
    }
    auto bytes = cg::encodeGIF(frames, 0);
    return bytes ? *bytes : std::vector<uint8_t> {};
}

class JZQPPhotoPreviewControllerTest : public JZQPPreviewFixture {
protected:
    JZQPPhotoPreviewControllerTest()
    {
        photos.writeJPEG("p0.jpg", 64, 48);
        photos.writeJPEG("p1.jpg", 48, 64);
        photos.writeBytes("g.gif", jzqpPreviewGifBytes());
        m_haveVideo = !photos.writeMP4("v.mp4").empty();
        photos.writeJPEG("p2.jpg", 80, 40);
        photos.writeJPEG("p3.jpg", 64, 48);
        photos.writeManifest(kJZQPPreviewManifest);
        loadLibrary();
    }

    rt::Ref<JZQPAssetModel> model(const std::string& id)
    {
        auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr)->at<PHAsset>(0);
        return JZQPImageManager::manager()->assetModelWithAsset(asset, true, true);
    }
    std::vector<rt::Ref<JZQPAssetModel>> models(const std::vector<std::string>& ids)
    {
        std::vector<rt::Ref<JZQPAssetModel>> made;
        for (const auto& id : ids)
            made.push_back(model(id));
        return made;
    }
    // The picker presented (its GIF and several-video settings decide the models' kinds), the
    // preview pushed on the items of `ids` at `index`, its pages loaded.
    rt::Ref<JZQPPhotoPreviewController> open(
        const std::vector<std::string>& ids, int64_t index = 0, rt::Id delegate = nullptr)
    {
        picker = presentPicker(std::move(delegate));
        picker->setAllowPickingGif(allowGif);
        picker->setAllowPickingMultipleVideo(allowMultipleVideo);
        auto preview = rt::make<JZQPPhotoPreviewController>();
        preview->setModels(models(ids));
        preview->setCurrentIndex(index);
        picker->pushViewController(preview, false);
        dsp::runUntilIdle();
        preview->view()->layoutIfNeeded();
        settleRequests();
        return preview;
    }
    rt::Ref<PGGalleryOption> setOption(bool editable, int64_t compressMode, std::string confirmText = {})
    {
        auto option = rt::make<PGGalleryOption>();
        option->setEditable(editable);
        option->setCompressMode(compressMode);
        if (!confirmText.empty())
            option->setConfirmText(nsstr(confirmText));
        JZQPImageManager::manager()->setOption(option);
        return option;
    }
    void scrollTo(JZQPPhotoPreviewController& preview, double page)
    {
        double width = preview.view()->bounds().size.width + 20;
        preview.collectionView()->setContentOffset(CGPointMake(width * page, 0));
        preview.collectionView()->layoutIfNeeded();
        dsp::runUntilIdle();
    }
    std::string topClassName() const
    {
        auto top = picker->topViewController();
        return top ? top->rtClass()->name() : "";
    }
    rt::Ref<JZQPPhotoPreviewCell> photoPage(JZQPPhotoPreviewController& preview, long item)
    {
        return rt::dynamicCast<JZQPPhotoPreviewCell>(
            preview.collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    }
    size_t countOnStack(const char* className) const
    {
        const auto& stack = picker->viewControllers();
        return static_cast<size_t>(std::count_if(stack.begin(), stack.end(),
            [&](const rt::Ref<UIViewController>& each) { return each->rtClass()->name() == className; }));
    }
    std::vector<std::string> selectedIds() const
    {
        std::vector<std::string> ids;
        for (const auto& each : picker->selectedModels())
            ids.push_back(each->asset()->localIdentifier()->utf8());
        return ids;
    }

    rt::Ref<JZQPImagePickerController> picker;
    bool allowGif { false };
    bool allowMultipleVideo { false };
    bool m_haveVideo { false };
};

TEST_F(JZQPPhotoPreviewControllerTest, ThePageUnderTheCentreDecidesTheIndex)
{
    struct Case {
        double x;
        double width;
        int64_t index;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { 0, 375, 0 },
        { 197, 375, 0 }, // (197 + 197.5) / 395 is just below 1
        { 198, 375, 1 },
        { 395 * 3, 375, 3 },
        { -300, 375, -1 },
        { nan, 375, 0 },
        { inf, 375, 0 },
        { 100, nan, 0 },
        { 100, -20, 0 },
        { 1e300, 375, 1000000000000000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(JZQPPhotoPreviewController::pageIndexForOffset(c.x, c.width), c.index)
            << c.x << " " << c.width;

    // A swipe that stops short of the middle keeps the page; past it the index follows, and every
    // scroll tells the pages.
    auto preview = open({ "p0", "p1", "p2" });
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr("photoPreviewCollectionViewDidScroll"), nullptr, [&](NSNotification*) { ++posted; });
    scrollTo(*preview, 0.4);
    EXPECT_EQ(preview->currentIndex(), 0);
    scrollTo(*preview, 0.6);
    EXPECT_EQ(preview->currentIndex(), 1);
    scrollTo(*preview, 2);
    EXPECT_EQ(preview->currentIndex(), 2);
    EXPECT_GE(posted, 3);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());

    // Opened at an index, the pages start there.
    auto later = open({ "p0", "p1", "p2" }, 2);
    EXPECT_EQ(later->collectionView()->contentOffset().x, 2 * (later->view()->bounds().size.width + 20));
    EXPECT_EQ(later->currentIndex(), 2);
}

TEST_F(JZQPPhotoPreviewControllerTest, TheBarsFollowTheCurrentItem)
{
    if (!m_haveVideo)
        GTEST_SKIP() << "ffmpeg is needed to write the clip";
    allowGif = true;
    auto preview = open({ "p0", "gif", "video", "p1" });
    struct Case {
        const char* name;
        int64_t index;
        bool editable;
        int64_t compressMode;
        std::string confirmText;
        std::vector<std::string> selected;
        bool showSelectedIndex;
        bool originImageOnly;
        // Expected.
        bool editShown;
        bool fullShown;
        std::string doneTitle;
        double doneWidth;
        std::string indexText; // empty: hidden
        double fullAlpha;
        // The picker's select button setting and the manager's least selectable width.
        bool showSelectBtn { true };
        int64_t minWidthSelectable { 0 };
        // Expected.
        bool selectShown { true };
        bool doneShown { true };
    };
    const std::string done = NSBundleJZQPImagePicker::localized("Done");
    const std::vector<Case> cases = {
        { "plain photo", 0, true, 2, "", {}, false, false, true, true, done, 60, "", 1 },
        { "not editable, compressed only", 0, false, 0, "", {}, false, false, false, false, done, 60, "", 1 },
        { "a GIF is no photo to edit", 1, true, 2, "", {}, false, false, false, true, done, 60, "", 1 },
        { "a video hides both", 2, true, 2, "", {}, false, false, false, false, done, 60, "", 1 },
        { "two selected", 3, true, 2, "OK", { "p0", "p1" }, true, false, true, true, "OK(2)", 80, "2", 1 },
        { "selected without the index", 0, true, 2, "", { "p0" }, false, false, true, true, done + "(1)", 80,
            "", 1 },
        { "full image locked", 0, true, 2, "", {}, false, true, true, true, done, 60, "", 0.4 },
        { "select button off", 0, true, 2, "", {}, false, false, true, true, done, 60, "", 1, false, 0, false,
            true },
        // p0 is 64 pixels wide: below the least width it can be neither selected nor finished.
        { "an asset that cannot be selected", 0, true, 2, "", {}, false, false, true, false, done, 60, "", 1,
            true, 100, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOption(c.editable, c.compressMode, c.confirmText);
        JZQPImageManager::manager()->setOriginImageOnly(c.originImageOnly);
        JZQPImageManager::manager()->setMinPhotoWidthSelectable(c.minWidthSelectable);
        picker->setShowSelectedIndex(c.showSelectedIndex);
        // Only a single pick may go without the select marks.
        picker->setMaxImagesCount(c.showSelectBtn ? 9 : 1);
        picker->setShowSelectBtn(c.showSelectBtn);
        picker->setSelectedModels({});
        picker->setSelectedAssetIds({});
        for (const auto& each : preview->models())
            each->setIsSelected(false);
        for (const auto& id : c.selected) {
            for (const auto& each : preview->models()) {
                if (each->asset()->localIdentifier()->utf8() == id) {
                    each->setIsSelected(true);
                    picker->addSelectedModel(each);
                }
            }
        }
        scrollTo(*preview, static_cast<double>(c.index));
        ASSERT_EQ(preview->currentIndex(), c.index);
        preview->refreshNaviBarAndBottomBarState();

        EXPECT_EQ(!preview->editButton()->isHidden(), c.editShown);
        EXPECT_EQ(!preview->originalPhotoButton()->isHidden(), c.fullShown);
        EXPECT_EQ(preview->doneButton()->titleForState(UIControlStateNormal)->utf8(), c.doneTitle);
        CGRect doneFrame = preview->doneButton()->frame();
        EXPECT_EQ(doneFrame.size.width, c.doneWidth);
        EXPECT_EQ(doneFrame.origin.x, preview->view()->bounds().size.width - c.doneWidth - 12);
        EXPECT_EQ(doneFrame.origin.y + 17, preview->editButton()->frame().origin.y + 22);
        EXPECT_EQ(preview->indexLabel()->isHidden(), c.indexText.empty());
        if (!c.indexText.empty()) {
            EXPECT_EQ(preview->indexLabel()->text(), c.indexText);
        }
        EXPECT_EQ(preview->selectButton()->isSelected(), !c.selected.empty() && c.index != 2 && c.index != 1);
        EXPECT_NEAR(preview->originalPhotoButton()->alpha(), c.fullAlpha, 1e-6);
        EXPECT_EQ(!preview->selectButton()->isHidden(), c.selectShown);
        EXPECT_EQ(!preview->doneButton()->isHidden(), c.doneShown);
    }
    JZQPImageManager::manager()->setMinPhotoWidthSelectable(0);
}

TEST_F(JZQPPhotoPreviewControllerTest, SelectingAtTheLimitAsksTheDelegateAndAVideoShowsTheAlert)
{
    auto probe = rt::make<JZQPPreviewDelegateProbe>();
    auto preview = open({ "p0", "p1", "video" }, 0, rt::Id(probe));
    picker->setMaxImagesCount(2);

    preview->select(preview->selectButton().get());
    EXPECT_EQ(selectedIds(), (std::vector<std::string> { "p0" }));
    EXPECT_TRUE(preview->selectButton()->isSelected());
    scrollTo(*preview, 1);
    preview->select(preview->selectButton().get());
    EXPECT_EQ(selectedIds(), (std::vector<std::string> { "p0", "p1" }));

    // Full: the delegate hears it, the selection and the button stay.
    scrollTo(*preview, 2);
    preview->select(preview->selectButton().get());
    EXPECT_EQ(probe->overMaxCount, 1);
    EXPECT_EQ(selectedIds(), (std::vector<std::string> { "p0", "p1" }));
    EXPECT_FALSE(preview->selectButton()->isSelected());
    EXPECT_FALSE(preview->models()[2]->isSelected());

    // Deselecting the first makes room; the video is selected and the alert tells how it is taken.
    scrollTo(*preview, 0);
    preview->select(preview->selectButton().get());
    EXPECT_EQ(selectedIds(), (std::vector<std::string> { "p1" }));
    EXPECT_FALSE(preview->models()[0]->isSelected());
    scrollTo(*preview, 2);
    if (!m_haveVideo)
        return;
    preview->select(preview->selectButton().get());
    EXPECT_EQ(selectedIds(), (std::vector<std::string> { "p1", "video" }));
    auto alert = rt::dynamicCast<UIAlertController>(picker->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title().value_or(""),
        NSBundleJZQPImagePicker::localized(
            "Select the video when in multi state, we will handle the video as a photo"));
    picker->dismissViewController(false);
    dsp::runUntilIdle();
}

TEST_F(JZQPPhotoPreviewControllerTest, DoneFinishesWithTheSelectionOrTheCurrentItem)
{
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        long minImagesCount;
        std::vector<std::string> finishedWith;
    };
    const std::vector<Case> cases = {
        { "nothing selected takes the current item", {}, 0, { "p1" } },
        { "a selection is kept as it is", { "p0" }, 0, { "p0" } },
        { "a minimum leaves an empty selection alone", {}, 1, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto preview = open({ "p0", "p1" }, 1);
        picker->setMinImagesCount(c.minImagesCount);
        for (const auto& id : c.selected)
            picker->addSelectedModel(preview->models()[id == "p0" ? 0 : 1]);
        std::vector<bool> flags;
        preview->setIsSelectOriginalPhoto(true);
        preview->setDoneButtonClickBlock(rt::Block::make([&](bool original) { flags.push_back(original); }));
        preview->doneButtonClick();
        EXPECT_EQ(flags, std::vector<bool> { true });
        EXPECT_EQ(selectedIds(), c.finishedWith);
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPPhotoPreviewControllerTest, InCropModeDoneOnAPhotoOpensTheCropEditorAndOnAVideoFinishes)
{
    auto option = setOption(true, 2);
    option->setCropWidth(100);
    option->setCropHeight(50);
    auto preview = open({ "p0", "video" });
    int finished = 0;
    preview->setDoneButtonClickBlock(rt::Block::make([&](bool) { ++finished; }));
    // A second tap while the original loads opens no second editor.
    preview->doneButtonClick();
    preview->doneButtonClick();
    ASSERT_TRUE(settle([&] { return topClassName() == "JZPhotoSizeEditController"; }));
    settleRequests();
    EXPECT_EQ(countOnStack("JZPhotoSizeEditController"), 1u);
    auto editor = rt::dynamicCast<JZPhotoSizeEditController>(picker->topViewController());
    EXPECT_EQ(editor->operationType(), 32u);
    EXPECT_EQ(editor->option().get(), option.get());
    ASSERT_TRUE(editor->editImage());
    EXPECT_EQ(editor->editImage()->size(), CGSizeMake(64, 48));
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(picker->selectedModels().empty());

    picker->popViewController(false);
    dsp::runUntilIdle();
    if (!m_haveVideo)
        return;
    scrollTo(*preview, 1);
    preview->doneButtonClick();
    dsp::runUntilIdle();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(topClassName(), "JZQPPhotoPreviewController");
}

TEST_F(JZQPPhotoPreviewControllerTest, DoneWaitsBehindTheCloudAlertUntilTheVisiblePageHasItsPicture)
{
    auto preview = open({ "p0", "cloud" });
    auto hiddenPage = photoPage(*preview, 0);
    // Through the middle, so that the second page gets a page of its own.
    scrollTo(*preview, 0.5);
    scrollTo(*preview, 1);
    settleRequests();
    // The scripted download failed halfway: the page says so with 0, and nothing is waited for.
    EXPECT_DOUBLE_EQ(preview->progress(), 0);
    auto page = photoPage(*preview, 1);
    ASSERT_TRUE(page && hiddenPage && page != hiddenPage && page->imageProgressUpdateBlock());
    int finished = 0;
    preview->setDoneButtonClickBlock(rt::Block::make([&](bool) { ++finished; }));

    // The download is tried again; the user taps Done when it is halfway.
    photos::setCloudSteps("cloud", photos::CloudSteps { { 0.5 }, false });
    auto pageBlock = page->imageProgressUpdateBlock();
    std::vector<std::string> seen;
    page->setImageProgressUpdateBlock([&, pageBlock](double value) {
        pageBlock(value);
        if (!(value > 0 && value < 1) || !seen.empty())
            return;
        preview->doneButtonClick();
        auto alert = preview->alertView();
        seen.push_back(alert ? alert->title().value_or("") : "no alert");
        // The page not shown telling 1 is not the picture Done waits for.
        hiddenPage->imageProgressUpdateBlock()(1.0);
        seen.push_back(preview->alertView() && finished == 0 ? "still waiting" : "stopped");
    });
    page->setModel(page->model());
    ASSERT_TRUE(settle([&] { return finished > 0; }));
    page->setImageProgressUpdateBlock(pageBlock);
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            NSBundleJZQPImagePicker::localized("Synchronizing photos from iCloud"), "still waiting" }));
    // The visible page's picture arrived: the alert went and Done ran again, once.
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(preview->alertView());
    EXPECT_EQ(selectedIds(), std::vector<std::string> { "cloud" });
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPPhotoPreviewControllerTest, TheCloudWaitEndsWhenItsAlertIsClosedOrTheDownloadFails)
{
    for (bool closedWithOK : { true, false }) {
        SCOPED_TRACE(closedWithOK ? "closed with OK" : "the download fails");
        auto preview = open({ "cloud" });
        auto page = photoPage(*preview, 0);
        ASSERT_TRUE(page && page->imageProgressUpdateBlock());
        auto pageBlock = page->imageProgressUpdateBlock();
        int finished = 0;
        preview->setDoneButtonClickBlock(rt::Block::make([&](bool) { ++finished; }));
        if (closedWithOK) {
            pageBlock(0.5);
            preview->doneButtonClick();
            ASSERT_TRUE(preview->alertView());
            EXPECT_TRUE(preview->alertView()->tapActionTitled(NSBundleJZQPImagePicker::localized("OK")));
            ASSERT_TRUE(settle([&] { return !picker->presentedViewController(); }));
            EXPECT_FALSE(preview->alertView());
            // The picture arriving later, while the user browses on, finishes nothing.
            pageBlock(1.0);
        } else {
            // Tried again, the download fails halfway once more (as the library is scripted):
            // Done tapped at the half waits until the failure.
            bool waited = false;
            page->setImageProgressUpdateBlock([&, pageBlock](double value) {
                pageBlock(value);
                if (value > 0 && value < 1 && !waited) {
                    preview->doneButtonClick();
                    waited = static_cast<bool>(preview->alertView());
                }
            });
            page->setModel(page->model());
            settleRequests();
            ASSERT_TRUE(settle([&] { return !picker->presentedViewController(); }));
            page->setImageProgressUpdateBlock(pageBlock);
            EXPECT_TRUE(waited);
            EXPECT_DOUBLE_EQ(preview->progress(), 0);
        }
        EXPECT_FALSE(preview->alertView());
        EXPECT_FALSE(picker->presentedViewController());
        EXPECT_EQ(finished, 0);
        EXPECT_TRUE(picker->selectedModels().empty());
        root->dismissViewController(false);
        settleRequests();
    }
}

TEST_F(JZQPPhotoPreviewControllerTest, TheRealEditorsResultsComeBack)
{
    setOption(true, 2);
    enum class Ending { Edit, NoEdit, Cancel };
    struct Case {
        const char* name;
        Ending ending;
        bool editedImage;
        std::vector<std::string> selected;
        int blockCalls;
    };
    const std::vector<Case> cases = {
        { "an edit is kept and told", Ending::Edit, true, {}, 1 },
        { "no edit selects the photo", Ending::NoEdit, false, { "p1" }, 0 },
        { "cancel changes nothing", Ending::Cancel, false, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto preview = open({ "p0", "p1" }, 1);
        std::vector<std::string> told;
        preview->setEditPhotoImageBlock(rt::Block::make([&](JZQPAssetModel* item, int64_t index) {
            told.push_back(item->asset()->localIdentifier()->utf8() + " " + std::to_string(index));
        }));
        preview->editPhotoButtonClick();
        ASSERT_TRUE(settle([&] { return topClassName() == "JZPhotoEditingController"; }));
        auto editor = rt::dynamicCast<JZPhotoEditingController>(picker->topViewController());
        EXPECT_EQ(editor->operationType(), 45u);
        EXPECT_EQ(editor->naviHeight(), preview->naviBar()->frame().size.height);
        ASSERT_TRUE(editor->editImage());
        EXPECT_EQ(editor->editImage()->size(), CGSizeMake(48, 64));

        switch (c.ending) {
        case Ending::Edit: {
            // A finger draws a stroke across the photo with the drawing tool on (switched on as the
            // editor's tool bar does), then, once the bars the stroke hid are back, the editor's own
            // Done is tapped.
            auto canvas = editor->EditingView();
            ASSERT_TRUE(canvas && canvas->clippingView() && canvas->clippingView()->zoomingView());
            auto zooming = canvas->clippingView()->zoomingView();
            auto draw = zooming->drawView();
            ASSERT_TRUE(draw);
            UIViewKWEditingProtocol::setDrawEnable(canvas.get(), true);
            CGSize size = draw->bounds().size;
            ui::touchDrag(*window, draw->convertPointToView({ size.width * 0.1, size.height * 0.5 }, nullptr),
                draw->convertPointToView({ size.width * 0.9, size.height * 0.5 }, nullptr), 0.3, 12);
            dsp::runUntilIdle();
            EXPECT_EQ(draw->count(), 1);
            ASSERT_TRUE(settle([&] { return editor->edit_naviBar()->alpha() == 1.0; }));
            rt::Ref<UIButton> done;
            for (const auto& subview : editor->edit_naviBar()->subviews()) {
                auto button = rt::dynamicCast<UIButton>(subview);
                for (rt::SEL action : button
                        ? button->actionsForTarget(rt::Id(editor), UIControlEventTouchUpInside)
                        : std::vector<rt::SEL> {})
                    if (action == rt::sel("finishButtonClick"))
                        done = button;
            }
            ASSERT_TRUE(done);
            CGRect frame = done->bounds();
            ui::touchTap(
                *window, done->convertPointToView({ frame.size.width / 2, frame.size.height / 2 }, nullptr));
            break;
        }
        case Ending::NoEdit:
            editor->finishButtonClick();
            break;
        case Ending::Cancel:
            editor->cancelButtonClick();
            break;
        }
        ASSERT_TRUE(settle([&] { return topClassName() == "JZQPPhotoPreviewController"; }));
        auto edited = preview->models()[1]->editedImage();
        EXPECT_EQ(static_cast<bool>(edited), c.editedImage);
        if (edited) {
            // The drawn photo, in the photo's own size, not the original.
            EXPECT_EQ(edited->size(), CGSizeMake(48, 64));
            EXPECT_NE(
                cg::compareImages(*edited->CGImage(), *editor->editImage()->CGImage(), {}).matched, true);
        }
        EXPECT_EQ(selectedIds(), c.selected);
        EXPECT_EQ(told.size(), static_cast<size_t>(c.blockCalls));
        if (c.blockCalls) {
            EXPECT_EQ(told[0], "p1 1");
        }
        EXPECT_TRUE(UIMainThreadViolations().empty());
        root->dismissViewController(false);
        settleRequests();
    }
}

// The original picture data is held back while the user swipes on and taps Edit again: one editor
// opens, on the photo tapped, and its result goes to that photo, not to the one shown.
TEST_F(JZQPPhotoPreviewControllerTest, AnEditLandsOnTheItemTappedWhenThePagesMoveWhileItsOriginalLoads)
{
    setOption(true, 2);
    for (bool edited : { true, false }) {
        SCOPED_TRACE(edited ? "an edit" : "no edit");
        auto preview = open({ "p0", "p1" });
        std::vector<std::string> told;
        preview->setEditPhotoImageBlock(rt::Block::make([&](JZQPAssetModel* item, int64_t index) {
            told.push_back(item->asset()->localIdentifier()->utf8() + " " + std::to_string(index));
        }));
        photos::holdImageRequests();
        preview->editPhotoButtonClick();
        scrollTo(*preview, 1);
        ASSERT_EQ(preview->currentIndex(), 1);
        preview->editPhotoButtonClick();
        photos::releaseImageRequests();
        ASSERT_TRUE(settle([&] { return topClassName() == "JZPhotoEditingController"; }));
        settleRequests();
        EXPECT_EQ(countOnStack("JZPhotoEditingController"), 1u);
        size_t dataRequests = 0;
        for (const auto& request : photos::imageRequestLog())
            dataRequests += request.kind == photos::ImageRequestKind::Data ? 1 : 0;
        EXPECT_EQ(dataRequests, 1u);
        auto editor = rt::dynamicCast<JZPhotoEditingController>(picker->topViewController());
        ASSERT_TRUE(editor->editImage());
        EXPECT_EQ(editor->editImage()->size(), CGSizeMake(64, 48));

        rt::Ref<UIImage> image;
        if (edited) {
            image = UIImage::imageWithCGImage(editor->editImage()->CGImage());
            auto result = rt::make<KWPhotoEdit>()->initWithEditImage(
                editor->editImage(), image, NSDictionary::dictionary({ { nsstr("drawn"), nsstr("yes") } }));
            rt::send<void>(rt::Id(preview), rt::sel("kw_PhotoEditingController:didFinishPhotoEdit:"),
                rt::Id(editor), rt::Id(result));
        } else {
            editor->finishButtonClick();
        }
        ASSERT_TRUE(settle([&] { return topClassName() == "JZQPPhotoPreviewController"; }));
        EXPECT_EQ(preview->models()[0]->editedImage().get(), image.get());
        EXPECT_FALSE(preview->models()[1]->editedImage());
        EXPECT_EQ(told, edited ? std::vector<std::string> { "p0 0" } : std::vector<std::string> {});
        // Without an edit the photo edited is selected; the one shown is left alone.
        EXPECT_EQ(selectedIds(), edited ? std::vector<std::string> {} : std::vector<std::string> { "p0" });
        EXPECT_FALSE(preview->models()[1]->isSelected());
        EXPECT_FALSE(preview->selectButton()->isSelected());
        root->dismissViewController(false);
        settleRequests();
        photos::resetImageRequestsForTests();
    }
}

// The cloud photo's download fails: the editors still open, with no picture, lay out and are left
// as usual.
TEST_F(JZQPPhotoPreviewControllerTest, WithoutItsOriginalAnEditorOpensWithNoPicture)
{
    for (bool crop : { false, true }) {
        SCOPED_TRACE(crop ? "the crop editor" : "the full editor");
        auto option = setOption(true, 2);
        if (crop) {
            // As the gallery asks for a fixed crop: the crop-only editor answers the manager.
            option->setCrop(rt::make<NSDictionary>());
            option->setCropWidth(100);
            option->setCropHeight(50);
        }
        auto preview = open({ "cloud" });
        const char* name = crop ? "JZPhotoSizeEditController" : "JZPhotoEditingController";
        if (crop)
            preview->doneButtonClick();
        else
            preview->editPhotoButtonClick();
        ASSERT_TRUE(settle([&] { return topClassName() == name; }));
        auto editor = rt::dynamicCast<KWPhotoEditingController>(picker->topViewController());
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->editImage());
        editor->view()->layoutIfNeeded();
        EXPECT_TRUE(UIViewRenderImage(*editor->view(), 1));
        if (crop) {
            // The crop editor answers through the manager's callbacks, here a failure: a crop of
            // nothing is no result. Its opener takes it away.
            std::atomic<int> failed { 0 };
            auto manager = JZQPImageManager::manager();
            manager->setCropSuccessCallback(
                rt::Block::make([](UIImage*) { ADD_FAILURE() << "a crop of nothing"; }));
            manager->setCropFailCallback(rt::Block::make([&failed](NSError*) { ++failed; }));
            editor->kw_clipToolbarDidFinish(editor->edit_clipping_toolBar());
            ASSERT_TRUE(settle([&] { return failed > 0; }));
            manager->setCropSuccessCallback(nullptr);
            manager->setCropFailCallback(nullptr);
            picker->popViewController(false);
        } else {
            // Done without a picture is no edit: the photo is selected, as the preview does then.
            editor->finishButtonClick();
        }
        ASSERT_TRUE(settle([&] { return topClassName() == "JZQPPhotoPreviewController"; }));
        EXPECT_FALSE(preview->models()[0]->editedImage());
        EXPECT_EQ(selectedIds(), crop ? std::vector<std::string> {} : std::vector<std::string> { "cloud" });
        // The editor can be opened again.
        if (crop)
            preview->doneButtonClick();
        else
            preview->editPhotoButtonClick();
        ASSERT_TRUE(settle([&] { return topClassName() == name; }));
        root->dismissViewController(false);
        settleRequests();
        JZQPImageManager::manager()->setOption(nullptr);
    }
}

TEST_F(JZQPPhotoPreviewControllerTest, TapsHideTheBarsAndTheLockedFullImageIgnoresTaps)
{
    setOption(true, 2);
    auto preview = open({ "p0", "p1" });
    preview->didTapPreviewCell();
    EXPECT_TRUE(preview->isHideNaviBar());
    EXPECT_TRUE(preview->naviBar()->isHidden());
    EXPECT_TRUE(preview->toolBar()->isHidden());
    preview->didTapPreviewCell();
    EXPECT_FALSE(preview->naviBar()->isHidden());
    EXPECT_FALSE(preview->toolBar()->isHidden());

    preview->originalPhotoButtonClick();
    EXPECT_TRUE(preview->isSelectOriginalPhoto());
    EXPECT_TRUE(picker->isSelectOriginalPhoto());
    JZQPImageManager::manager()->setOriginImageOnly(true);
    preview->refreshNaviBarAndBottomBarState();
    preview->originalPhotoButtonClick();
    EXPECT_TRUE(preview->isSelectOriginalPhoto());
    EXPECT_TRUE(preview->originalPhotoButton()->isSelected());

    // Back pops the preview and tells the opener the flag.
    std::vector<bool> backs;
    preview->setBackButtonClickBlock(rt::Block::make([&](bool original) { backs.push_back(original); }));
    preview->backButtonClick();
    dsp::runUntilIdle();
    EXPECT_EQ(backs, std::vector<bool> { true });
    EXPECT_NE(topClassName(), "JZQPPhotoPreviewController");
}

} // namespace

namespace {

TEST_F(JZQPPhotoPreviewControllerTest, TurningKeepsThePageAndTheHooksSeeTheBars)
{
    std::vector<std::string> hooks;
    auto record = [&hooks](const char* name) {
        return rt::Block::make([&hooks, name](rt::Id pages, rt::Id naviBar, rt::Id back, rt::Id select,
                                   rt::Id index, rt::Id toolBar, rt::Id full, rt::Id fullLabel, rt::Id done,
                                   rt::Id numberImage, rt::Id numberLabel) {
            std::string seen = name;
            for (const rt::Id& each : { pages, naviBar, back, select, index, toolBar, full, fullLabel, done,
                     numberImage, numberLabel })
                seen += each ? " +" : " -";
            hooks.push_back(seen);
        });
    };
    picker = presentPicker();
    picker->setPhotoPreviewPageUIConfigBlock(record("config"));
    picker->setPhotoPreviewPageDidLayoutSubviewsBlock(record("layout"));
    auto preview = rt::make<JZQPPhotoPreviewController>();
    preview->setModels(models({ "p0", "p1", "p2", "p0", "p1", "p2" }));
    preview->setCurrentIndex(2);
    picker->pushViewController(preview, false);
    dsp::runUntilIdle();
    preview->view()->layoutIfNeeded();
    settleRequests();
    // The preview makes no full-image label, number image view or number label.
    ASSERT_FALSE(hooks.empty());
    EXPECT_EQ(hooks.front(), "config + + + + + + + - + - -");
    EXPECT_EQ(hooks.back(), "layout + + + + + + + - + - -");

    // The orientation changes: the page position is kept in pages and applied to the new width.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        std::string_view("UIApplicationDidChangeStatusBarOrientationNotification"));
    EXPECT_DOUBLE_EQ(preview->offsetItemCount(), 2);
    preview->view()->setFrame(CGRectMake(0, 0, 812, 375));
    preview->view()->layoutIfNeeded();
    EXPECT_EQ(preview->view()->bounds().size.width, 812);
    EXPECT_EQ(preview->collectionView()->contentOffset().x, 2 * (812 + 20));
    EXPECT_EQ(preview->collectionView()->frame(), CGRectMake(-10, 0, 832, 375));
    EXPECT_EQ(preview->currentIndex(), 2);

    // The turn's position served that layout only: a swipe after it stays where it went through
    // later layouts.
    EXPECT_DOUBLE_EQ(preview->offsetItemCount(), 0);
    scrollTo(*preview, 5);
    EXPECT_EQ(preview->currentIndex(), 5);
    preview->view()->setNeedsLayout();
    preview->view()->layoutIfNeeded();
    dsp::runUntilIdle();
    EXPECT_EQ(preview->collectionView()->contentOffset().x, 5 * (812 + 20));
    EXPECT_EQ(preview->currentIndex(), 5);
    picker->setPhotoPreviewPageUIConfigBlock(nullptr);
    picker->setPhotoPreviewPageDidLayoutSubviewsBlock(nullptr);
}

} // namespace
