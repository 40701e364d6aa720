// The gallery plug-in's pick driven in-process: a frame over a web engine without pages calls it
// with arguments written as JSON, over a photo library built from a folder, and every answer is
// heard. The picker, its alerts, its popover and the crop editor's callbacks are answered as the
// user and the editor would.
#include "plugins/capture/GalleryFixture_test.h"
#include "plugins/capture/PGGallery.h"

#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* kGalleryTestAppID = "gallerypick";

void galleryTestWrite(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string galleryTestRead(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PGGalleryTest : public KeyWindowTest {
protected:
    PGGalleryTest()
    {
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        JZLocalizable::useBundleTables();
        m_photos.writeJPEG("a.jpg", 64, 48);
        m_photos.writeJPEG("b.jpg", 48, 64);
        EXPECT_EQ(m_photos.load(), "");
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        m_app->appWindow()->setFrame({ {}, { 375, 812 } });
        root->view()->addSubview(m_app->appWindow());
        m_app->appWindow()->showFrame(m_page);
    }
    ~PGGalleryTest() override
    {
        settle();
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        auto manager = JZQPImageManager::manager();
        manager->setCropSuccessCallback(nullptr);
        manager->setCropFailCallback(nullptr);
        manager->setCropCancelCallback(nullptr);
        manager->setPickerDelegate(nullptr);
        manager->setOption(nullptr);
        manager->setOriginImageOnly(false);
        PTDeviceOSInfo::setSystemVersion(3);
        NSBundle::setMainBundlePath("");
    }

    static void settle() { gallerytest::GalleryPage::settle(); }
    rt::Ref<PGGallery> gallery() { return m_gallery.gallery(); }
    void call(std::string_view json)
    {
        EXPECT_TRUE(gallery()->execMethod(m_gallery.method("pick", json))) << json;
        settle();
    }
    std::vector<std::string> answersTo(const std::string& callbackId)
    {
        return m_gallery.answersTo(callbackId);
    }
    size_t answerCount() { return m_gallery.answerCount(); }
    static std::string failure(int code, const std::string& message)
    {
        return R"({"status":2,"message":{"code":)" + std::to_string(code) + R"(,"message":")" + message
            + R"("},"keepCallback":false})";
    }
    rt::Ref<JZQPImagePickerController> shownPicker()
    {
        return rt::dynamicCast<JZQPImagePickerController>(root->presentedViewController());
    }
    rt::Ref<UIAlertController> shownAlert()
    {
        return rt::dynamicCast<UIAlertController>(root->presentedViewController());
    }
    static std::vector<std::string> actionTitles(const UIAlertController& alert)
    {
        std::vector<std::string> titles;
        for (auto& action : alert.actions())
            titles.push_back(action->title());
        return titles;
    }
    // A path where the picked results write their files: below _doc, so
    // they hold the application's id.
    std::string docPath(const std::string& name)
    {
        auto path = PTPathUtil::absolutePath("_doc/" + name, m_app.get());
        return path ? *path : std::string();
    }
    static rt::Ref<PHAsset> libraryAsset(size_t index)
    {
        auto result = PHAsset::fetchAssetsWithOptions(nullptr);
        return result && index < result->count() ? rt::dynamicCast<PHAsset>(result->objectAtIndex(index))
                                                 : nullptr;
    }
    void expectPicture(UIView& view, const char* name)
    {
        view.layoutIfNeeded();
        auto image = UIViewRenderImage(view, 1);
        ASSERT_TRUE(image);
        auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), expected);
        EXPECT_TRUE(result.matched) << name << ": " << result.message;
    }

    phototest::PhotosFixture m_photos;
    TemporaryFolder m_folder;
    gallerytest::GalleryPage m_gallery { kGalleryTestAppID, m_folder / "www" };
    rt::Ref<QNDCoreAppContext> m_app = m_gallery.app();
    rt::Ref<QNDCoreAppFrame> m_page = m_gallery.page();
};

TEST_F(PGGalleryTest, PermissionAsTheNavigatorAsksIt)
{
    const std::pair<PHAuthorizationStatus, const char*> cases[] = {
        { PHAuthorizationStatusNotDetermined, "notDetermined" },
        { PHAuthorizationStatusRestricted, "denied" },
        { PHAuthorizationStatusDenied, "denied" },
        { PHAuthorizationStatusAuthorized, "authorized" },
        { PHAuthorizationStatusLimited, "authorized" },
    };
    for (auto& [status, expected] : cases) {
        photos::setAuthorizationStatus(status);
        // By name, as the navigator finds it.
        auto* cls = rt::classFromString("PGGallery");
        ASSERT_TRUE(cls);
        auto answer
            = rt::dynamicCast<NSString>(rt::send<rt::Id>(rt::Id(cls), rt::sel("authorizationStatus")));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->utf8(), expected) << status;
    }
}

TEST_F(PGGalleryTest, TheBaseTextsOfThePickCodes)
{
    const std::pair<long long, const char*> cases[] = {
        { -2, "User cancelled" },
        { -3, "Operation not supported" },
        { -4, "Resource not found" },
        { -5, "File operation failed" },
        { 7, "Operation in progress" },
        { 8, "Access denied" },
        { 10, "Limited access" },
        { 12345, "Unknown error" },
    };
    for (auto& [code, text] : cases)
        EXPECT_EQ(gallery()->errorMsgWithCode(code)->utf8(), text) << code;
}

// Each status at the call, with and without the permission alert: what the page hears at once,
// whether the picker shows, and which alert.
TEST_F(PGGalleryTest, StatusAtTheCallDecidesAnswerPickerAndAlert)
{
    struct Case {
        PHAuthorizationStatus status;
        bool alert;
        std::vector<std::string> answers;
        bool picker;
        std::optional<std::string> alertTitle;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        { PHAuthorizationStatusAuthorized, false, {}, true, std::nullopt, {} },
        { PHAuthorizationStatusAuthorized, true, {}, true, std::nullopt, {} },
        { PHAuthorizationStatusDenied, false, { failure(8, "Access denied") }, false, std::nullopt, {} },
        { PHAuthorizationStatusDenied, true, { failure(8, "Access denied") }, false,
            "Can not access photos in album", { "Go to system settings", "Cancel" } },
        { PHAuthorizationStatusLimited, false, {}, true, std::nullopt, {} },
        { PHAuthorizationStatusLimited, true, {}, false, "Can not access all photos in album",
            { "Go to system settings", "Limit Alert Tips", "Cancel" } },
        // Restricted with nothing pending: answered rather than left waiting.
        { PHAuthorizationStatusRestricted, false, { failure(8, "Access denied") }, false, std::nullopt, {} },
    };
    int round = 0;
    for (auto& c : cases) {
        std::string id = "status" + std::to_string(round++);
        photos::setAuthorizationStatus(c.status);
        call(std::string(R"([")") + id + R"(", {"permissionAlert": )" + (c.alert ? "true" : "false") + "}]");
        SCOPED_TRACE(id);
        EXPECT_EQ(answersTo(id), c.answers);
        EXPECT_EQ(static_cast<bool>(shownPicker()), c.picker);
        EXPECT_EQ(gallery()->hasPendingOperation(), c.picker);
        auto alert = shownAlert();
        EXPECT_EQ(alert ? alert->title() : std::nullopt, c.alertTitle);
        if (alert)
            EXPECT_EQ(actionTitles(*alert), c.actions);
        if (root->presentedViewController())
            root->dismissViewController(false);
        gallery()->closePickerController();
        settle();
    }
}

TEST_F(PGGalleryTest, DeniedAlertCancelAnswersTwiceAndSettingsOpens)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    call(R"(["denied", {"permissionAlert": true}])");
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->tapActionTitled("Cancel"));
    settle();
    EXPECT_EQ(answersTo("denied"),
        (std::vector<std::string> { failure(8, "Access denied"), failure(-2, "User cancelled") }));
    EXPECT_FALSE(root->presentedViewController());

    call(R"(["settings", {"permissionAlert": true}])");
    alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->tapActionTitled("Go to system settings"));
    settle();
    EXPECT_EQ(UIApplication::sharedApplication()->openedURLs(), std::vector<std::string> { "app-settings:" });
    EXPECT_EQ(answersTo("settings"), std::vector<std::string> { failure(8, "Access denied") });
    EXPECT_FALSE(shownPicker());
}

// A closing page takes its permission alert away, shown or still to be shown, and hears nothing more.
TEST_F(PGGalleryTest, AClosingPageTakesItsPermissionAlertAway)
{
    for (bool shownFirst : { true, false }) {
        SCOPED_TRACE(shownFirst ? "shown" : "still to be shown");
        std::string id = shownFirst ? "shown" : "unshown";
        photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
        EXPECT_TRUE(gallery()->execMethod(
            m_gallery.method("pick", R"([")" + id + R"(", {"permissionAlert": true}])")));
        if (shownFirst) {
            settle();
            ASSERT_TRUE(shownAlert());
        }
        gallery()->onAppFrameWillClose(m_page.get());
        settle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_EQ(answersTo(id), std::vector<std::string> { failure(8, "Access denied") });
    }
}

// A pick asked for while another screen is on its way out shows once that one has gone; a second
// pick meanwhile finds it already under way.
TEST_F(PGGalleryTest, APickAskedWhileAScreenLeavesShowsOnWhatStays)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto leaving = rt::make<UIViewController>();
    leaving->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    root->presentViewController(leaving, false);
    settle();
    leaving->dismissViewController(true);
    EXPECT_TRUE(gallery()->execMethod(m_gallery.method("pick", R"(["first", {}])")));
    EXPECT_TRUE(gallery()->execMethod(m_gallery.method("pick", R"(["second", {}])")));
    settle();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(gallery()->pickerController(), picker);
    ASSERT_TRUE(gallery()->mOptions());
    EXPECT_EQ(gallery()->mOptions()->callbackId()->utf8(), "first");
    EXPECT_TRUE(answersTo("first").empty());
    EXPECT_EQ(answersTo("second"), std::vector<std::string> { failure(7, "Operation in progress") });
}

TEST_F(PGGalleryTest, LimitedAlertEitherWayShowsThePickerWithoutAnAnswer)
{
    for (const char* action : { "Limit Alert Tips", "Go to system settings" }) {
        photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
        call(R"(["limited", {"permissionAlert": true}])");
        auto alert = shownAlert();
        ASSERT_TRUE(alert) << action;
        EXPECT_TRUE(alert->tapActionTitled(action));
        settle();
        EXPECT_TRUE(shownPicker()) << action;
        EXPECT_TRUE(answersTo("limited").empty()) << action;
        root->dismissViewController(false);
        gallery()->closePickerController();
        settle();
    }
}

TEST_F(PGGalleryTest, UndeterminedAccessAsksThenFollowsTheAnswer)
{
    const std::pair<PHAuthorizationStatus, std::vector<std::string>> cases[] = {
        { PHAuthorizationStatusAuthorized, {} },
        { PHAuthorizationStatusDenied, { failure(8, "Access denied") } },
        { PHAuthorizationStatusLimited, {} },
    };
    int round = 0;
    for (auto& [answer, expected] : cases) {
        std::string id = "ask" + std::to_string(round++);
        photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
        photos::setPromptAnswer(photos::PromptAnswer::Ask);
        call(R"([")" + id + R"(", {}])");
        EXPECT_FALSE(shownPicker());
        ASSERT_GE(photos::pendingAuthorizationRequests(), 1u);
        EXPECT_TRUE(photos::answerPendingAuthorization(answer));
        settle();
        EXPECT_EQ(answersTo(id), expected) << id;
        EXPECT_EQ(static_cast<bool>(shownPicker()), answer != PHAuthorizationStatusDenied) << id;
        if (root->presentedViewController())
            root->dismissViewController(false);
        gallery()->closePickerController();
        settle();
    }
}

TEST_F(PGGalleryTest, RestrictedWhileAPickIsPendingAnswersBusy)
{
    call(R"(["first", {}])");
    ASSERT_TRUE(gallery()->hasPendingOperation());
    photos::setAuthorizationStatus(PHAuthorizationStatusRestricted);
    call(R"(["second", {}])");
    EXPECT_EQ(answersTo("second"), std::vector<std::string> { failure(7, "Operation in progress") });
    EXPECT_TRUE(answersTo("first").empty());
}

// The picker as the options configure it.
TEST_F(PGGalleryTest, PickerConfiguredFromTheOptions)
{
    struct Case {
        const char* options;
        long maxImagesCount;
        bool video, image, gif, multipleVideo, original, selectOriginal, originOnly;
    };
    const Case cases[] = {
        { R"({"multiple": true, "maximum": 3})", 3, false, true, true, false, true, false, false },
        { R"({"multiple": false, "maximum": 3})", 1, false, true, true, false, true, false, false },
        // A maximum that takes nothing leaves the picker's own.
        { R"({"multiple": true, "maximum": -9})", 9, false, true, true, false, true, false, false },
        { R"({"multiple": true, "maximum": 0})", 9, false, true, true, false, true, false, false },
        { R"({"filter": "video"})", 1, true, false, true, true, false, false, false },
        { R"({"filter": "none", "multiple": true})", 9, true, true, true, true, true, false, false },
        { R"({"crop": {"width": 300, "height": 300}, "multiple": true})", 1, false, true, false, false, true,
            false, false },
        { R"({"sizeType": ["original"]})", 1, false, true, true, false, true, true, true },
        { R"({"sizeType": ["compressed"]})", 1, false, true, true, false, false, false, false },
        // After a full-size-only pick, the default size type leaves the toggle free again.
        { R"({})", 1, false, true, true, false, true, false, false },
    };
    int round = 0;
    for (auto& c : cases) {
        std::string id = "config" + std::to_string(round++);
        call(std::string(R"([")") + id + R"(", )" + c.options + "]");
        SCOPED_TRACE(c.options);
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->maxImagesCount(), c.maxImagesCount);
        EXPECT_EQ(picker->allowPickingVideo(), c.video);
        EXPECT_EQ(picker->allowPickingImage(), c.image);
        EXPECT_EQ(picker->allowPickingGif(), c.gif);
        EXPECT_EQ(picker->allowPickingMultipleVideo(), c.multipleVideo);
        EXPECT_EQ(picker->allowPickingOriginalPhoto(), c.original);
        EXPECT_EQ(picker->isSelectOriginalPhoto(), c.selectOriginal);
        EXPECT_EQ(JZQPImageManager::manager()->originImageOnly(), c.originOnly);
        EXPECT_FALSE(picker->autoDismiss());
        EXPECT_FALSE(picker->allowTakePicture());
        EXPECT_FALSE(picker->allowTakeVideo());
        EXPECT_TRUE(picker->showSelectedIndex());
        EXPECT_EQ(JZQPImageManager::manager()->option().get(), gallery()->mOptions().get());
        root->dismissViewController(false);
        gallery()->closePickerController();
        settle();
    }
}

TEST_F(PGGalleryTest, CancelAnswersOnceAndClosesThePick)
{
    const std::pair<PHAuthorizationStatus, std::string> cases[] = {
        { PHAuthorizationStatusAuthorized, failure(-2, "User cancelled") },
        // The legacy library's status refused (set while the picker shows): the page hears 8.
        { PHAuthorizationStatusDenied, failure(8, "Access denied") },
    };
    int round = 0;
    for (auto& [statusAtCancel, expected] : cases) {
        std::string id = "cancel" + std::to_string(round++);
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        call(R"([")" + id + R"(", {}])");
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        photos::setAuthorizationStatus(statusAtCancel);
        picker->cancelButtonClick();
        settle();
        EXPECT_EQ(answersTo(id), std::vector<std::string> { expected });
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(gallery()->hasPendingOperation());
        EXPECT_FALSE(gallery()->mOptions());
        EXPECT_FALSE(gallery()->pickerController());
    }
}

TEST_F(PGGalleryTest, OverMaximumAnswersZeroAndKeepsTheCallback)
{
    call(R"(["pick", {"multiple": true, "maximum": 1}, "maxed"])");
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    gallery()->qp_imagePickerControllerPickOverMaxCount(picker.get());
    gallery()->qp_imagePickerControllerPickOverMaxCount(picker.get());
    settle();
    const std::string kept = R"({"status":1,"message":0,"keepCallback":true})";
    EXPECT_EQ(answersTo("maxed"), (std::vector<std::string> { kept, kept }));
    EXPECT_TRUE(answersTo("pick").empty());
    EXPECT_EQ(shownPicker(), picker);
}

TEST_F(PGGalleryTest, ShortArgumentListsAreAnsweredOrDropped)
{
    // Nothing to answer to: dropped.
    call(R"([])");
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(answerCount(), 0u);
    // A callback id alone: the default options; no over-maximum callback to tell.
    call(R"(["alone"])");
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maxImagesCount(), 1);
    gallery()->qp_imagePickerControllerPickOverMaxCount(picker.get());
    settle();
    EXPECT_EQ(answerCount(), 0u);
    root->dismissViewController(false);
    gallery()->closePickerController();
    settle();
    // Options of any kind are read as far as they go; a callback id that is no text is named on
    // standard error, as are options sent where the callback id goes.
    {
        devlog::Capture log;
        call(R"([17, "options", {"not": "a text"}])");
        EXPECT_TRUE(shownPicker());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(
            log.lines()[0].starts_with("Gallery.pick: the callback id is 17, which is no callback id"))
            << log.lines()[0];
    }
    root->dismissViewController(false);
    gallery()->closePickerController();
    settle();
    devlog::Capture log;
    call(R"([{"multiple": true}])");
    EXPECT_TRUE(shownPicker());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("Gallery.pick: the options came where the callback id goes"))
        << log.lines()[0];
}

TEST_F(PGGalleryTest, FrameCloseTakesThePickerAwayWithoutAnswer)
{
    call(R"(["pick", {}])");
    ASSERT_TRUE(shownPicker());
    gallery()->onAppFrameWillClose(m_page.get());
    EXPECT_TRUE(
        dsp::runUntil(dsp::Clock::now() + 600s, [&] { return !gallery()->dismissPickerSemaphore(); }));
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(gallery()->hasPendingOperation());
    EXPECT_FALSE(gallery()->mOptions());
    EXPECT_EQ(answerCount(), 0u);
}

// A path this plug-in wrote earlier, in any of the forms a page holds it, preselects its asset;
// paths without the application's id, unknown ones and items that are no text preselect nothing.
TEST_F(PGGalleryTest, SelectedPathsPreselectRecordedAssets)
{
    auto first = libraryAsset(0);
    auto second = libraryAsset(1);
    ASSERT_TRUE(first && second);
    std::string written = docPath("gallery_temp/1700000000-origin-a.jpg");
    ASSERT_NE(written.find(kGalleryTestAppID), std::string::npos);
    gallery()->saveShortPath(nsstr(written).get(), first.get());
    gallery()->saveShortPath(nsstr("/elsewhere/b.jpg").get(), second.get());

    struct Case {
        std::string selected;
        std::vector<PHAsset*> expected;
    };
    std::string url = NSURL::fileURLWithPath(written)->absoluteString();
    const Case cases[] = {
        { R"([")" + written + R"("])", { first.get() } },
        { R"([")" + url + R"(", ")" + written + R"("])", { first.get(), first.get() } },
        { R"(["/elsewhere/b.jpg"])", {} },
        { R"([3, null, {"a": 1}, ")" + url + R"("])", { first.get() } },
        { R"([")" + docPath("gallery_temp/unknown.jpg") + R"("])", {} },
    };
    int round = 0;
    for (auto& c : cases) {
        std::string id = "selected" + std::to_string(round++);
        call(R"([")" + id + R"(", {"multiple": true, "selected": )" + c.selected + "}]");
        SCOPED_TRACE(c.selected);
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        std::vector<PHAsset*> preselected;
        for (auto& asset : picker->selectedAssets())
            preselected.push_back(asset.get());
        EXPECT_EQ(preselected, c.expected);
        EXPECT_EQ(gallery()->selectedAssets() ? gallery()->selectedAssets()->count() : 0, c.expected.size());
        root->dismissViewController(false);
        gallery()->closePickerController();
        settle();
    }
}

// The crop-only editor's three outcomes as the editor reports them (success from a global queue).
TEST_F(PGGalleryTest, CropOutcomesAnswerOnceEach)
{
    auto manager = JZQPImageManager::manager();
    auto crop = [&](const std::string& id, const std::string& options) {
        call(R"([")" + id + R"(", )" + options + "]");
        return shownPicker();
    };
    auto photo = UIImage::imageWithCGImage(phototest::pictureOf(120, 90));
    ASSERT_TRUE(photo);
    auto succeed = [&](rt::Ref<UIImage> image) {
        auto success = manager->takeCropSuccessCallback();
        ASSERT_TRUE(success);
        dsp::Queue::global().async([success, image] { success->call(image); });
        settle();
    };

    // Written under the save path as the current seconds, answered as a file URL.
    ASSERT_TRUE(crop("written", R"({"crop": {"width": 60, "height": 60}, "filename": "_doc/crops/"})"));
    succeed(photo);
    auto answers = answersTo("written");
    ASSERT_EQ(answers.size(), 1u);
    auto parsed = NSJSONSerialization::JSONObjectWithData(answers[0]);
    ASSERT_TRUE(parsed.ok());
    auto record = rt::dynamicCast<NSDictionary>(parsed.value());
    auto message = record ? rt::dynamicCast<NSDictionary>(record->objectForKey("message")) : nullptr;
    ASSERT_TRUE(message) << answers[0];
    auto files = rt::dynamicCast<NSArray>(message->objectForKey("files"));
    ASSERT_TRUE(files && files->count() == 1) << answers[0];
    auto text = rt::dynamicCast<NSString>(files->objectAtIndex(0));
    ASSERT_TRUE(text);
    auto file = NSURL::URLWithString(text->utf8());
    ASSERT_TRUE(file && file->isFileURL());
    std::filesystem::path written = file->path();
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(written.parent_path(), std::filesystem::path(docPath("crops")));
    EXPECT_TRUE(written.stem().string().find_first_not_of("0123456789") == std::string::npos) << written;
    EXPECT_EQ(written.extension(), ".jpg");
    auto multiple = rt::dynamicCast<NSNumber>(message->objectForKey("multiple"));
    EXPECT_TRUE(multiple && multiple->boolValue());
    EXPECT_FALSE(root->presentedViewController());
    // The crop leaves the pick open until the next pick or close.
    EXPECT_TRUE(gallery()->hasPendingOperation());

    // A name taken already (a second crop within the same second): -5, the first file kept.
    long now = static_cast<long>(NSDate::date()->timeIntervalSince1970());
    for (long second = now; second <= now + 2; ++second)
        galleryTestWrite(docPath("taken/" + std::to_string(second) + ".jpg"), "first");
    ASSERT_TRUE(crop("taken", R"({"crop": {"width": 60, "height": 60}, "filename": "_doc/taken/"})"));
    succeed(photo);
    EXPECT_EQ(answersTo("taken"), std::vector<std::string> { failure(-5, "File operation failed") });
    EXPECT_EQ(galleryTestRead(docPath("taken/" + std::to_string(now) + ".jpg")), "first");

    // Nowhere the page may write: -5.
    ASSERT_TRUE(crop("refused", R"({"crop": {"width": 60, "height": 60}, "filename": "_www/crops/"})"));
    succeed(photo);
    EXPECT_EQ(answersTo("refused"), std::vector<std::string> { failure(-5, "File operation failed") });

    // No picture from the editor: -5.
    ASSERT_TRUE(crop("empty", R"({"crop": {"width": 60, "height": 60}})"));
    succeed(nullptr);
    EXPECT_EQ(answersTo("empty"), std::vector<std::string> { failure(-5, "File operation failed") });

    // The editor failed: -5 and the picker goes.
    ASSERT_TRUE(crop("failed", R"({"crop": {"width": 60, "height": 60}})"));
    auto fail = manager->takeCropFailCallback();
    ASSERT_TRUE(fail);
    fail->call(JZQPCropError());
    settle();
    EXPECT_EQ(answersTo("failed"), std::vector<std::string> { failure(-5, "File operation failed") });
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PGGalleryTest, CropCancelGoesBackToTheGridWithoutAnswer)
{
    call(R"(["crop", {"crop": {"width": 60, "height": 60}}])");
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    auto editor = rt::make<UIViewController>();
    picker->pushViewController(editor, false);
    settle();
    auto depth = picker->viewControllers().size();
    auto cancel = JZQPImageManager::manager()->cropCancelCallback();
    ASSERT_TRUE(cancel);
    cancel->call(rt::Id(editor));
    settle();
    EXPECT_EQ(picker->viewControllers().size(), depth - 1);
    EXPECT_EQ(shownPicker(), picker);
    EXPECT_TRUE(answersTo("crop").empty());
}

// The oldest system level takes the platform's picker, with the media kinds of the filter.
TEST_F(PGGalleryTest, SystemPickerOnTheOldestLevel)
{
    PTDeviceOSInfo::setSystemVersion(0);
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        { "image", { "public.image" } },
        { "video", { "public.movie" } },
        { "none", { "public.movie", "public.image" } },
    };
    for (auto& [filter, kinds] : cases) {
        call(std::string(R"(["system", {"filter": ")") + filter + R"("}])");
        auto picker = rt::dynamicCast<UIImagePickerController>(root->presentedViewController());
        ASSERT_TRUE(picker) << filter;
        EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceType::PhotoLibrary);
        std::vector<std::string> types;
        for (auto& item : *picker->mediaTypes())
            types.push_back(rt::dynamicCast<NSString>(item)->utf8());
        EXPECT_EQ(types, kinds) << filter;
        EXPECT_EQ(picker->delegate().get(), gallery().get());
        gallery()->dismissImagePickerController();
        gallery()->closePickerController();
        settle();
        EXPECT_FALSE(root->presentedViewController());
    }
}

// A pad on an older level shows the picker in a popover pointing at the default anchor; a tap
// beside it cancels the pick.
TEST_F(PGGalleryTest, PopoverOnAnOldPad)
{
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    PTDeviceOSInfo::setSystemVersion(2);
    call(R"(["pad", {}])");
    auto popover = gallery()->popoverController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->contentViewController().get(), gallery()->pickerController().get());
    CGPoint centre = m_page->center();
    CGRect anchor = gallery()->getDefaultPopRect();
    EXPECT_EQ(anchor.origin.x, centre.x);
    EXPECT_EQ(anchor.origin.y, centre.y - 240);
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
    // The grid shows once the library has listed the album, its thumbnails after that.
    auto grid = gallery()->pickerController()->photoPickerVc();
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 5min, [&] {
        phototest::drainLibraryQueue();
        return grid && grid->collectionView() && !grid->collectionView()->isHidden();
    }));
    window->layoutIfNeeded();
    settle();
    expectPicture(*window, "gallery_popover_pad.png");

    gallery()->popoverControllerDidDismissPopover(popover.get());
    settle();
    EXPECT_EQ(answersTo("pad"), std::vector<std::string> { failure(-2, "User cancelled") });
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(gallery()->hasPendingOperation());
    EXPECT_FALSE(gallery()->popoverController());
}

// The status-bar style goes back to the default after a dismissal on the oldest levels only.
TEST_F(PGGalleryTest, StatusBarResetOnlyOnTheOldestLevels)
{
    const std::pair<long, bool> cases[] = { { 0, true }, { 1, true }, { 2, false }, { 3, false } };
    // The style set through the application is the one shown.
    UIApplication::sharedApplication()->setViewControllerBasedStatusBarAppearance(false);
    for (auto& [level, reset] : cases) {
        PTDeviceOSInfo::setSystemVersion(level);
        UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle::LightContent);
        call(R"(["bar", {}])");
        ASSERT_TRUE(root->presentedViewController()) << level;
        gallery()->dismissImagePickerController();
        gallery()->closePickerController();
        settle();
        EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle() == UIStatusBarStyle::Default, reset)
            << level;
    }
}

TEST_F(PGGalleryTest, PermissionAlertPictures)
{
    const std::pair<PHAuthorizationStatus, const char*> cases[] = {
        { PHAuthorizationStatusDenied, "gallery_alert_denied.png" },
        { PHAuthorizationStatusLimited, "gallery_alert_limited.png" },
    };
    for (auto& [status, picture] : cases) {
        photos::setAuthorizationStatus(status);
        call(R"(["alert", {"permissionAlert": true}])");
        ASSERT_TRUE(shownAlert()) << picture;
        expectPicture(*window, picture);
        root->dismissViewController(false);
        gallery()->closePickerController();
        settle();
    }
}

// While a picker shows, or its dismissal waits for its files, another pick is told the operation
// is in progress: no second picker stacks on the first, and the first's files go to the first's
// call only.
TEST_F(PGGalleryTest, ASecondPickWhileAPickerShowsIsBusy)
{
    // A call without the settling `call` does, so the first pick stays where it is.
    auto pickNow = [&](const std::string& id) {
        EXPECT_TRUE(gallery()->execMethod(m_gallery.method("pick", R"([")" + id + R"(", {}])")));
    };
    call(R"(["first", {"multiple": true, "filename": "_doc/first/"}])");
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    auto first = libraryAsset(0);
    ASSERT_TRUE(first);

    pickNow("whileShown");
    // Picked: the files are being written and the dismissal waits for the answer.
    gallery()->imagePickerControllerDidFinishPickingPhotos(picker.get(),
        NSArray::array({ UIImage::imageWithCGImage(phototest::pictureOf(4, 4)) }), NSArray::array({ first }),
        false, nullptr);
    ASSERT_TRUE(gallery()->dismissPickerSemaphore());
    pickNow("whileWriting");
    // The dismissal's worker waits for main to answer: main runs until it has let the picker go.
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + 600s, [&] { return !gallery()->dismissPickerSemaphore(); }));
    settle();

    for (const char* id : { "whileShown", "whileWriting" })
        EXPECT_EQ(answersTo(id), std::vector<std::string> { failure(7, "Operation in progress") }) << id;
    auto answers = answersTo("first");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find(R"("status":1)"), std::string::npos) << answers[0];
    auto written = NSURL::fileURLWithPath(docPath("first"))->absoluteString();
    EXPECT_NE(answers[0].find(written), std::string::npos) << answers[0];
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(gallery()->hasPendingOperation());
    EXPECT_FALSE(gallery()->dismissPickerSemaphore());

    // Once it has gone, a pick shows a picker of its own.
    call(R"(["after", {}])");
    auto next = shownPicker();
    EXPECT_TRUE(next);
    EXPECT_NE(next, picker);
    EXPECT_TRUE(answersTo("after").empty());
}

// On an old pad the popover shows the picker of the pick at hand, not one a crop pick left behind.
TEST_F(PGGalleryTest, APadPickAfterACropShowsItsOwnPicker)
{
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    PTDeviceOSInfo::setSystemVersion(2);
    call(R"(["crop", {"crop": {"width": 60, "height": 60}, "filename": "_doc/crops/"}])");
    auto cropPopover = gallery()->popoverController();
    ASSERT_TRUE(cropPopover && cropPopover->isPopoverVisible());
    auto success = JZQPImageManager::manager()->takeCropSuccessCallback();
    ASSERT_TRUE(success);
    auto photo = UIImage::imageWithCGImage(phototest::pictureOf(120, 90));
    dsp::Queue::global().async([success, photo] { success->call(photo); });
    settle();
    ASSERT_EQ(answersTo("crop").size(), 1u);
    EXPECT_FALSE(cropPopover->isPopoverVisible());

    call(R"(["plain", {"multiple": true, "maximum": 5}])");
    auto popover = gallery()->popoverController();
    auto picker = gallery()->pickerController();
    ASSERT_TRUE(popover && picker);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->contentViewController().get(), picker.get());
    EXPECT_EQ(picker->maxImagesCount(), 5);
    EXPECT_TRUE(picker->allowPickingGif());
    EXPECT_FALSE(cropPopover->isPopoverVisible());
    EXPECT_TRUE(answersTo("plain").empty());
    gallery()->popoverControllerDidDismissPopover(popover.get());
    settle();
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);
}

// A frame closing while the download-failed alert asks: the alert goes, its waiting worker and the
// picker's dismissal are let go, and the closed page hears nothing.
TEST_F(PGGalleryTest, FrameCloseWhileTheDownloadFailedAlertAsksLetsItsWaitersGo)
{
    std::string clip = m_photos.writeMP4("clip.mp4");
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg is needed for the clip";
    m_photos.writeManifest(
        R"({"assets": [{"id": "v", "file": "clip.mp4", "type": "video", "duration": 1, "filename": "M.MOV"}],)"
        R"( "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    ASSERT_EQ(m_photos.load(), "");
    std::filesystem::remove(clip);
    auto video = libraryAsset(0);
    ASSERT_TRUE(video);

    call(R"(["video", {"multiple": true, "filter": "none"}])");
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    gallery()->imagePickerControllerDidFinishPickingPhotos(picker.get(),
        NSArray::array({ UIImage::imageWithCGImage(phototest::pictureOf(4, 4)) }), NSArray::array({ video }),
        true, nullptr);
    auto topAlert = [&] {
        rt::Ref<UIViewController> top = root;
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return rt::dynamicCast<UIAlertController>(top);
    };
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [&] { return topAlert() != nullptr; }));
    ASSERT_TRUE(gallery()->icloudfailedsemaphore());

    gallery()->onAppFrameWillClose(m_page.get());
    EXPECT_TRUE(
        dsp::runUntil(dsp::Clock::now() + 600s, [&] { return !gallery()->dismissPickerSemaphore(); }));
    settle();
    EXPECT_FALSE(topAlert());
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(gallery()->bReturyDownload());
    EXPECT_FALSE(gallery()->dismissPickerSemaphore());
    EXPECT_FALSE(gallery()->hasPendingOperation());
    EXPECT_TRUE(answersTo("video").empty());
}

} // namespace
