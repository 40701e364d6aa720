// The picker controller as the gallery makes it: presented from the key window and driven as a
// person would (the access tip, the settings button, a grant while the tip shows, cancel), its
// settings' clamps and mirrors, and its screens as stored pictures.
#include "picker/JZQPImagePickerController.h"

#include "picker/JZQPCommonTools.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerConfig.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "picker/NSStringQpExtension.h"
#include "picker/UIImageMyBundle.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSString.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UIViewRendering.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the gallery plug-in hears as the picker's delegate.
class JZQPPickerDelegateProbe final : public rt::Object {
    RT_CLASS(JZQPPickerDelegateProbe, rt::Object)
public:
    void didCancel(JZQPImagePickerController* picker)
    {
        log.push_back(
            std::string("cancel") + (picker && picker->presentingViewController() ? " presented" : ""));
    }
    std::vector<std::string> log;
};

RT_IMPLEMENT(JZQPPickerDelegateProbe)
{
    cls.protocol("JZQPImagePickerControllerDelegate");
    cls.method<&JZQPPickerDelegateProbe::didCancel>("qp_imagePickerControllerDidCancel:");
}

// A library of two small photos, the main bundle on resources/, and the shared manager,
// configuration and bar appearances put back afterwards.
class JZQPPickerTest : public KeyWindowTest {
protected:
    JZQPPickerTest()
    {
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        JZLocalizable::useBundleTables();
        m_photos.writeJPEG("a.jpg", 64, 48);
        m_photos.writeJPEG("b.jpg", 48, 64);
        EXPECT_EQ(m_photos.load(), "");
        UIResetMainThreadViolations();
    }
    ~JZQPPickerTest() override
    {
        // An authorisation still being asked on the pool would answer the next test.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        auto manager = JZQPImageManager::manager();
        manager->setPickerDelegate(nullptr);
        manager->setOption(nullptr);
        manager->setSortAscendingByModificationDate(false);
        manager->setHideWhenCanNotSelect(false);
        manager->setMinPhotoWidthSelectable(0);
        manager->setMinPhotoHeightSelectable(0);
        UIBarButtonItem::resetAppearanceForTests();
        NSBundle::setMainBundlePath("");
    }

    rt::Ref<JZQPImagePickerController> presentedPicker(
        PHAuthorizationStatus status, rt::Id delegate = nullptr)
    {
        photos::setAuthorizationStatus(status);
        auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, std::move(delegate));
        picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(picker, false);
        dsp::runUntilIdle();
        return picker;
    }
    rt::Ref<UIView> tapLabel(const std::string& label)
    {
        UIKitDriverTarget target;
        target.label = label;
        auto found = UIKitDriver::waitFor(target, 1s);
        if (!found)
            return nullptr;
        CGRect rect = UIKitDriver::visibleRect(*found.value());
        ui::touchTap(
            *window, CGPointMake(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2));
        return found.value();
    }
    void expectPicture(UIView& view, double scale, const char* name)
    {
        view.layoutIfNeeded();
        auto image = UIViewRenderImage(view, scale);
        ASSERT_TRUE(image);
        auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), expected);
        EXPECT_TRUE(result.matched) << name << ": " << result.message;
    }

    phototest::PhotosFixture m_photos;
};

// The picker's question to the library (asked from the global queue) has been put, and any answer
// posted; waited for in real time, so a loaded machine cannot make it miss a virtual deadline.
void jzqpSettleAuthorization()
{
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    phototest::drainLibraryQueue();
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
}

const char* const kJZQPTipKey = "Allow %@ to access your album in \"Settings -> Privacy -> Photos\"";

} // namespace

TEST_F(JZQPPickerTest, TheGalleryPickerShowsTheTipOpensSettingsPushesTheGridOnAGrantAndCancels)
{
    auto start = dsp::Clock::now();
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    auto delegate = rt::make<JZQPPickerDelegateProbe>();
    auto picker = presentedPicker(PHAuthorizationStatusNotDetermined, delegate);
    EXPECT_EQ(picker->viewControllers().size(), 1u);
    EXPECT_TRUE(rt::dynamicCast<JZQPAlbumPickerController>(picker->topViewController()));

    // The tip names the application (by its bundle name: the bundle has no display name).
    std::string tip = NSBundleJZQPImagePicker::localized(kJZQPTipKey);
    tip.replace(tip.find("%@"), 2, "shellapp");
    UIKitDriverTarget tipTarget;
    tipTarget.label = tip;
    ASSERT_TRUE(UIKitDriver::waitFor(tipTarget, 1s)) << UIKitDriver::describe();
    ASSERT_TRUE(tapLabel(NSBundleJZQPImagePicker::localized("Setting"))) << UIKitDriver::describe();
    dsp::runUntilIdle();
    auto& opened = UIApplication::sharedApplication()->openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), UIApplicationOpenSettingsURLString);

    // The user answers the prompt at 0.5 s; the poll finds the grant and pushes the grid.
    jzqpSettleAuthorization();
    // The picker and the album list appearing under the tip both ask; the user sees one prompt.
    ASSERT_GE(photos::pendingAuthorizationRequests(), 1u);
    EXPECT_EQ(photos::authorizationPromptCount(), 1u);
    dsp::runUntil(start + 500ms);
    EXPECT_FALSE(rt::dynamicCast<JZQPPhotoPickerController>(picker->topViewController()));
    EXPECT_TRUE(photos::answerPendingAuthorization(PHAuthorizationStatusAuthorized));
    dsp::runUntil(start + 700ms);
    auto grid = rt::dynamicCast<JZQPPhotoPickerController>(picker->topViewController());
    ASSERT_TRUE(grid) << UIKitDriver::describe();
    EXPECT_TRUE(picker->didPushPhotoPickerVc());
    EXPECT_EQ(picker->photoPickerVc(), grid);
    EXPECT_EQ(grid->columnNumber(), 4);
    EXPECT_TRUE(grid->isFirstAppear());
    EXPECT_FALSE(grid->automaticallyAdjustsScrollViewInsets()) << "the picker's push clears it";
    ASSERT_TRUE(grid->model());
    EXPECT_TRUE(grid->model()->isCameraRoll());
    EXPECT_FALSE(picker->tipLabel()->superview());
    EXPECT_FALSE(picker->settingBtn()->superview());
    EXPECT_FALSE(picker->timer()) << "the poll stops once access is there";

    // Cancel dismisses the picker, then tells the delegate and the cancel block.
    int handled = 0;
    picker->setImagePickerControllerDidCancelHandle(rt::Block::make([&handled] { ++handled; }));
    rt::send<void>(rt::Id(picker), rt::sel("cancelButtonClick"));
    EXPECT_TRUE(delegate->log.empty()) << "not before the dismissal ends";
    dsp::runUntil(dsp::Clock::now() + 1s, [&] { return !delegate->log.empty(); });
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "cancel" }));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPPickerTest, ARefusalLeavesTheTipAndStopsThePollAndCancelWithoutDismissalTellsAtOnce)
{
    auto start = dsp::Clock::now();
    photos::setPromptAnswer(photos::PromptAnswer::Deny);
    size_t prompts = photos::authorizationPromptCount();
    auto delegate = rt::make<JZQPPickerDelegateProbe>();
    auto picker = presentedPicker(PHAuthorizationStatusNotDetermined, delegate);
    jzqpSettleAuthorization();
    EXPECT_EQ(photos::authorizationPromptCount(), prompts + 1) << "asked once";
    dsp::runUntil(start + 1s);
    EXPECT_EQ(JZQPImageManager::authorizationStatus(), PHAuthorizationStatusDenied);
    EXPECT_FALSE(picker->timer());
    EXPECT_TRUE(picker->tipLabel()->superview());
    EXPECT_EQ(picker->viewControllers().size(), 1u);

    // An alert over the picker with one action that only closes it.
    auto alert = picker->showAlertWithTitle("You can select up to 9 photos");
    dsp::runUntilIdle();
    EXPECT_EQ(picker->presentedViewController(), alert);
    EXPECT_EQ(alert->title(), "You can select up to 9 photos");
    EXPECT_FALSE(alert->message());
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), NSBundleJZQPImagePicker::localized("OK"));
    picker->hideAlertView(alert);
    dsp::runUntil(dsp::Clock::now() + 1s, [&] { return !picker->presentedViewController(); });
    EXPECT_FALSE(picker->presentedViewController());

    picker->setAutoDismiss(false);
    picker->cancelButtonClick();
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "cancel presented" }));
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPPickerTest, SettingsAreClampedAndMirroredIntoTheManagerAndTheSharedConfiguration)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto manager = JZQPImageManager::manager();
    auto config = JZQPImagePickerConfig::sharedInstance();
    struct Case {
        long count, columns;
        long maxImages, shownColumns;
    };
    for (Case c : { Case { 0, 1, 9, 2 }, Case { -3, 7, 9, 6 }, Case { 5, 4, 5, 4 } }) {
        auto picker = JZQPImagePickerController::initWithMaxImagesCount(c.count, c.columns, nullptr);
        EXPECT_EQ(picker->maxImagesCount(), c.maxImages) << c.count;
        EXPECT_EQ(picker->columnNumber(), c.shownColumns) << c.columns;
        EXPECT_EQ(manager->columnNumber(), c.shownColumns);
        auto albums = rt::dynamicCast<JZQPAlbumPickerController>(picker->viewControllers().front());
        ASSERT_TRUE(albums);
        EXPECT_EQ(albums->columnNumber(), c.shownColumns);
        EXPECT_TRUE(albums->isFirstAppear());
    }

    auto picker = JZQPImagePickerController::initWithMaxImagesCount(5, 4, nullptr);
    struct Clamp {
        double set, stored;
    };
    for (Clamp c : { Clamp { 1000, 800 }, Clamp { 300, 500 }, Clamp { 650, 650 } }) {
        picker->setPhotoPreviewMaxWidth(c.set);
        EXPECT_EQ(picker->photoPreviewMaxWidth(), c.stored);
        EXPECT_EQ(manager->photoPreviewMaxWidth(), c.stored);
    }
    picker->setPhotoPreviewMaxWidth(NAN);
    EXPECT_EQ(picker->photoPreviewMaxWidth(), 650);
    for (auto [set, stored] : { std::pair { 3L, 5L }, std::pair { 90L, 60L }, std::pair { 30L, 30L } }) {
        picker->setTimeout(set);
        EXPECT_EQ(picker->timeout(), stored);
    }
    EXPECT_EQ(picker->photoWidth(), 828);
    EXPECT_EQ(manager->photoWidth(), 828);
    EXPECT_EQ(JZQPImageManager::qpScreenWidth(), 414);

    // Several picks need the selection marks.
    picker->setShowSelectBtn(false);
    EXPECT_TRUE(picker->showSelectBtn());
    picker->setMaxImagesCount(1);
    picker->setShowSelectBtn(false);
    EXPECT_FALSE(picker->showSelectBtn());

    // Refusing a kind also refuses taking it, and allowing it again does not bring that back.
    picker->setAllowPickingImage(false);
    EXPECT_FALSE(picker->allowTakePicture());
    EXPECT_FALSE(config->allowPickingImage());
    picker->setAllowPickingImage(true);
    EXPECT_FALSE(picker->allowTakePicture());
    EXPECT_TRUE(config->allowPickingImage());
    picker->setAllowPickingVideo(false);
    EXPECT_FALSE(picker->allowTakeVideo());
    EXPECT_FALSE(config->allowPickingVideo());
    picker->setAllowPickingVideo(true);

    picker->setShowSelectedIndex(true);
    EXPECT_TRUE(config->showSelectedIndex());
    ASSERT_TRUE(picker->photoSelImage());
    EXPECT_EQ(picker->photoSelImage()->size(), (CGSize { 48, 48 }));
    picker->setShowSelectedIndex(false);
    picker->setShowPhotoCannotSelectLayer(true);
    EXPECT_TRUE(config->showPhotoCannotSelectLayer());
    picker->setShowPhotoCannotSelectLayer(false);
    picker->setHideWhenCanNotSelect(true);
    EXPECT_TRUE(manager->hideWhenCanNotSelect());
    picker->setMinPhotoWidthSelectable(30);
    EXPECT_EQ(manager->minPhotoWidthSelectable(), 30);
    picker->setSortAscendingByModificationDate(false);
    EXPECT_FALSE(manager->sortAscendingByModificationDate());

    // A new theme colour puts every default image back.
    picker->setTakePictureImageName("other");
    picker->setPhotoSelImageName("other");
    picker->setIconThemeColor(UIColor::redColor());
    EXPECT_EQ(picker->takePictureImageName(), "takePicture80");
    EXPECT_EQ(picker->photoSelImageName(), "photo_sel_photoPickerVc");
    EXPECT_EQ(picker->photoDefImageName(), "new_origin_unselected");
    EXPECT_EQ(picker->photoOriginSelImageName(), "new_origin_selected");
    EXPECT_TRUE(picker->takePictureImage()) << "the picker bundle's @2x picture";
    EXPECT_TRUE(picker->photoNumberIconImage());

    EXPECT_EQ(picker->statusBarStyle(), 1);
    picker->setIsStatusBarDefault(true);
    EXPECT_EQ(picker->preferredStatusBarStyle(), UIStatusBarStyle::Default);
    EXPECT_FALSE(picker->shouldAutorotate());
}

TEST_F(JZQPPickerTest, TheDoneTitleIsThePagesConfirmTextWhenItHasOne)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto option = rt::make<PGGalleryOption>();
    JZQPImageManager::manager()->setOption(option);
    struct Case {
        const char* confirm;
        std::string done;
    };
    for (Case c :
        { Case { "Send (3)", "Send (3)" }, Case { "", NSBundleJZQPImagePicker::localized("Done") } }) {
        option->setConfirmText(nsstr(c.confirm));
        auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr);
        EXPECT_EQ(picker->doneBtnTitleStr(), c.done);
        EXPECT_EQ(picker->settingBtnTitleStr(), NSBundleJZQPImagePicker::localized("Setting"));
    }
}

TEST_F(JZQPPickerTest, TheTipNamesTheApplicationByItsDisplayNameWhenItHasOne)
{
    TemporaryFolder folder;
    folder.write("Info.plist",
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        R"(<key>CFBundleDisplayName</key><string>Quorbit Gallery</string></dict></plist>)");
    NSBundle::setMainBundlePath(folder.path());
    JZLocalizable::setTables(nullptr, nullptr);
    auto picker = presentedPicker(PHAuthorizationStatusDenied);
    ASSERT_TRUE(picker->tipLabel());
    EXPECT_EQ(picker->tipLabel()->text(),
        "Allow Quorbit Gallery to access your album in \"Settings -> Privacy -> Photos\"");
    EXPECT_EQ(rt::dynamicCast<NSString>(JZQPCommonTools::qp_getInfoDictionary()->objectForKey("CFBundleName"))
                  ->utf8(),
        "shellapp");
    JZLocalizable::useBundleTables();
}

TEST_F(JZQPPickerTest, SelectionFollowsTheAssetsAndTheHelpersAnswerSafely)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr);
    auto assets = PHAsset::fetchAssetsWithOptions(nullptr);
    ASSERT_EQ(assets->count(), 2u);
    std::vector<rt::Ref<PHAsset>> chosen { assets->at<PHAsset>(1), assets->at<PHAsset>(0) };
    picker->setSelectedAssets(chosen);
    ASSERT_EQ(picker->selectedModels().size(), 2u);
    EXPECT_TRUE(picker->selectedModels()[0]->isSelected());
    EXPECT_EQ(picker->selectedAssetIds(),
        (std::vector<std::string> { chosen[0]->identifier(), chosen[1]->identifier() }));
    auto first = picker->selectedModels()[0];
    picker->removeSelectedModel(first);
    EXPECT_EQ(picker->selectedAssetIds(), (std::vector<std::string> { chosen[1]->identifier() }));
    picker->addSelectedModel(first);
    EXPECT_EQ(picker->selectedAssetIds().back(), chosen[0]->identifier());

    // Sizes a page may pass get a clean nothing.
    EXPECT_FALSE(picker->createImageWithColor(nullptr, CGSizeMake(0, 10), 2));
    EXPECT_FALSE(picker->createImageWithColor(nullptr, CGSizeMake(NAN, 10), 2));
    EXPECT_FALSE(picker->createImageWithColor(nullptr, CGSizeMake(1e9, 1e9), 2));
    EXPECT_TRUE(picker->createImageWithColor(UIColor::blueColor(), CGSizeMake(10, 10), 50));

    EXPECT_FALSE(UIImageMyBundle::imageNamedFromMyBundle(""));
    EXPECT_FALSE(UIImageMyBundle::imageNamedFromMyBundle("no_such_picture"));
    auto fromBundle = UIImageMyBundle::imageNamedFromMyBundle("takePicture80");
    ASSERT_TRUE(fromBundle);
    EXPECT_EQ(fromBundle->scale(), 2);
    EXPECT_TRUE(UIImageMyBundle::imageNamedFromMyBundle("navi_back")) << "the application's own picture";

    auto font = NSDictionary::dictionary({ { nsstr(NSFontAttributeName), UIFont::systemFontOfSize(15) } });
    CGSize one = NSStringQpExtension::qp_calculateSizeWithAttributes(
        "Camera Roll", font.get(), CGSizeMake(300, 100));
    EXPECT_GT(one.width, 40);
    EXPECT_LT(one.width, 120);
    EXPECT_EQ(NSStringQpExtension::qp_calculateSizeWithAttributes("", font.get(), CGSizeMake(300, 100)),
        (CGSize {}));
    CGSize unbounded
        = NSStringQpExtension::qp_calculateSizeWithAttributes("Camera Roll", font.get(), CGSizeMake(NAN, -1));
    EXPECT_EQ(unbounded.width, one.width);

    for (long type : { PTDeviceOSInfo::kNotchedPhone, PTDeviceOSInfo::kPlainPhone }) {
        PTDeviceOSInfo::setDeviceType(type);
        EXPECT_EQ(JZQPCommonTools::qp_statusBarHeight(), type == PTDeviceOSInfo::kNotchedPhone ? 44 : 20);
    }
    PTDeviceOSInfo::setDeviceType(PTDeviceOSInfo::kNotchedPhone);
}

TEST_F(JZQPPickerTest, TheTipScreenMatchesThePicture)
{
    auto picker = presentedPicker(PHAuthorizationStatusDenied);
    expectPicture(*window, 1, "picker-tip.png");
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPPickerTest, TheProcessingOverlayMatchesThePictureAndComesOffWithThePicker)
{
    auto picker = presentedPicker(PHAuthorizationStatusAuthorized);
    dsp::runUntilIdle();
    // The grid hides the overlay once its assets are in: let it finish loading first.
    auto grid = picker->photoPickerVc();
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 5min, [&] {
        phototest::drainLibraryQueue();
        return grid && grid->collectionView() && !grid->collectionView()->isHidden();
    }));
    picker->showProgressHUD();
    EXPECT_TRUE(picker->isProgressHUDShown());
    CGRect container = picker->progressHUDContainer()->frame();
    EXPECT_EQ(container.size, (CGSize { 120, 90 }));
    // It takes no touches: a tap at its middle reaches what is under it.
    auto under = window->hitTest(CGPointMake(container.origin.x + 60, container.origin.y + 45), nullptr);
    EXPECT_FALSE(under && under->isDescendantOfView(picker->progressHUDContainer().get()));
    expectPicture(*window, 1, "picker-processing.png");
    // The timeout leaves it; hidden, it leaves nothing behind: no part on the window, its
    // indicator stopped, and no timeout of its own that would take a later overlay off.
    dsp::advance(16s);
    EXPECT_TRUE(picker->isProgressHUDShown());
    picker->hideProgressHUD();
    EXPECT_FALSE(picker->isProgressHUDShown());
    picker->showProgressHUD();
    picker->hideProgressHUD();
    EXPECT_FALSE(picker->progressHUDContainer()->window());
    for (const auto& part : picker->progressHUDContainer()->subviews()) {
        if (auto indicator = rt::dynamicCast<UIActivityIndicatorView>(part))
            EXPECT_FALSE(indicator->isAnimating());
    }
    picker->showProgressHUD(false);
    dsp::advance(61s);
    EXPECT_TRUE(picker->isProgressHUDShown()) << "an earlier overlay's timeout took this one off";
    root->dismissViewController(false);
    dsp::runUntilIdle();
    EXPECT_FALSE(picker->isProgressHUDShown()) << "leaving the picker takes the overlay away";
}

TEST_F(JZQPPickerTest, ThePickersDarkNavigationBarWithATitleMatchesThePicture)
{
    auto picker = presentedPicker(PHAuthorizationStatusAuthorized);
    dsp::runUntilIdle();
    auto grid = rt::dynamicCast<JZQPPhotoPickerController>(picker->topViewController());
    ASSERT_TRUE(grid);
    picker->viewControllers().front()->setTitle("Photos");
    grid->navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
        picker->cancelBtnTitleStr(), UIBarButtonItemStylePlain, picker, rt::sel("cancelButtonClick")));
    auto bar = picker->navigationBar();
    EXPECT_FALSE(bar->isTranslucent());
    EXPECT_EQ(bar->barStyle(), UIBarStyleBlack);
    EXPECT_EQ(grid->view()->frame().origin.y, 88) << "the grid starts below the opaque bar";
    // The grid's title is its album's name in the drop-down's title view.
    ASSERT_TRUE(grid->titleView());
    EXPECT_EQ(grid->titleView()->superview(), rt::Ref<UIView>(bar));
    EXPECT_EQ(grid->titleView()->titleLabel()->text(), grid->model()->name()->utf8());
    expectPicture(*bar, 2, "picker-navigation-bar.png");
}

TEST_F(JZQPPickerTest, WithoutThePushAGrantReloadsTheAlbumListInsteadOfPushingTheGrid)
{
    // Access already there: the album list stays the only page.
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto granted = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr, false);
    EXPECT_EQ(granted->viewControllers().size(), 1u);
    EXPECT_FALSE(granted->photoPickerVc());

    // Access granted while the tip shows: the tip goes and the album list loads its albums again.
    auto start = dsp::Clock::now();
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
    auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr, false);
    picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    root->presentViewController(picker, false);
    dsp::runUntilIdle();
    auto albums = rt::dynamicCast<JZQPAlbumPickerController>(picker->topViewController());
    ASSERT_TRUE(albums);
    EXPECT_FALSE(albums->tableView()) << "no albums are listed without access";
    ASSERT_TRUE(picker->tipLabel() && picker->tipLabel()->superview());
    jzqpSettleAuthorization();
    // The picker and the album list appearing under the tip both ask; the user sees one prompt.
    ASSERT_GE(photos::pendingAuthorizationRequests(), 1u);
    EXPECT_EQ(photos::authorizationPromptCount(), 1u);
    dsp::runUntil(start + 500ms);
    EXPECT_TRUE(photos::answerPendingAuthorization(PHAuthorizationStatusAuthorized));
    dsp::runUntil(start + 700ms);
    // The list loads its albums now that access is there.
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(1), [&] {
        phototest::drainLibraryQueue();
        return albums->tableView() && albums->tableView()->numberOfRowsInSection(0) > 0;
    }));
    EXPECT_EQ(picker->viewControllers().size(), 1u);
    EXPECT_FALSE(picker->didPushPhotoPickerVc());
    EXPECT_FALSE(picker->photoPickerVc());
    EXPECT_FALSE(picker->tipLabel()->superview());
    EXPECT_FALSE(picker->settingBtn()->superview());
    EXPECT_FALSE(picker->timer());
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPPickerTest, EachHookAndResultBlockIsItsOwnAccessorPairAndRuntimeProperty)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr);
    using Picker = JZQPImagePickerController;
    struct Accessors {
        const char* name;
        rt::Ref<rt::Block> (Picker::*get)() const;
        void (Picker::*set)(rt::Ref<rt::Block>);
    };
    const Accessors hooks[] = {
        { "navLeftBarButtonSettingBlock", &Picker::navLeftBarButtonSettingBlock,
            &Picker::setNavLeftBarButtonSettingBlock },
        { "photoPickerPageUIConfigBlock", &Picker::photoPickerPageUIConfigBlock,
            &Picker::setPhotoPickerPageUIConfigBlock },
        { "photoPreviewPageUIConfigBlock", &Picker::photoPreviewPageUIConfigBlock,
            &Picker::setPhotoPreviewPageUIConfigBlock },
        { "videoPreviewPageUIConfigBlock", &Picker::videoPreviewPageUIConfigBlock,
            &Picker::setVideoPreviewPageUIConfigBlock },
        { "gifPreviewPageUIConfigBlock", &Picker::gifPreviewPageUIConfigBlock,
            &Picker::setGifPreviewPageUIConfigBlock },
        { "assetCellDidSetModelBlock", &Picker::assetCellDidSetModelBlock,
            &Picker::setAssetCellDidSetModelBlock },
        { "albumCellDidSetModelBlock", &Picker::albumCellDidSetModelBlock,
            &Picker::setAlbumCellDidSetModelBlock },
        { "photoPickerPageDidLayoutSubviewsBlock", &Picker::photoPickerPageDidLayoutSubviewsBlock,
            &Picker::setPhotoPickerPageDidLayoutSubviewsBlock },
        { "photoPreviewPageDidLayoutSubviewsBlock", &Picker::photoPreviewPageDidLayoutSubviewsBlock,
            &Picker::setPhotoPreviewPageDidLayoutSubviewsBlock },
        { "videoPreviewPageDidLayoutSubviewsBlock", &Picker::videoPreviewPageDidLayoutSubviewsBlock,
            &Picker::setVideoPreviewPageDidLayoutSubviewsBlock },
        { "gifPreviewPageDidLayoutSubviewsBlock", &Picker::gifPreviewPageDidLayoutSubviewsBlock,
            &Picker::setGifPreviewPageDidLayoutSubviewsBlock },
        { "assetCellDidLayoutSubviewsBlock", &Picker::assetCellDidLayoutSubviewsBlock,
            &Picker::setAssetCellDidLayoutSubviewsBlock },
        { "albumCellDidLayoutSubviewsBlock", &Picker::albumCellDidLayoutSubviewsBlock,
            &Picker::setAlbumCellDidLayoutSubviewsBlock },
        { "didFinishPickingPhotosHandle", &Picker::didFinishPickingPhotosHandle,
            &Picker::setDidFinishPickingPhotosHandle },
        { "didFinishPickingPhotosWithInfosHandle", &Picker::didFinishPickingPhotosWithInfosHandle,
            &Picker::setDidFinishPickingPhotosWithInfosHandle },
        { "imagePickerControllerDidCancelHandle", &Picker::imagePickerControllerDidCancelHandle,
            &Picker::setImagePickerControllerDidCancelHandle },
        { "didFinishPickingVideoHandle", &Picker::didFinishPickingVideoHandle,
            &Picker::setDidFinishPickingVideoHandle },
        { "didFinishPickingGifImageHandle", &Picker::didFinishPickingGifImageHandle,
            &Picker::setDidFinishPickingGifImageHandle },
    };
    for (auto& hook : hooks) {
        bool navLeft = std::string(hook.name) == "navLeftBarButtonSettingBlock";
        EXPECT_EQ(static_cast<bool>((picker.get()->*hook.get)()), navLeft)
            << hook.name << ": only that one is set";
    }

    // Every block set by name through the runtime is the one its own C++ getter answers.
    std::vector<int> calls(std::size(hooks), 0);
    for (size_t i = 0; i < std::size(hooks); ++i) {
        std::string name = hooks[i].name;
        std::string setter
            = "set" + std::string(1, static_cast<char>(std::toupper(name[0]))) + name.substr(1) + ":";
        rt::send<void>(rt::Id(picker), rt::sel(setter), rt::Id(rt::Block::make([&calls, i] { ++calls[i]; })));
    }
    for (size_t i = 0; i < std::size(hooks); ++i) {
        auto block = (picker.get()->*hooks[i].get)();
        ASSERT_TRUE(block) << hooks[i].name;
        block->call();
        std::vector<int> expected(std::size(hooks), 0);
        for (size_t j = 0; j <= i; ++j)
            expected[j] = 1;
        EXPECT_EQ(calls, expected) << hooks[i].name;
    }
    // And one set in C++ is what the runtime getter answers.
    for (size_t i = 0; i < std::size(hooks); ++i) {
        (picker.get()->*hooks[i].set)(rt::Block::make([&calls, i] { calls[i] += 10; }));
        auto block = rt::dynamicCast<rt::Block>(rt::send<rt::Id>(rt::Id(picker), rt::sel(hooks[i].name)));
        ASSERT_TRUE(block) << hooks[i].name;
        block->call();
        EXPECT_EQ(calls[i], 11) << hooks[i].name;
    }
}

TEST_F(JZQPPickerTest, RuntimeAllocAndInitMakeThePickerInPlaceOnce)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto allocated = rt::send<rt::Id>(JZQPImagePickerController::staticClass(), rt::sel("alloc"));
    auto picker = rt::dynamicCast<JZQPImagePickerController>(rt::send<rt::Id>(allocated, rt::sel("init")));
    ASSERT_TRUE(picker);
    EXPECT_EQ(rt::Id(picker), allocated) << "the allocated picker itself";
    EXPECT_EQ(picker->maxImagesCount(), 9);
    EXPECT_EQ(picker->columnNumber(), 4);
    EXPECT_FALSE(picker->pickerDelegate());
    EXPECT_TRUE(picker->navLeftBarButtonSettingBlock());
    EXPECT_EQ(picker->doneBtnTitleStr(), NSBundleJZQPImagePicker::localized("Done"));
    ASSERT_EQ(picker->viewControllers().size(), 2u) << "the album list with the grid pushed";
    auto albums = rt::dynamicCast<JZQPAlbumPickerController>(picker->viewControllers().front());
    ASSERT_TRUE(albums);
    EXPECT_EQ(albums->columnNumber(), 4);
    EXPECT_EQ(picker->photoPickerVc(), picker->topViewController());

    // A second init leaves the made picker as it is.
    rt::send<rt::Id>(
        rt::Id(picker), rt::sel("initWithMaxImagesCount:columnNumber:delegate:"), 3L, 2L, rt::Id());
    EXPECT_EQ(picker->viewControllers().size(), 2u);
    EXPECT_EQ(picker->maxImagesCount(), 9);

    auto config = JZQPImagePickerConfig::sharedInstance();
    rt::send<void>(rt::Id(config), rt::sel("setPreferredLanguage:"), rt::Id(nsstr("fr")));
    EXPECT_EQ(config->preferredLanguage(), "fr");
    auto language = rt::dynamicCast<NSString>(rt::send<rt::Id>(rt::Id(config), rt::sel("preferredLanguage")));
    ASSERT_TRUE(language);
    EXPECT_EQ(language->utf8(), "fr");
    config->setPreferredLanguage("");
}

TEST_F(JZQPPickerTest, TheOverlayStaysCentredWhenThePickersViewChangesSize)
{
    auto picker = presentedPicker(PHAuthorizationStatusAuthorized);
    picker->showProgressHUD(false);
    for (CGSize size : { CGSizeMake(300, 500), CGSizeMake(812, 375) }) {
        picker->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
        window->layoutIfNeeded();
        EXPECT_EQ(picker->progressHUDContainer()->frame(),
            CGRectMake((size.width - 120) / 2, (size.height - 90) / 2, 120, 90))
            << size.width << " x " << size.height;
    }
    picker->hideProgressHUD();
}

TEST_F(JZQPPickerTest, TitleAndItemLooksReachTheBarAndThePickersItemProxy)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr);
    auto proxy = UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses(
        { JZQPImagePickerController::staticClass() });
    auto colorOf = [](const rt::Ref<NSDictionary>& attributes) {
        return attributes ? rt::dynamicCast<UIColor>(attributes->objectForKey(NSForegroundColorAttributeName))
                          : nullptr;
    };
    auto sizeOf = [](const rt::Ref<NSDictionary>& attributes) {
        auto font
            = attributes ? rt::dynamicCast<UIFont>(attributes->objectForKey(NSFontAttributeName)) : nullptr;
        return font ? font->pointSize() : 0.0;
    };
    struct Look {
        rt::Ref<UIColor> title, item;
        double titleSize, itemSize;
    };
    // The defaults, then a page's own colours and fonts.
    for (Look look : { Look { UIColor::whiteColor(), UIColor::whiteColor(), 17, 15 },
             Look { UIColor::redColor(), UIColor::blueColor(), 20, 13 } }) {
        if (look.titleSize != 17) {
            picker->setNaviTitleColor(look.title);
            picker->setNaviTitleFont(UIFont::systemFontOfSize(look.titleSize));
            picker->setBarItemTextColor(look.item);
            picker->setBarItemTextFont(UIFont::systemFontOfSize(look.itemSize));
        }
        auto title = picker->navigationBar()->titleTextAttributes();
        ASSERT_TRUE(colorOf(title));
        EXPECT_TRUE(colorOf(title)->isEqual(look.title.get()));
        EXPECT_EQ(sizeOf(title), look.titleSize);
        auto item = proxy->titleTextAttributesForState(UIControlStateNormal);
        ASSERT_TRUE(colorOf(item));
        EXPECT_TRUE(colorOf(item)->isEqual(look.item.get()));
        EXPECT_EQ(sizeOf(item), look.itemSize);
    }
}

TEST(JZQPImagePickerConfigTest, OneConfigurationWhoseFrameCountIsAtLeastOne)
{
    auto config = JZQPImagePickerConfig::sharedInstance();
    EXPECT_EQ(config, JZQPImagePickerConfig::sharedInstance());
    EXPECT_EQ(config->gifPreviewMaxImagesCount(), 200);
    EXPECT_EQ(rt::send<int64_t>(rt::Id(config), rt::sel("gifPreviewMaxImagesCount")), 200);
    config->setGifPreviewMaxImagesCount(-5);
    EXPECT_EQ(config->gifPreviewMaxImagesCount(), 1);
    config->setGifPreviewMaxImagesCount(200);
}
