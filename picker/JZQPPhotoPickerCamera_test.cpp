// The grid's camera road through the system camera's test side: a refused camera explains itself
// and leads to the settings page; without a camera only the log tells of it; a photo or a video
// taken is saved into the library and becomes the grid's newest item, selected within the limits
// and scrolled to, or finishes a one-item pick at once; a capture that cannot be saved takes the
// overlay away and says so. Stored picture of the camera alert.
#include "picker/JZQPImageCropManager.h"
#include "picker/JZQPPhotoPickerController.h"
#include "picker/JZQPPhotoPreviewController.h"
#include "picker/JZQPPreviewFixture_test.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSIndexPath.h"
#include "platform/base/NSLog.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

class JZQPCameraRoadTest : public JZQPPreviewFixture {
protected:
    JZQPCameraRoadTest()
    {
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        auto bytes = phototest::encodedPicture("public.jpeg", 320, 240);
        m_cameraFile = photos.home().write(
            "camera.jpg", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    ~JZQPCameraRoadTest() override
    {
        settleRequests();
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        EXPECT_TRUE(UIMainThreadViolations().empty()) << "views were touched off the main thread";
    }

    // `count` small photos q0... in one camera roll.
    void writeLibrary(size_t count)
    {
        std::string assets;
        for (size_t i = 0; i < count; ++i) {
            std::string id = "q" + std::to_string(i);
            photos.writeJPEG(id + ".jpg", 64, 48);
            assets += (i ? "," : "") + std::string(R"({"id": ")") + id + R"(", "file": ")" + id + R"(.jpg"})";
        }
        photos.writeManifest(R"({"assets": [)" + assets
            + R"(], "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
        loadLibrary();
    }
    void giveCamera(AVAuthorizationStatus status)
    {
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, m_cameraFile));
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(status);
    }

    rt::Ref<JZQPPhotoPickerController> openGrid(
        long maximum, const std::function<void(JZQPImagePickerController&)>& configure = {})
    {
        picker = JZQPImagePickerController::initWithMaxImagesCount(maximum, 4, nullptr);
        return presentGrid(picker, configure);
    }
    // The camera cell, as a finger would choose it.
    static void tapCameraCell(JZQPPhotoPickerController& grid)
    {
        auto items = grid.gridItems();
        ASSERT_TRUE(items.cameraCell);
        size_t item = items.ascending ? items.assetCount : 0;
        ASSERT_EQ(items.kind(item), JZQPGridItems::Kind::Camera);
        grid.didSelectItem(
            grid.collectionView().get(), NSIndexPath::indexPathForItem(static_cast<long>(item), 0).get());
        dsp::runUntilIdle();
    }
    static rt::Ref<UIImagePickerController> shownCamera()
    {
        rt::Ref<UIImagePickerController> shown;
        dsp::runUntil(dsp::Clock::now() + 5s,
            [&] { return static_cast<bool>(shown = UIImagePickerController::shownPicker()); });
        return shown;
    }
    // The controller on top of everything presented.
    rt::Ref<UIViewController> topPresented() const
    {
        rt::Ref<UIViewController> top = root;
        while (top->presentedViewController())
            top = top->presentedViewController();
        return top;
    }
    // The items the grid shows on screen.
    static std::vector<long> visibleItems(JZQPPhotoPickerController& grid)
    {
        grid.collectionView()->layoutIfNeeded();
        std::vector<long> items;
        auto paths = grid.collectionView()->indexPathsForVisibleItems();
        for (const auto& path : *paths)
            items.push_back(rt::dynamicCast<NSIndexPath>(path)->item());
        return items;
    }
    static bool shows(JZQPPhotoPickerController& grid, long item)
    {
        auto items = visibleItems(grid);
        return std::find(items.begin(), items.end(), item) != items.end();
    }
    static std::vector<std::string> idsOf(const std::vector<rt::Ref<JZQPAssetModel>>& models)
    {
        std::vector<std::string> ids;
        for (const auto& model : models)
            ids.push_back(model->asset()->localIdentifier()->utf8());
        return ids;
    }

    rt::Ref<JZQPImagePickerController> picker;
    std::string m_cameraFile;
};

TEST_F(JZQPCameraRoadTest, ARefusedCameraExplainsItselfAndSettingOpensTheSettingsPage)
{
    writeLibrary(2);
    TemporaryFolder bundle;
    bundle.write("Info.plist",
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        R"(<key>CFBundleDisplayName</key><string>Quorbit Gallery</string></dict></plist>)");
    struct Case {
        AVAuthorizationStatus status;
        const char* button;
        bool opensSettings;
    };
    const Case cases[] = {
        { AVAuthorizationStatusDenied, "Setting", true },
        { AVAuthorizationStatusRestricted, "Cancel", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        giveCamera(c.status);
        size_t openedBefore = UIApplication::sharedApplication()->openedURLs().size();
        auto grid = openGrid(9);
        ASSERT_TRUE(grid);
        NSBundle::setMainBundlePath(bundle.path());
        tapCameraCell(*grid);
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        auto alert = rt::dynamicCast<UIAlertController>(topPresented());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Can not use camera");
        EXPECT_EQ(alert->message(),
            "Please allow Quorbit Gallery to access your camera in \"Settings -> Privacy -> Camera\"");
        EXPECT_FALSE(UIImagePickerController::shownPicker());
        if (c.opensSettings)
            // The alert alone: the grid under it is pictured elsewhere.
            expectPreviewPicture(*alert->view(), "camera-alert.png");
        EXPECT_TRUE(alert->tapActionTitled(c.button));
        dsp::runUntilIdle();
        const auto& all = UIApplication::sharedApplication()->openedURLs();
        std::vector<std::string> opened(all.begin() + static_cast<std::ptrdiff_t>(openedBefore), all.end());
        EXPECT_EQ(opened,
            c.opensSettings ? std::vector<std::string> { UIApplicationOpenSettingsURLString }
                            : std::vector<std::string> {});
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPCameraRoadTest, AnUndecidedCameraAsksAndOpensOnlyWhenGranted)
{
    writeLibrary(1);
    for (bool granted : { false, true }) {
        SCOPED_TRACE(granted ? "granted" : "refused");
        giveCamera(AVAuthorizationStatusNotDetermined);
        AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
        auto grid = openGrid(9);
        ASSERT_TRUE(grid);
        tapCameraCell(*grid);
        ASSERT_TRUE(AVCaptureDevice::hasPendingCameraPrompt());
        EXPECT_FALSE(UIImagePickerController::shownPicker());
        ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(granted));
        dsp::runUntilIdle();
        EXPECT_EQ(static_cast<bool>(shownCamera()), granted);
        EXPECT_FALSE(rt::dynamicCast<UIAlertController>(topPresented()));
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPCameraRoadTest, WithoutACameraOnlyTheLogTellsOfIt)
{
    writeLibrary(1);
    // Allowed, or asked and granted: either way the device has no camera to show.
    for (bool asks : { false, true }) {
        SCOPED_TRACE(asks ? "asked and granted" : "allowed");
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(
            asks ? AVAuthorizationStatusNotDetermined : AVAuthorizationStatusAuthorized);
        AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
        ASSERT_FALSE(
            UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
        auto grid = openGrid(9);
        ASSERT_TRUE(grid);
        devlog::Capture log;
        tapCameraCell(*grid);
        if (asks) {
            ASSERT_TRUE(AVCaptureDevice::hasPendingCameraPrompt());
            ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(true));
        }
        ASSERT_TRUE(settle([&] { return log.contains("The camera cannot be opened"); }));
        dsp::runUntilIdle();
        EXPECT_FALSE(UIImagePickerController::shownPicker());
        EXPECT_EQ(topPresented().get(), picker.get());
        EXPECT_FALSE(grid->presentedViewController());
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPCameraRoadTest, TheCameraIsConfiguredFromThePicker)
{
    writeLibrary(1);
    giveCamera(AVAuthorizationStatusAuthorized);
    struct Case {
        bool picture, video;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        { true, false, { "public.image" } },
        { true, true, { "public.image", "public.movie" } },
        { false, true, { "public.movie" } },
    };
    for (const auto& c : cases) {
        int settingCalls = 0;
        auto grid = openGrid(9, [&](JZQPImagePickerController& p) {
            p.setAllowTakePicture(c.picture);
            p.setAllowTakeVideo(c.video);
            p.setVideoMaximumDuration(42);
            p.setUiImagePickerControllerSettingBlock(rt::Block::make([&](rt::Id) { ++settingCalls; }));
        });
        ASSERT_TRUE(grid);
        tapCameraCell(*grid);
        auto camera = shownCamera();
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera.get(), grid->imagePickerVc().get());
        std::vector<std::string> types;
        for (const auto& type : *camera->mediaTypes())
            types.push_back(rt::dynamicCast<NSString>(type)->utf8());
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(camera->videoMaximumDuration(), c.video ? 42 : 600);
        EXPECT_EQ(camera->modalPresentationStyle(), UIModalPresentationStyle::OverCurrentContext);
        EXPECT_EQ(settingCalls, 1);
        // The camera takes the picker's bar colours.
        EXPECT_EQ(camera->navigationBar()->barTintColor(), picker->navigationBar()->barTintColor());
        EXPECT_EQ(camera->navigationBar()->tintColor(), picker->navigationBar()->tintColor());
        // Cancel: back to the grid, nothing else.
        size_t before = grid->models().size();
        EXPECT_TRUE(camera->cancel());
        ASSERT_TRUE(settle([&] { return !UIImagePickerController::shownPicker(); }));
        EXPECT_EQ(grid->models().size(), before);
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPCameraRoadTest, ACapturedPhotoJoinsTheGridWithinTheLimits)
{
    struct Case {
        const char* name;
        long maximum;
        size_t selectedBefore;
        bool ascending;
        bool selected; // the new item joins the selection
    };
    const Case cases[] = {
        { "ascending, room", 9, 2, true, true },
        { "descending, room", 9, 2, false, true },
        { "full", 9, 9, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // More than a screen of items, so the grid has somewhere to scroll.
        writeLibrary(60);
        giveCamera(AVAuthorizationStatusAuthorized);
        auto grid = openGrid(c.maximum,
            [&](JZQPImagePickerController& p) { p.setSortAscendingByModificationDate(c.ascending); });
        ASSERT_TRUE(grid);
        auto before = grid->models();
        // Scrolled away from the newest end: the capture has to bring it back into sight.
        auto collection = grid->collectionView();
        double top = -collection->adjustedContentInset().top;
        double bottom = collection->contentSize().height + collection->adjustedContentInset().bottom
            - collection->bounds().size.height;
        ASSERT_GT(bottom, top);
        collection->setContentOffset(CGPointMake(0, c.ascending ? top : bottom));
        long newestBefore
            = static_cast<long>(grid->gridItems().itemOfModel(c.ascending ? before.size() - 1 : 0));
        ASSERT_FALSE(shows(*grid, newestBefore));
        for (size_t i = 0; i < c.selectedBefore; ++i) {
            before[i]->setIsSelected(true);
            picker->addSelectedModel(before[i]);
        }
        tapCameraCell(*grid);
        auto camera = shownCamera();
        ASSERT_TRUE(camera);
        ASSERT_TRUE(camera->takePicture());
        // Shown again once scrolled to the new item.
        ASSERT_TRUE(settle([&] {
            return grid->models().size() == before.size() + 1 && !picker->isProgressHUDShown()
                && !grid->collectionView()->isHidden();
        }));
        EXPECT_FALSE(UIImagePickerController::shownPicker());
        auto ids = idsOf(grid->models());
        auto newest = c.ascending ? grid->models().back() : grid->models().front();
        // The rest of the list stays as it was, the new item at the newest end.
        auto rest = idsOf(before);
        if (c.ascending)
            ids.pop_back();
        else
            ids.erase(ids.begin());
        EXPECT_EQ(ids, rest);
        EXPECT_EQ(std::count(rest.begin(), rest.end(), newest->asset()->localIdentifier()->utf8()), 0);
        // The grid scrolled to it.
        size_t newestIndex = c.ascending ? grid->models().size() - 1 : 0;
        EXPECT_TRUE(shows(*grid, static_cast<long>(grid->gridItems().itemOfModel(newestIndex))))
            << "the new item is off screen";
        EXPECT_EQ(newest->isSelected(), c.selected);
        EXPECT_EQ(picker->selectedModels().size(), c.selectedBefore + (c.selected ? 1 : 0));
        if (c.selected) {
            EXPECT_EQ(picker->selectedModels().back().get(), newest.get());
        }
        root->dismissViewController(false);
        settleRequests();
    }
}

TEST_F(JZQPCameraRoadTest, ACapturedVideoIsNotSelectedWhenSeveralVideosMayNotBePicked)
{
    if (!phototest::haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg";
    writeLibrary(2);
    giveCamera(AVAuthorizationStatusAuthorized);
    auto grid = openGrid(9, [](JZQPImagePickerController& p) { p.setAllowPickingMultipleVideo(false); });
    ASSERT_TRUE(grid);
    size_t before = grid->models().size();
    tapCameraCell(*grid);
    auto camera = shownCamera();
    ASSERT_TRUE(camera);
    camera->setCameraCaptureMode(UIImagePickerControllerCameraCaptureMode::Video);
    ASSERT_TRUE(camera->startVideoCapture());
    dsp::advance(1s);
    camera->stopVideoCapture();
    ASSERT_TRUE(settle([&] { return grid->models().size() == before + 1 && !picker->isProgressHUDShown(); }));
    auto newest = grid->models().back();
    EXPECT_EQ(newest->type(), JZQPAssetModelMediaTypeVideo);
    EXPECT_FALSE(newest->isSelected());
    EXPECT_TRUE(picker->selectedModels().empty());
}

TEST_F(JZQPCameraRoadTest, WithOneToPickTheCaptureFinishesThePickOrOpensTheCrop)
{
    for (bool crop : { false, true }) {
        SCOPED_TRACE(crop ? "crop" : "no crop");
        writeLibrary(3);
        giveCamera(AVAuthorizationStatusAuthorized);
        rt::Ref<NSArray> delivered;
        auto grid = openGrid(1, [&](JZQPImagePickerController& p) {
            p.setAllowCrop(crop);
            p.setDidFinishPickingPhotosHandle(rt::Block::make(
                [&](rt::Id images, rt::Id, bool) { delivered = rt::dynamicCast<NSArray>(images); }));
        });
        ASSERT_TRUE(grid);
        tapCameraCell(*grid);
        auto camera = shownCamera();
        ASSERT_TRUE(camera);
        ASSERT_TRUE(camera->takePicture());
        if (!crop) {
            ASSERT_TRUE(settle([&] { return static_cast<bool>(delivered); }));
            EXPECT_EQ(delivered->count(), 1u);
            ASSERT_EQ(picker->selectedModels().size(), 1u);
            EXPECT_EQ(picker->selectedModels()[0].get(), grid->models().back().get());
        } else {
            ASSERT_TRUE(settle([&] {
                return static_cast<bool>(
                    rt::dynamicCast<JZQPPhotoPreviewController>(picker->topViewController()));
            }));
            auto preview = rt::dynamicCast<JZQPPhotoPreviewController>(picker->topViewController());
            EXPECT_EQ(preview->currentIndex(), static_cast<int64_t>(grid->models().size()) - 1);
            settleRequests();
            // Done there cuts the photo and the grid hands it on as the pick.
            preview->doneButtonClick();
            ASSERT_TRUE(settle([&] { return static_cast<bool>(delivered); }));
            ASSERT_EQ(delivered->count(), 1u);
            auto image = rt::dynamicCast<UIImage>(delivered->objectAtIndex(0));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(),
                CGSizeMake(picker->cropRect().size.width * 3, picker->cropRect().size.height * 3));
        }
        root->dismissViewController(false);
        settleRequests();
    }
}

TEST_F(JZQPCameraRoadTest, ACaptureThatCannotBeSavedTakesTheOverlayAwayAndSaysSo)
{
    writeLibrary(2);
    giveCamera(AVAuthorizationStatusAuthorized);
    auto grid = openGrid(9);
    ASSERT_TRUE(grid);
    size_t before = grid->models().size();
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> info;
    };
    const Case cases[] = {
        { "photo without image",
            NSDictionary::dictionary({ { nsstr(UIImagePickerControllerMediaType), nsstr(kUTTypeImage) } }) },
        { "video without URL",
            NSDictionary::dictionary({ { nsstr(UIImagePickerControllerMediaType), nsstr(kUTTypeMovie) } }) },
        { "video the library refuses",
            NSDictionary::dictionary({ { nsstr(UIImagePickerControllerMediaType), nsstr(kUTTypeMovie) },
                { nsstr(UIImagePickerControllerMediaURL),
                    NSURL::fileURLWithPath(photos.home().write("bad.mov", "not a movie")) } }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->imagePickerControllerDidFinishPickingMedia(grid->imagePickerVc().get(), c.info.get());
        ASSERT_TRUE(
            settle([&] { return static_cast<bool>(rt::dynamicCast<UIAlertController>(topPresented())); }));
        EXPECT_FALSE(picker->isProgressHUDShown());
        EXPECT_EQ(rt::dynamicCast<UIAlertController>(topPresented())->title(), "Failed to save the capture");
        EXPECT_EQ(grid->models().size(), before);
        picker->dismissViewController(false);
        dsp::runUntilIdle();
    }
    // A kind the camera does not make changes nothing.
    grid->imagePickerControllerDidFinishPickingMedia(grid->imagePickerVc().get(),
        NSDictionary::dictionary({ { nsstr(UIImagePickerControllerMediaType), nsstr("public.audio") } })
            .get());
    dsp::runUntilIdle();
    EXPECT_FALSE(picker->isProgressHUDShown());
    EXPECT_FALSE(rt::dynamicCast<UIAlertController>(topPresented()));
}

} // namespace
