#include "platform/photos/PhotosLimitedPicker.h"

#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A driver target by its label or its identifier.
UIKitDriverTarget pickerTarget(std::string label, std::string identifier)
{
    UIKitDriverTarget target;
    target.label = std::move(label);
    target.identifier = std::move(identifier);
    return target;
}

std::string pickerTestdata(const char* name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
}

// A library of plain-coloured PNG photos named P1…, one a line: its file name and colour.
struct PickerPhoto {
    const char* filename;
    cg::PixelRGBA colour;
    long width { 60 };
    long height { 40 };
};

class LimitedPicker : public KeyWindowTest {
protected:
    LimitedPicker()
    {
        photos::resetLibrary();
        photos::resetImageRequestsForTests();
    }
    ~LimitedPicker() override
    {
        photos::waitForImageRequests(kPickerRequestHang);
        photos::resetLibrary();
        photos::resetImageRequestsForTests();
    }

    // Adds the photos in order (ids P1, P2, …); a photo without a colour's alpha has no file.
    void addPhotos(const std::vector<PickerPhoto>& list)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            photos::AssetRecord record;
            record.localIdentifier = "P" + std::to_string(i + 1);
            record.filename = list[i].filename;
            record.mediaType = PHAssetMediaTypeImage;
            record.uniformTypeIdentifier = "public.png";
            record.pixelWidth = list[i].width;
            record.pixelHeight = list[i].height;
            record.creationDate = 1700000000 + double(i);
            record.file = m_folder / (record.localIdentifier + ".png");
            if (list[i].colour.a) {
                auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(
                    CGImage::filled(size_t(list[i].width), size_t(list[i].height), list[i].colour))
                                                        .get());
                m_folder.write(record.localIdentifier + ".png", png->view());
            } else {
                record.missing = true;
            }
            record.originalFile = record.file;
            photos::addAsset(record);
        }
    }

    rt::Ref<PHLimitedPickerController> present()
    {
        PHPhotoLibrary::sharedPhotoLibrary()->presentLimitedLibraryPickerFromViewController(root.get());
        dsp::runUntilIdle();
        return PHLimitedPickerController::presentedPicker();
    }

    void tap(UIView& view)
    {
        CGRect b = view.bounds();
        ui::touchTap(
            *window, view.convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr));
        dsp::runUntilIdle();
    }

    // Lets the thumbnails asked so far arrive: the manager answers on the library queue, the cells
    // take the pictures on main.
    void settleThumbnails()
    {
        window->layoutIfNeeded();
        EXPECT_TRUE(photos::waitForImageRequests(kPickerRequestHang));
        dsp::runUntilIdle();
    }

    // Only a guard against a hang, never a bound the test relies on.
    static constexpr double kPickerRequestHang = 120;
    TemporaryFolder m_folder;
};

const std::vector<PickerPhoto> kFivePhotos = {
    { "IMG_0001.JPG", { 220, 60, 60, 255 } },
    { "IMG_0002.HEIC", { 60, 160, 80, 255 }, 40, 60 },
    { "a very long file name of a holiday photo.PNG", { 60, 90, 200, 255 } },
    { "gone.JPG", { 0, 0, 0, 0 } },
    { "IMG_0005.JPG", { 240, 200, 40, 255 } },
};

TEST_F(LimitedPicker, ShowsEveryAssetWithItsNameAndTheAllowedOnesChecked)
{
    addPhotos(kFivePhotos);
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setLimitedIdentifiers({ "P2", "P5" });
    auto picker = present();
    ASSERT_TRUE(picker);
    EXPECT_EQ(root->presentedViewController(), picker);
    std::vector<std::string> shown;
    for (auto& cell : picker->cells())
        shown.push_back(
            cell->assetIdentifier() + " " + cell->accessibilityLabel() + " " + cell->accessibilityValue());
    EXPECT_EQ(shown,
        (std::vector<std::string> { "P1 IMG_0001.JPG unchecked", "P2 IMG_0002.HEIC checked",
            "P3 a very long file name of a holiday photo.PNG unchecked", "P4 gone.JPG unchecked",
            "P5 IMG_0005.JPG checked" }));
    // The driver finds the buttons and cells as a person sees them.
    for (auto& [label, button] :
        { std::pair { "Done", picker->doneButton() }, { "Cancel", picker->cancelButton() } }) {
        auto found = UIKitDriver::find(pickerTarget(label, {}));
        ASSERT_TRUE(found) << label;
        EXPECT_TRUE(found->isDescendantOfView(button.get())) << label;
    }
    EXPECT_EQ(UIKitDriver::find(pickerTarget({}, "P3")), rt::Ref<UIView>(picker->cellForIdentifier("P3")));

    settleThumbnails();
    auto image = UIViewRenderImage(*window, 1);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), pickerTestdata("limited-picker.png"));
    EXPECT_TRUE(result.matched) << result.message;
}

struct PickCase {
    const char* name;
    std::vector<std::string> allowedBefore;
    std::vector<std::string> taps;
    bool done;
    std::vector<std::string> allowedAfter;
    // Whether the library told its observers.
    bool changed;
};

void PrintTo(const PickCase& pick, std::ostream* out)
{
    *out << pick.name;
}

const PickCase kPickCases[] = {
    { "DoneAddsTheTappedOnes", { "P1" }, { "P3", "P2" }, true, { "P1", "P2", "P3" }, true },
    { "DoneRemovesTheUntapped", { "P1", "P2" }, { "P1" }, true, { "P2" }, true },
    { "DoneWithTheSameChoiceTellsNobody", { "P2" }, {}, true, { "P2" }, false },
    { "TappedTwiceIsAsBefore", { "P2" }, { "P1", "P1" }, true, { "P2" }, false },
    { "DoneCanAllowNothing", { "P3" }, { "P3" }, true, {}, true },
    { "CancelKeepsTheSet", { "P1" }, { "P2", "P1" }, false, { "P1" }, false },
};

class LimitedPickerChoice : public LimitedPicker, public ::testing::WithParamInterface<PickCase> { };

TEST_P(LimitedPickerChoice, TapsThenDoneOrCancel)
{
    const auto& param = GetParam();
    addPhotos({ { "a.JPG", { 200, 0, 0, 255 } }, { "b.JPG", { 0, 200, 0, 255 } },
        { "c.JPG", { 0, 0, 200, 255 } } });
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setLimitedIdentifiers(param.allowedBefore);
    dsp::runUntilIdle();
    size_t changesBefore = photos::appliedChangeCount();
    auto picker = present();
    ASSERT_TRUE(picker);
    for (auto& id : param.taps)
        tap(*picker->cellForIdentifier(id));
    tap(param.done ? *picker->doneButton() : *picker->cancelButton());
    EXPECT_EQ(photos::limitedIdentifiers(), param.allowedAfter);
    EXPECT_EQ(photos::appliedChangeCount(), changesBefore + (param.changed ? 1 : 0));
    // Closed either way, and gone from the screen.
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(PHLimitedPickerController::presentedPicker());
    EXPECT_FALSE(UIKitDriver::find(pickerTarget("Done", {})));
}

INSTANTIATE_TEST_SUITE_P(Choices, LimitedPickerChoice, ::testing::ValuesIn(kPickCases),
    [](const auto& info) { return std::string(info.param.name); });

// A grid longer than the screen scrolls; a cell below the fold is drawn and reached once scrolled
// to.
TEST_F(LimitedPicker, ALongLibraryScrollsAndEveryCellCanBeTapped)
{
    std::vector<PickerPhoto> many(40, PickerPhoto { "p.JPG", { 90, 90, 90, 255 }, 8, 8 });
    addPhotos(many);
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    auto picker = present();
    ASSERT_TRUE(picker);
    auto last = picker->cellForIdentifier("P40");
    ASSERT_TRUE(last);
    EXPECT_FALSE(UIKitDriver::isOnScreen(*last));
    // Thumbnails are asked for the cells near the screen only, the others once scrolled to.
    settleThumbnails();
    EXPECT_TRUE(picker->cellForIdentifier("P1")->image());
    EXPECT_FALSE(last->hasLoadedThumbnail());
    picker->grid()->scrollRectToVisible(last->frame(), false);
    ASSERT_TRUE(UIKitDriver::isOnScreen(*last));
    settleThumbnails();
    EXPECT_TRUE(last->image());
    tap(*last);
    EXPECT_TRUE(last->isSelected());
    tap(*picker->doneButton());
    EXPECT_EQ(photos::limitedIdentifiers(), (std::vector<std::string> { "P40" }));
}

// The thumbnails come from the image manager: one fill request per cell near the screen, at the
// cell's size in pixels, for allowed and other photos alike; the answers reach the cells on main.
TEST_F(LimitedPicker, ThumbnailsAreAskedOfTheImageManagerAtTheCellsPixelSize)
{
    std::vector<PickerPhoto> many(40, PickerPhoto { "p.JPG", { 90, 90, 90, 255 }, 8, 8 });
    addPhotos(many);
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setLimitedIdentifiers({ "P2" });
    photos::holdImageRequests();
    auto picker = present();
    ASSERT_TRUE(picker);
    window->layoutIfNeeded();
    photos::releaseImageRequests();
    ASSERT_TRUE(photos::waitForImageRequests(kPickerRequestHang));
    // Answered on the library queue; nothing is on a cell before main has run.
    EXPECT_FALSE(picker->cellForIdentifier("P1")->image());
    dsp::runUntilIdle();

    double pixels
        = std::ceil(picker->cellForIdentifier("P1")->bounds().size.width * UIScreen::mainScreen()->scale());
    std::vector<std::string> asked;
    for (auto& request : photos::imageRequestLog()) {
        asked.push_back(request.assetIdentifier);
        EXPECT_EQ(request.kind, photos::ImageRequestKind::Image);
        EXPECT_EQ(request.contentMode, PHImageContentModeAspectFill);
        EXPECT_EQ(request.targetSize, CGSizeMake(pixels, pixels));
        ASSERT_FALSE(request.deliveries.empty()) << request.assetIdentifier;
        EXPECT_TRUE(request.deliveries.back().hasResult) << request.assetIdentifier;
        EXPECT_TRUE(request.deliveries.back().onLibraryQueue);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "P1");
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "P40"), 0);
    for (auto& id : { "P1", "P2", "P3" })
        EXPECT_TRUE(picker->cellForIdentifier(id)->image()) << id;
}

// A picker closed before its thumbnails arrived cancels their requests: they answer nothing.
TEST_F(LimitedPicker, ClosingThePickerCancelsItsThumbnails)
{
    addPhotos(kFivePhotos);
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setCancelAnswer(photos::CancelAnswer::Nothing);
    photos::holdImageRequests();
    auto picker = present();
    ASSERT_TRUE(picker);
    window->layoutIfNeeded();
    size_t asked = photos::imageRequestLog().size();
    EXPECT_GT(asked, 0u);
    tap(*picker->cancelButton());
    picker = nullptr;
    dsp::runUntilIdle();
    photos::releaseImageRequests();
    ASSERT_TRUE(photos::waitForImageRequests(kPickerRequestHang));
    auto log = photos::imageRequestLog();
    ASSERT_EQ(log.size(), asked);
    for (auto& request : log)
        EXPECT_TRUE(request.deliveries.empty()) << request.assetIdentifier;
}

// On a screen with a home indicator the last row can be scrolled clear of it, and the first row
// starts right under the bar.
TEST_F(LimitedPicker, TheLastRowScrollsAboveTheHomeIndicator)
{
    const UIEdgeInsets notch { 47, 0, 34, 0 };
    UIScreen::setMainScreen(CGSizeMake(390, 844), 3, notch);
    window->setFrame(UIScreen::mainScreen()->bounds());
    std::vector<PickerPhoto> many(40, PickerPhoto { "p.JPG", { 90, 90, 90, 255 }, 8, 8 });
    addPhotos(many);
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    auto picker = present();
    ASSERT_TRUE(picker);
    window->layoutIfNeeded();
    auto grid = picker->grid();
    auto inWindow = [&](const char* id) {
        auto cell = picker->cellForIdentifier(id);
        return cell->convertRectToView(cell->bounds(), nullptr);
    };
    EXPECT_GE(CGRectGetMinY(inWindow("P1")), CGRectGetMaxY(picker->doneButton()->superview()->frame()));
    grid->setContentOffset(grid->maximumContentOffset());
    window->layoutIfNeeded();
    double safeBottom = CGRectGetHeight(window->bounds()) - notch.bottom;
    EXPECT_LE(CGRectGetMaxY(inWindow("P40")), safeBottom);
    EXPECT_LE(CGRectGetMaxY(inWindow("P39")), safeBottom);
    UIScreen::resetForTests();
}

} // namespace

namespace {

// Thumbnails come from the files as the folder reader describes them: pictures turned upright,
// a video's first frame, nothing for bytes no decoder reads.
TEST(LimitedPickerThumbnails, AreUprightPicturesAndVideoFrames)
{
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    auto window = rt::make<UIWindow>();
    auto root = rt::make<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    phototest::PhotosFixture library;
    library.writeJPEG("a-turned.jpg", 40, 30, 6);
    library.writePNG("b-square.png", 32, 32);
    bool video = !library.writeMP4("c-clip.mp4", 160, 120).empty();
    library.writeManifest(
        R"({"assets": [{"id": "T", "file": "a-turned.jpg"}, {"id": "S", "file": "b-square.png"},
        {"id": "V", "file": "c-clip.mp4"}, {"id": "X", "file": "d-broken.jpg"}]})");
    library.dir().write("d-broken.jpg", "no picture");
    if (!video)
        library.dir().write("c-clip.mp4", "no video either");
    ASSERT_EQ(library.load(), "");

    PHPhotoLibrary::sharedPhotoLibrary()->presentLimitedLibraryPickerFromViewController(root.get());
    dsp::runUntilIdle();
    auto picker = PHLimitedPickerController::presentedPicker();
    ASSERT_TRUE(picker);
    window->layoutIfNeeded();
    ASSERT_TRUE(photos::waitForImageRequests(120));
    dsp::runUntilIdle();
    auto sizeOf = [&](const char* id) {
        auto image = picker->cellForIdentifier(id)->image();
        return image ? image->size() : CGSizeZero;
    };
    // Stored 40 x 30 turned a quarter: shown 30 x 40, so taller than wide.
    EXPECT_LT(sizeOf("T").width, sizeOf("T").height);
    EXPECT_GT(sizeOf("T").width, 0);
    EXPECT_EQ(sizeOf("S").width, sizeOf("S").height);
    EXPECT_GT(sizeOf("S").width, 0);
    if (video) {
        EXPECT_GT(sizeOf("V").width, sizeOf("V").height);
        EXPECT_GT(sizeOf("V").height, 0);
    }
    EXPECT_EQ(sizeOf("X"), CGSizeZero);
    root->dismissViewController(false);
    dsp::runUntilIdle();
    UIApplication::resetForTests();
}

} // namespace
