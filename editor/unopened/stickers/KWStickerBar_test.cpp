// The sticker bar: the photo-access rule (allowed, denied at the prompt, denied earlier, a bar from
// a cache), which pages and stickers the sources expand to (empty titles dropped, album search
// order, folder order and hidden names, escaped file paths, other schemes), its size in a key
// window, a tap handing the delegate the image and not the bytes, the picture of a bar mid-swipe,
// and the photo editor's sticker panel (shown, chosen, hidden with its cache kept).
#include "editor/KWTipsGuideManager.h"
#include "editor/unopened/stickers/JRCollectionViewCell.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRDataImageView.h"
#include "editor/unopened/stickers/JRImageCollectionViewCell.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "editor/unopened/stickers/JRStickerDisplayView.h"
#include "editor/unopened/stickers/KWStickerBar.h"
#include "editor/unopened/stickers/KWStickerContent.h"

#include "editor/EditorScreens_test.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEditingController.h"
#include "editor/KWStickerView.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records what the bar hands over.
class StickerBarDelegateProbe final : public rt::Object {
    RT_CLASS(StickerBarDelegateProbe, rt::Object)
public:
    void didSelectImage(const rt::Id& bar, const rt::Id& image)
    {
        fromBar = bar;
        chosen.push_back(image);
    }
    rt::Id fromBar;
    std::vector<rt::Id> chosen;
};

RT_IMPLEMENT(StickerBarDelegateProbe)
{
    cls.method<&StickerBarDelegateProbe::didSelectImage>("kw_stickerBar:didSelectImage:");
}

rt::Ref<KWStickerContent> stickerBarPage(const char* title, std::vector<rt::Id> sources)
{
    return KWStickerContent::stickerContentWithTitle(nsstr(title), rt::make<NSArray>(std::move(sources)));
}

rt::Ref<NSArray> stickerBarPages(std::vector<rt::Id> pages)
{
    return rt::make<NSArray>(std::move(pages));
}

// The names (last path components) or asset ids of one expanded page.
std::vector<std::string> stickerBarPageNames(const rt::Id& page)
{
    std::vector<std::string> names;
    auto list = rt::dynamicCast<NSArray>(page);
    if (!list)
        return names;
    for (const auto& each : *list) {
        if (auto url = rt::dynamicCast<NSURL>(each))
            names.push_back(url->isFileURL() ? url->lastPathComponent() : url->absoluteString());
        else if (auto asset = rt::dynamicCast<PHAsset>(each))
            names.push_back(asset->identifier());
        else
            names.push_back("?");
    }
    return names;
}

std::vector<std::string> stickerBarTitles(const rt::Ref<NSArray>& titles)
{
    std::vector<std::string> texts;
    if (titles) {
        for (const auto& each : *titles)
            texts.push_back(rt::dynamicCast<NSString>(each)->utf8());
    }
    return texts;
}

std::string stickerBarImageAsset(const std::string& id, double created)
{
    photos::AssetRecord record;
    record.localIdentifier = id;
    record.mediaType = PHAssetMediaTypeImage;
    record.uniformTypeIdentifier = "public.png";
    record.pixelWidth = 40;
    record.pixelHeight = 30;
    record.creationDate = created;
    return photos::addAsset(record);
}

void stickerBarAlbum(
    const std::string& id, long type, long subtype, const std::string& title, std::vector<std::string> assets)
{
    photos::AlbumRecord album;
    album.localIdentifier = id;
    album.type = type;
    album.subtype = subtype;
    album.title = title;
    album.assetIdentifiers = std::move(assets);
    photos::addAlbum(album);
}

const std::vector<std::string> kBundleStickers { "1@2x.png", "2@2x.png", "3@2x.png", "4@2x.png", "5@2x.png",
    "6@2x.png", "7@2x.png", "8@2x.png" };

class StickerBarTest : public KeyWindowTest {
protected:
    StickerBarTest()
    {
        // The grid's first-use tip would lie over the bar and take the touches of a test.
        KWTipsGuideManager::turnOffForProcess();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        photos::resetLibrary();
        JRConfigTool::free();
    }
    ~StickerBarTest() override
    {
        for (const auto& bar : bars)
            bar->removeFromSuperview();
        bars.clear();
        dsp::runUntilIdle();
        photos::resetLibrary();
        JRConfigTool::free();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    // A bar as an editor makes it: the window's width, 370 points and the bottom inset high.
    rt::Ref<KWStickerBar> barWith(const rt::Ref<NSArray>& pages)
    {
        auto bar = rt::make<KWStickerBar>(barFrame(), pages);
        bars.push_back(bar);
        return bar;
    }
    CGRect barFrame() const
    {
        const CGSize size = window->bounds().size;
        const double height = 370 + window->safeAreaInsets().bottom;
        return { { 0, size.height - height }, { size.width, height } };
    }
    // Waits (on the real clock too: the expansion runs on the bar's queue) for the display.
    bool displayed(const rt::Ref<KWStickerBar>& bar)
    {
        return dsp::runUntil(dsp::Clock::now() + 5s, [&] { return bool(bar->stickerDisplayView()); });
    }
    // Shows every sticker picture whose background decode has begun.
    static void settleDecodes()
    {
        JRDataImageView::waitForDecodes();
        dsp::runUntilIdle();
    }
    // Lets a refused or pending bar run as far as it would.
    void settle()
    {
        dsp::runUntil(dsp::Clock::now() + 200ms, [] { return false; });
    }

    std::vector<rt::Ref<KWStickerBar>> bars;
    TemporaryFolder folder;
};

template <class T> rt::Ref<T> stickerBarFirstView(UIView& root)
{
    for (const auto& subview : root.subviews()) {
        if (auto match = rt::dynamicCast<T>(subview))
            return match;
        if (auto inner = stickerBarFirstView<T>(*subview))
            return inner;
    }
    return nullptr;
}

} // namespace

TEST_F(StickerBarTest, PhotoAccessIsAskedOnlyWhileUndecidedAndOnlyForPagesThatNeedIt)
{
    stickerBarImageAsset("old", 100);
    stickerBarImageAsset("new", 200);
    struct Case {
        const char* name;
        PHAuthorizationStatus status;
        photos::PromptAnswer answer;
        bool photoPage;
        size_t prompts;
        bool shown;
        std::vector<std::string> photos;
    };
    const Case cases[] = {
        { "undecided, allowed", PHAuthorizationStatusNotDetermined, photos::PromptAnswer::Grant, true, 1,
            true, { "new", "old" } },
        { "undecided, denied", PHAuthorizationStatusNotDetermined, photos::PromptAnswer::Deny, true, 1, false,
            {} },
        { "denied earlier", PHAuthorizationStatusDenied, photos::PromptAnswer::Grant, true, 0, true, {} },
        { "undecided, no page needs photos", PHAuthorizationStatusNotDetermined, photos::PromptAnswer::Deny,
            false, 0, true, {} },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        photos::setAuthorizationStatus(each.status);
        photos::setPromptAnswer(each.answer);
        const size_t promptsBefore = photos::authorizationPromptCount();
        std::vector<rt::Id> pages { stickerBarPage("Stickers", { nsstr(KWStickerContentDefaultSticker) }) };
        pages.push_back(each.photoPage ? stickerBarPage("Photos", { nsstr(KWStickerContentAllAlbum) })
                                       : stickerBarPage("More", { nsstr("not a source") }));
        auto bar = barWith(stickerBarPages(pages));
        if (each.shown) {
            ASSERT_TRUE(displayed(bar));
            ASSERT_EQ(bar->allStickers()->count(), 2u);
            EXPECT_EQ(stickerBarPageNames(bar->allStickers()->objectAtIndex(0)), kBundleStickers);
            EXPECT_EQ(stickerBarPageNames(bar->allStickers()->objectAtIndex(1)), each.photos);
            EXPECT_EQ(bar->stickerDisplayView()->titles().size(), 2u);
        } else {
            settle();
            EXPECT_FALSE(bar->stickerDisplayView());
            EXPECT_FALSE(bar->allStickers());
        }
        EXPECT_EQ(photos::authorizationPromptCount() - promptsBefore, each.prompts);
        photos::resetLibrary();
        stickerBarImageAsset("old", 100);
        stickerBarImageAsset("new", 200);
    }
}

TEST_F(StickerBarTest, SourcesExpandToStickersAndPagesWithoutATitleAreLeftOut)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    stickerBarImageAsset("r1", 10);
    stickerBarImageAsset("s1", 20);
    stickerBarImageAsset("y1", 30);
    photos::AssetRecord video;
    video.localIdentifier = "v1";
    video.mediaType = PHAssetMediaTypeVideo;
    video.uniformTypeIdentifier = "public.mpeg-4";
    video.creationDate = 40;
    photos::addAsset(video);
    // "Trip" is a regular album, a shared one and a synced one: the synced album is searched first.
    stickerBarAlbum(
        "regular", PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumRegular, "Trip", { "r1" });
    stickerBarAlbum(
        "shared", PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumCloudShared, "Trip", { "s1" });
    stickerBarAlbum("synced", PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumSyncedAlbum, "Trip",
        { "y1", "v1" });
    // "Party" only as a shared album and a regular one: the shared one wins.
    stickerBarAlbum(
        "party-regular", PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumRegular, "Party", { "r1" });
    stickerBarAlbum("party-shared", PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumCloudShared,
        "Party", { "s1" });
    stickerBarAlbum("faves", PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeSmartAlbumFavorites,
        "Faves", { "s1", "r1" });

    for (const char* name : { "10.png", "2.png", "a.txt", "B.GIF", ".hidden.png", "sub dir/x.png" })
        folder.write(std::string("icons/") + name, "bytes");
    folder.write("my stickers/é 1.PNG", "bytes");
    auto single = folder.write("single.jpg", "bytes");
    auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({ "r1" }, nullptr)->at<PHAsset>(0);
    auto videoAsset = PHAsset::fetchAssetsWithLocalIdentifiers({ "v1" }, nullptr)->at<PHAsset>(0);
    ASSERT_TRUE(asset && videoAsset);

    struct Case {
        const char* name;
        rt::Id source;
        std::vector<std::string> expected;
    };
    const std::string custom(KWStickerContentCustomAlbum);
    const Case cases[] = {
        { "album found in the synced albums, images only, newest first", nsstr(custom + "Trip"), { "y1" } },
        { "shared albums before any album", nsstr(custom + "Party"), { "s1" } },
        { "any smart album", nsstr(custom + "Faves"), { "s1", "r1" } },
        { "the user library by its title", nsstr(custom + "Recents"), { "y1", "s1", "r1" } },
        { "an album nobody has", nsstr(custom + "Nowhere"), {} },
        { "every photo", nsstr(KWStickerContentAllAlbum), { "y1", "s1", "r1" } },
        { "folder: images only, by number, no hidden names", NSURL::fileURLWithPath(folder / "icons"),
            { "2.png", "10.png", "B.GIF" } },
        { "folder whose path is escaped in the URL", NSURL::fileURLWithPath(folder / "my stickers"),
            { "é 1.PNG" } },
        { "a single file", NSURL::fileURLWithPath(single), { "single.jpg" } },
        { "a file URL to nothing", NSURL::fileURLWithPath(folder / "missing.png"), {} },
        { "a remote URL", NSURL::URLWithString("https://example.com/a.png"),
            { "https://example.com/a.png" } },
        { "a scheme that only begins with file is no file", NSURL::URLWithString("filex:/tmp/a.png"),
            { "filex:/tmp/a.png" } },
        { "an image asset", asset, { "r1" } },
        { "a video asset", videoAsset, {} },
        { "a text that is no constant", nsstr("stickers"), {} },
        { "a number", NSNumber::numberWithInt(7), {} },
    };
    std::vector<rt::Id> pages;
    pages.push_back(stickerBarPage("", { nsstr(KWStickerContentDefaultSticker) }));
    pages.push_back(nsstr("not a page"));
    for (const auto& each : cases)
        pages.push_back(stickerBarPage(each.name, { each.source }));
    auto bar = barWith(stickerBarPages(pages));
    ASSERT_TRUE(displayed(bar));
    auto titles = stickerBarTitles(bar->allStickerTitles());
    ASSERT_EQ(titles.size(), std::size(cases));
    ASSERT_EQ(bar->allStickers()->count(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(titles[index], cases[index].name);
        EXPECT_EQ(stickerBarPageNames(bar->allStickers()->objectAtIndex(index)), cases[index].expected);
    }
}

TEST_F(StickerBarTest, ABarFromACacheShowsAtOnceAndNeverAsks)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    auto first
        = barWith(stickerBarPages({ stickerBarPage("Stickers", { nsstr(KWStickerContentDefaultSticker) }),
            stickerBarPage("Photos", { nsstr(KWStickerContentAllAlbum) }) }));
    EXPECT_FALSE(first->cacheResources());
    ASSERT_TRUE(displayed(first));
    auto cache = first->cacheResources();
    ASSERT_TRUE(cache);

    photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    auto again = rt::make<KWStickerBar>(barFrame(), cache);
    bars.push_back(again);
    auto display = again->stickerDisplayView();
    ASSERT_TRUE(display);
    ASSERT_EQ(display->titles().size(), 2u);
    EXPECT_EQ(display->titles()[1]->title()->utf8(), "Photos");
    EXPECT_EQ(display->contents()[0]->count(), kBundleStickers.size());
    settle();
    EXPECT_EQ(photos::pendingAuthorizationRequests(), 0u);
    EXPECT_EQ(photos::authorizationPromptCount(), 0u);

    // Made by name as the photo editor makes it: the same.
    auto byName = rt::send<rt::Ref<KWStickerBar>>(rt::Class::named("KWStickerBar")->alloc(),
        rt::sel("initWithFrame:cacheResources:"), barFrame(), cache);
    ASSERT_TRUE(byName);
    bars.push_back(byName);
    EXPECT_TRUE(byName->stickerDisplayView());
    EXPECT_EQ(photos::authorizationPromptCount(), 0u);
}

TEST_F(StickerBarTest, InAKeyWindowTheDisplayLeavesTheBottomInsetAndATapGivesTheImage)
{
    auto red = CGImage::filled(40, 30, { 230, 40, 40, 255 });
    auto path = folder / "red.png";
    ASSERT_TRUE(cg::writePNG(*red, path));
    auto bar = barWith(stickerBarPages({ stickerBarPage("Mine", { NSURL::fileURLWithPath(path) }) }));
    auto probe = rt::make<StickerBarDelegateProbe>();
    bar->setDelegate(probe);
    window->addSubview(bar);
    ASSERT_TRUE(displayed(bar));
    window->layoutIfNeeded();

    const double inset = window->safeAreaInsets().bottom;
    EXPECT_EQ(bar->frame().size, (CGSize { 375, 370 + inset }));
    EXPECT_EQ(bar->stickerDisplayView()->frame(), (CGRect { { 0, 0 }, { 375, 370 } }));

    auto cell = stickerBarFirstView<JRImageCollectionViewCell>(*bar);
    ASSERT_TRUE(cell);
    auto sticker = rt::dynamicCast<JRStickerContent>(cell->cellData());
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->state(), JRStickerContentStateReady);
    // An editor's tips guide that an earlier test in this process left on the key window would
    // take the tap.
    dsp::runUntilIdle();
    const auto views = window->subviews();
    for (const auto& view : views)
        if (view != bar)
            view->removeFromSuperview();
    CGRect frame = cell->convertRectToView(cell->bounds(), window.get());
    ui::touchTap(*window, { CGRectGetMidX(frame), CGRectGetMidY(frame) });
    // The tap's image loads on a queue of its own; a long virtual deadline gives a loaded machine
    // enough real slices to finish it.
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 60s, [&] { return !probe->chosen.empty(); }));
    ASSERT_EQ(probe->chosen.size(), 1u);
    EXPECT_EQ(probe->fromBar.get(), bar.get());
    auto image = rt::dynamicCast<UIImage>(probe->chosen[0]);
    ASSERT_TRUE(image) << "the delegate gets an image, never the file's bytes";
    EXPECT_GT(image->size().width, 0);

    // Without a delegate, or one that does not answer, a tap does nothing.
    bar->setDelegate(rt::make<rt::Object>());
    ui::touchTap(*window, { CGRectGetMidX(frame), CGRectGetMidY(frame) });
    bar->setDelegate(nullptr);
    ui::touchTap(*window, { CGRectGetMidX(frame), CGRectGetMidY(frame) });
    dsp::runUntil(dsp::Clock::now() + 300ms, [] { return false; });
    EXPECT_EQ(probe->chosen.size(), 1u);
}

TEST_F(StickerBarTest, PictureOfTheBarMidSwipe)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    auto bar
        = barWith(stickerBarPages({ stickerBarPage("Stickers", { nsstr(KWStickerContentDefaultSticker) }),
            stickerBarPage("Again", { nsstr(KWStickerContentDefaultSticker) }),
            stickerBarPage("Photos", { nsstr(KWStickerContentAllAlbum) }) }));
    auto backdrop = rt::make<UIView>(window->bounds());
    backdrop->setBackgroundColor(UIColor::colorWithRed(0.35, 0.5, 0.65, 1));
    window->addSubview(backdrop);
    window->addSubview(bar);
    ASSERT_TRUE(displayed(bar));
    window->layoutIfNeeded();
    dsp::advance(2s);
    settleDecodes();

    ui::TouchDriver finger(*window);
    const double y = bar->frame().origin.y + 200;
    size_t touch = finger.down({ 330, y });
    for (double x = 320; x >= 150; x -= 10) {
        finger.wait(1.0 / 60);
        finger.move(touch, { x, y });
    }
    window->layoutIfNeeded();
    // Cells the swipe reused decode their new sticker in the background; the finger stays down.
    dsp::advance(2s);
    settleDecodes();
    window->layoutIfNeeded();
    // A folder of its own: the same test may run in another process at the same time.
    TemporaryFolder shots;
    auto shotPath = shots / "sticker-bar-mid-swipe.snapshot.png";
    ASSERT_TRUE(UIKitDriver::snapshot(shotPath, bar.get(), 2));
    auto shot = UIImage::imageWithContentsOfFile(shotPath);
    std::filesystem::remove(shotPath);
    ASSERT_TRUE(shot);
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "sticker-bar-mid-swipe.png";
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string());
    EXPECT_TRUE(result.matched) << result.message;
    finger.upAll();
    dsp::runUntilIdle();
    backdrop->removeFromSuperview();
}

TEST_F(StickerBarTest, ThePhotoEditorsStickerPanelShowsChoosesAndKeepsItsCache)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    auto editor = rt::make<KWPhotoEditingController>();
    editor->init();
    editor->setOperationType(45);
    editor->setEditImage(editor_test::quartersPhoto(300, 200));
    editor_test::pushFullScreen(*root, editor);
    dsp::runUntilIdle();
    auto view = editor->view();
    const double height = view->bounds().size.height;

    editor->changeStickerMenu(true, true);
    auto panel = rt::dynamicCast<KWStickerBar>(editor->edit_sticker_toolBar());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->superview().get(), view.get());
    dsp::advance(300ms);
    EXPECT_EQ(panel->frame().size.height, 370 + view->safeAreaInsets().bottom);
    EXPECT_EQ(panel->frame().origin.y, height - panel->frame().size.height);
    ASSERT_TRUE(displayed(panel));
    // The two default pages: the bundle's stickers and the photos.
    EXPECT_EQ(stickerBarTitles(panel->allStickerTitles()), (std::vector<std::string> { "默认", "相册" }));
    EXPECT_EQ(stickerBarPageNames(panel->allStickers()->objectAtIndex(0)), kBundleStickers);

    // A chosen image becomes an item on the canvas.
    auto layer
        = UIViewKWEditingProtocol::kw_stickerView(editor->EditingView()->clippingView()->zoomingView().get());
    ASSERT_TRUE(layer);
    const size_t itemsBefore = layer->subviews().size();
    rt::send<void>(editor, rt::sel("kw_stickerBar:didSelectImage:"), panel,
        UIImage::imageWithCGImage(CGImage::filled(20, 20, { 0, 200, 0, 255 })));
    EXPECT_EQ(layer->subviews().size(), itemsBefore + 1);

    // Hidden: below the screen, then gone, its cache kept for the next panel.
    editor->changeStickerMenu(false, true);
    EXPECT_EQ(panel->superview().get(), view.get());
    dsp::advance(300ms);
    dsp::runUntilIdle();
    EXPECT_FALSE(panel->superview());
    auto cache = rt::dynamicCast<NSDictionary>(editor->stickerBarCacheResource());
    ASSERT_TRUE(cache);
    EXPECT_EQ(rt::dynamicCast<NSArray>(cache->objectForKey(kJRLocalTitleKey))->count(), 2u);

    // Shown and hidden again before the slide ends: the panel stays.
    editor->changeStickerMenu(true, false);
    auto next = rt::dynamicCast<KWStickerBar>(editor->edit_sticker_toolBar());
    ASSERT_TRUE(next);
    EXPECT_NE(next.get(), panel.get());
    ASSERT_TRUE(next->stickerDisplayView()) << "made from the cache, shown at once";
    editor->changeStickerMenu(false, true);
    editor->changeStickerMenu(true, true);
    dsp::advance(300ms);
    dsp::runUntilIdle();
    EXPECT_EQ(next->superview().get(), view.get());
    EXPECT_EQ(editor->edit_sticker_toolBar().get(), next.get());
    editor->changeStickerMenu(false, false);
    EXPECT_FALSE(next->superview());
}
