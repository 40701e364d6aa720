#include "plugins/capture/PGGallery.h"

#include "editor/UIImageKWME.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/dispatch/MainThreadHold.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/photos/ALAssetsLibrary.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "plugins/capture/options/PGOptionValues.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace {

// The picker's grid columns.
constexpr long kGalleryPickerColumns = 4;
// The popover's anchor when the options name none: a point this far above the frame's centre.
constexpr double kGalleryPopoverLift = 240;
// The failure codes of a pick.
constexpr long kGalleryCancelled = -2;
constexpr long kGalleryWriteFailed = -5;
constexpr long kGalleryBusy = 7;
constexpr long kGalleryDenied = 8;
constexpr long kGalleryLimited = 10;

bool galleryFromOS10()
{
    return UIDevice::currentDevice()->isSystemVersionAtLeast(10);
}

// The controller a picker or an alert is shown from.
rt::Ref<UIViewController> galleryPresenter()
{
    return JZUIKitAdditions::jz_findCurrentShowingViewController();
}

// The crop editor calls back from its own queue: the plug-in it reaches is let go on main, since
// its last reference takes the picker, popover and delegates with it.
template <typename Step> void galleryCropStep(const rt::Weak<PGGallery>& weak, Step&& step)
{
    dsp::MainThreadHold<rt::Ref<PGGallery>> hold(weak.lock());
    if (hold.get())
        step(*hold.get());
}

} // namespace

bool PGGallery::fromOS14()
{
    return UIDevice::currentDevice()->isSystemVersionAtLeast(14);
}

RT_IMPLEMENT(PGGallery)
{
    cls.method<&PGGallery::pick>("pick:");
    cls.method<&PGGallery::save>("save:");
    cls.classMethod<&PGGallery::authorizationStatus>("authorizationStatus");
    cls.method<&PGGallery::imagePickerControllerDidFinishPickingPhotos>(
        "imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto:infos:");
    cls.method<&PGGallery::imagePickerControllerDidFinishPickingVideo>(
        "imagePickerController:didFinishPickingVideo:sourceAssets:isSelectOriginalPhoto:");
    cls.method<&PGGallery::qp_imagePickerControllerDidCancel>("qp_imagePickerControllerDidCancel:");
    cls.method<&PGGallery::qp_imagePickerControllerPickOverMaxCount>(
        "qp_imagePickerControllerPickOverMaxCount:");
    cls.method<&PGGallery::isAlbumCanSelect>("isAlbumCanSelect:result:");
    cls.method<&PGGallery::isAssetCanSelect>("isAssetCanSelect:");
    cls.method<&PGGallery::imagePickerControllerDidFinishPickingMediaWithInfo>(
        "imagePickerController:didFinishPickingMediaWithInfo:");
    cls.method<&PGGallery::popoverControllerDidDismissPopover>("popoverControllerDidDismissPopover:");
    cls.method<&PGGallery::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&PGGallery::alertViewDidDismissWithButtonIndex>("alertView:didDismissWithButtonIndex:");
    cls.method<&PGGallery::imageLoaded>("imageLoaded:userInfo:");
    cls.method<&PGGallery::saveShortPath>("saveShortPath:withAsset:");
    cls.method<&PGGallery::imageloadError>("imageloadError:userInfo:");
}

PGGallery::~PGGallery()
{
    // Nothing may call back into a plug-in that is gone.
    if (m_pickerController)
        m_pickerController->setPickerDelegate(nullptr);
    if (m_systemPickerController)
        m_systemPickerController->setDelegate(nullptr);
    if (m_popoverController)
        m_popoverController->setDelegate(nullptr);
}

// ---- pick

void PGGallery::pick(PGMethod* method)
{
    auto arguments = method ? method->arguments() : nullptr;
    // Without a callback id there is no one to answer.
    if (!arguments || arguments->count() == 0)
        return;
    auto callbackId = rt::dynamicCast<NSString>(arguments->objectAtIndex(0));
    pgoption::noteNoCallbackId("Gallery.pick", arguments->objectAtIndex(0).get());
    // One picker at a time: a second one would stack on the first, and the first's files would be
    // answered to the second's call and written under its path.
    if (pickerStillShown()) {
        toErrorCallback(callbackId, kGalleryBusy);
        return;
    }
    rt::Id json = arguments->objectAtIndexOrNil(1);
    auto frame = JSFrameContext();
    auto options = PGGalleryOption::optionWithJSON(json.get(), frame ? frame->bounds() : CGRect {});
    options->setOnmaxedCBId(rt::dynamicCast<NSString>(arguments->objectAtIndexOrNil(2)));
    options->setCallbackId(callbackId);
    setMOptions(options);

    long code = restrictedCode();
    auto status = phAuthorizationStatus();
    switch (status) {
    case PHAuthorizationStatusAuthorized:
        presentPicker(options);
        return;
    case PHAuthorizationStatusDenied:
        callbakcErrorCode(kGalleryDenied, status, callbackId);
        return;
    case PHAuthorizationStatusNotDetermined: {
        rt::Weak<PGGallery> weak(rt::Ref<PGGallery>(this));
        PHPhotoLibrary::requestAuthorization([weak, code, callbackId](PHAuthorizationStatus answered) {
            // The library answers on a thread of its own; the pick goes on where its picker lives.
            dsp::Queue::main().async([weak, code, callbackId, answered] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (answered == PHAuthorizationStatusAuthorized) {
                    if (auto options = self->mOptions())
                        self->presentPicker(options);
                    return;
                }
                long outcome = code;
                if (answered == PHAuthorizationStatusDenied)
                    outcome = kGalleryDenied;
                else if (answered == PHAuthorizationStatusLimited && fromOS14())
                    outcome = kGalleryLimited;
                self->callbakcErrorCode(outcome, answered, callbackId);
            });
        });
        return;
    }
    default:
        if (status == PHAuthorizationStatusLimited && fromOS14())
            code = kGalleryLimited;
        callbakcErrorCode(code, status, callbackId);
        return;
    }
}

long PGGallery::restrictedCode() const
{
    if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::SavedPhotosAlbum))
        return kNotSupported;
    if (m_hasPendingOperation)
        return kGalleryBusy;
    // Restricted access with nothing pending: the page hears that it may not read the library,
    // rather than waiting for an answer that would never come.
    return kGalleryDenied;
}

bool PGGallery::pickerStillShown() const
{
    if (dismissPickerSemaphore())
        return true;
    auto shown = [](const rt::Ref<UIViewController>& picker) {
        if (!picker)
            return false;
        auto navigation = picker->navigationController();
        auto host = navigation ? navigation : picker;
        return host->presentingViewController() || host->isWaitingToBePresented();
    };
    auto popover = popoverController();
    return shown(pickerController()) || shown(systemPickerController())
        || (popover && popover->isPopoverVisible());
}

PHAuthorizationStatus PGGallery::phAuthorizationStatus()
{
    if (fromOS14())
        return PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite);
    return PHPhotoLibrary::authorizationStatus();
}

rt::Ref<NSString> PGGallery::authorizationStatus()
{
    switch (phAuthorizationStatus()) {
    case PHAuthorizationStatusRestricted:
    case PHAuthorizationStatusDenied:
        return nsstr(g_qnd_string_denied);
    case PHAuthorizationStatusAuthorized:
    case PHAuthorizationStatusLimited:
        return nsstr(g_qnd_string_authorized);
    default:
        return nsstr(g_qnd_string_notDetermined);
    }
}

void PGGallery::callbakcErrorCode(
    long code, PHAuthorizationStatus status, const rt::Ref<NSString>& callbackId)
{
    if (code == 0)
        return;
    if (code != kGalleryLimited)
        toErrorCallback(callbackId, code);
    auto options = mOptions();
    if (options && options->permissionAlert()) {
        if (status == PHAuthorizationStatusDenied || (status == PHAuthorizationStatusLimited && fromOS14()))
            showPermissionAlert(status, callbackId);
        return;
    }
    if (code == kGalleryLimited && options)
        presentPicker(options);
}

void PGGallery::showPermissionAlert(PHAuthorizationStatus status, const rt::Ref<NSString>& callbackId)
{
    bool limited = status == PHAuthorizationStatusLimited;
    auto text = [](std::string_view key) {
        return NSBundleJZQPImagePicker::jzqp_localizedStringForKey(key)->utf8();
    };
    auto alert = UIAlertController::alert(
        text(limited ? "Can not access all photos in album" : "Can not access photos in album"),
        text(limited ? "Photo access restricted" : "No photo access"), UIAlertControllerStyleAlert);
    rt::Weak<PGGallery> weak(rt::Ref<PGGallery>(this));
    m_permissionAlert = alert;
    // A tapped action has dismissed the alert already by the time its handler runs.
    alert->addAction(UIAlertAction::action(
        text("Go to system settings"), UIAlertActionStyleDefault, [weak, limited](UIAlertAction*) {
            auto self = weak.lock();
            if (self)
                self->m_permissionAlert = nullptr;
            if (limited && self) {
                if (auto options = self->mOptions())
                    self->presentPicker(options);
            }
            auto application = UIApplication::sharedApplication();
            auto settings = NSURL::URLWithString(UIApplicationOpenSettingsURLString);
            if (!settings || !application->canOpenURL(settings))
                return;
            if (galleryFromOS10())
                application->openURL(settings, NSMutableDictionary::dictionary(), [](bool) {});
            else
                application->openURL(settings);
        }));
    if (limited) {
        alert->addAction(UIAlertAction::action(
            text("Limit Alert Tips"), UIAlertActionStyleDefault, [weak](UIAlertAction*) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->m_permissionAlert = nullptr;
                if (auto options = self->mOptions())
                    self->presentPicker(options);
            }));
    }
    alert->addAction(
        UIAlertAction::action(text("Cancel"), UIAlertActionStyleCancel, [weak, callbackId](UIAlertAction*) {
            if (auto self = weak.lock()) {
                self->m_permissionAlert = nullptr;
                self->toErrorCallback(callbackId, kGalleryCancelled);
            }
        }));
    dsp::Queue::main().async([weak, alert] {
        // The page closed before it came to show: it never shows.
        auto self = weak.lock();
        if (!self || self->m_permissionAlert != alert)
            return;
        if (auto presenter = galleryPresenter())
            presenter->presentViewController(alert, true);
    });
}

// ---- The picker

bool PGGallery::userSystemPickController()
{
    return PTDeviceOSInfo::systemVersion() < 1;
}

bool PGGallery::popoverSupported()
{
    return PTDeviceOSInfo::systemVersion() <= 2 && rt::classFromString("UIPopoverController")
        && UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
}

bool PGGallery::isAuthorizationStatusAuthorized()
{
    return !(PTDeviceOSInfo::systemVersion() >= 1
        && ALAssetsLibrary::authorizationStatus() == ALAuthorizationStatusDenied);
}

void PGGallery::presentPicker(const rt::Ref<PGGalleryOption>& options)
{
    if (!options)
        return;
    int64_t filters = options->filters();
    if (userSystemPickController()) {
        auto picker = rt::make<UIImagePickerController>();
        picker->setDelegate(rt::Id(this));
        picker->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
        picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        rt::Ref<NSArray> kinds;
        if (filters == 2)
            kinds = NSArray::array({ nsstr(kUTTypeMovie) });
        else if (filters == 1)
            kinds = NSArray::array({ nsstr(kUTTypeImage) });
        else
            kinds = NSArray::array({ nsstr(kUTTypeMovie), nsstr(kUTTypeImage) });
        picker->setMediaTypes(kinds);
        setSystemPickerController(picker);
        popImgaeControllerWithOptions(options);
        return;
    }

    auto manager = JZQPImageManager::manager();
    manager->setOption(options);
    manager->setExportAppContext(appContext());
    if (options->cropWidth() > 0 && options->cropHeight() > 0) {
        rt::Weak<PGGallery> weak(rt::Ref<PGGallery>(this));
        manager->setCropFailCallback(rt::Block::make([weak](rt::Ref<NSError> error) {
            galleryCropStep(weak, [&](PGGallery& self) { self.cropFailed(error.get()); });
        }));
        manager->setCropCancelCallback(rt::Block::make([weak](rt::Id editor) {
            galleryCropStep(weak, [&](PGGallery& self) { self.cropCancelled(editor); });
        }));
        manager->setCropSuccessCallback(rt::Block::make([weak](rt::Ref<UIImage> image) {
            galleryCropStep(weak, [&](PGGallery& self) { self.cropSucceeded(image.get()); });
        }));
    }

    long maximum = static_cast<long>(std::clamp<int64_t>(options->maximum(), 0, LONG_MAX));
    auto picker
        = JZQPImagePickerController::initWithMaxImagesCount(maximum, kGalleryPickerColumns, rt::Id(this));
    picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    picker->setAllowPickingVideo(filters != 1);
    picker->setAllowPickingImage(filters != 2);
    picker->setAllowPreview(true);
    picker->setAutoDismiss(false);
    picker->setAllowTakeVideo(false);
    picker->setAllowTakePicture(false);
    picker->setAllowPickingGif(true);
    // A maximum below 1 would make a picker that takes nothing: the picker's own count (9) stands.
    if (maximum < 1)
        maximum = picker->maxImagesCount();
    picker->setMaxImagesCount(options->multiple() ? maximum : 1);
    if (options->hasFixedCropSize()) {
        picker->setMaxImagesCount(1);
        picker->setAllowPickingGif(false);
    }
    if (filters != 1)
        picker->setAllowPickingMultipleVideo(true);
    if (filters == 2)
        picker->setAllowPickingOriginalPhoto(false);

    auto preselected = getDefalutSelectedAssetURLs(options->selected().get());
    std::vector<rt::Id> kept(preselected.begin(), preselected.end());
    setSelectedAssets(rt::make<NSArray>(std::move(kept)));
    picker->setShowSelectedIndex(true);
    if (!preselected.empty())
        picker->setSelectedAssets(std::move(preselected));

    switch (options->compressMode()) {
    case 0:
        picker->setAllowPickingOriginalPhoto(false);
        break;
    case 1:
        picker->setIsSelectOriginalPhoto(true);
        break;
    case 2:
        break;
    default:
        picker->setAllowPickingOriginalPhoto(true);
        break;
    }
    // Full-size only is a setting of one pick: the next one starts free.
    manager->setOriginImageOnly(options->compressMode() == 1);

    setPickerController(picker);
    popImgaeControllerWithOptions(options);
}

CGRect PGGallery::getDefaultPopRect() const
{
    auto frame = JSFrameContext();
    CGPoint centre = frame ? frame->center() : CGPoint {};
    return CGRectMake(centre.x, centre.y - kGalleryPopoverLift, 1, 1);
}

void PGGallery::popImgaeControllerWithOptions(const rt::Ref<PGGalleryOption>& options)
{
    if (!options)
        return;
    rt::Ref<UIViewController> content = systemPickerController();
    if (!userSystemPickController() || !content)
        content = pickerController();
    if (!content)
        return;
    auto frame = JSFrameContext();
    if (popoverSupported() && frame) {
        // A popover shows the picker it was made for: a new pick's picker gets a popover of its own.
        auto popover = popoverController();
        if (!popover || popover->contentViewController() != content) {
            if (popover)
                popover->setDelegate(nullptr);
            popover = rt::make<UIPopoverController>(content);
            setPopoverController(popover);
        }
        CGRect anchor = options->rectValid() ? options->rect() : getDefaultPopRect();
        auto directions = options->rectValid() ? UIPopoverArrowDirectionAny : UIPopoverArrowDirectionUp;
        popover->setDelegate(rt::Id(this));
        popover->presentPopoverFromRect(anchor, frame, directions, options->animation());
    } else {
        auto presenter = galleryPresenter();
        if (!presenter) {
            // Nowhere to show a picker (no window): the page hears it at once instead of never.
            toErrorCallback(options->callbackId(), 1);
            closePickerController();
            return;
        }
        presenter->presentViewController(content, options->animation());
    }
    m_hasPendingOperation = true;
}

void PGGallery::popoverControllerWillRepositionPopoverToRect(UIPopoverController*, CGRect* rect, UIView**)
{
    auto options = mOptions();
    if (!rect)
        return;
    *rect = options && options->rectValid() ? options->rect() : getDefaultPopRect();
}

// ---- Dismissal and close

void PGGallery::dismissImagePickerController()
{
    auto options = mOptions();
    bool animated = options ? options->animation() : true;
    auto popover = popoverController();
    if (popoverSupported() && popover) {
        popover->dismissPopoverAnimated(animated);
        popover->setDelegate(nullptr);
    } else {
        dismissPicker(systemPickerController().get(), animated);
        dismissPicker(pickerController().get(), animated);
    }
    if (PTDeviceOSInfo::systemVersion() <= 1)
        UIApplication::sharedApplication()->setStatusBarStyle(
            static_cast<UIStatusBarStyle>(m_statusBarStyle));
}

void PGGallery::dismissPicker(UIViewController* picker, bool animated)
{
    if (!picker)
        return;
    rt::Ref<UIViewController> host = picker->navigationController();
    if (!host)
        host = rt::Ref<UIViewController>(picker);
    // Through the presenter: asked of the picker itself, a picker that presents something would
    // only take that away.
    if (auto presenting = host->presentingViewController())
        presenting->dismissViewController(animated);
}

void PGGallery::closePickerController()
{
    m_hasPendingOperation = false;
    rt::Ref<JZQPImagePickerController> picker;
    rt::Ref<UIImagePickerController> systemPicker;
    rt::Ref<UIPopoverController> popover;
    {
        std::lock_guard lock(m_stateLock);
        picker = std::exchange(m_pickerController, nullptr);
        systemPicker = std::exchange(m_systemPickerController, nullptr);
        popover = std::exchange(m_popoverController, nullptr);
        m_mOptions = nullptr;
    }
    if (picker && picker->pickerDelegate().get() == this)
        picker->setPickerDelegate(nullptr);
    if (systemPicker)
        systemPicker->setDelegate(nullptr);
    if (popover)
        popover->setDelegate(nullptr);
    // A download-failed alert still asking: its waiting worker is let go as if Cancel were tapped,
    // and the alert goes, since no page is left to answer it.
    auto alert = std::exchange(m_downloadFailedAlert, nullptr);
    if (alert) {
        alert->setDelegate(nullptr);
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (auto semaphore = icloudfailedsemaphore()) {
            setBReturyDownload(false);
            semaphore->signal();
        }
    }
}

void PGGallery::answerCancel(const rt::Ref<NSString>& callbackId)
{
    toErrorCallback(callbackId, isAuthorizationStatusAuthorized() ? kGalleryCancelled : kGalleryDenied);
}

void PGGallery::qp_imagePickerControllerDidCancel(JZQPImagePickerController* picker)
{
    m_hasPendingOperation = false;
    dismissPicker(picker, true);
    auto options = mOptions();
    answerCancel(options ? options->callbackId() : nullptr);
    closePickerController();
}

void PGGallery::popoverControllerDidDismissPopover(UIPopoverController*)
{
    dismissImagePickerController();
    auto options = mOptions();
    if (options && options->callbackId()) {
        setPopoverController(nullptr);
        answerCancel(options->callbackId());
    }
    closePickerController();
}

void PGGallery::qp_imagePickerControllerPickOverMaxCount(JZQPImagePickerController*)
{
    auto options = mOptions();
    toSucessCallbackWithInt(options ? options->onmaxedCBId() : nullptr, 0, KeepCallback::Yes);
}

bool PGGallery::isAlbumCanSelect(rt::Id, rt::Id)
{
    return true;
}

bool PGGallery::isAssetCanSelect(rt::Id)
{
    return true;
}

void PGGallery::onAppFrameWillClose(QNDCoreAppFrame*)
{
    // No page is left to hear its answer.
    if (auto alert = std::exchange(m_permissionAlert, nullptr))
        alert->dismissViewController(false);
    auto picker = pickerController();
    if (picker && picker->isViewLoaded() && picker->view()->window())
        dismissImagePickerController();
    closePickerController();
}

// ---- Crop pick

void PGGallery::cropFailed(NSError*)
{
    auto options = mOptions();
    toErrorCallback(options ? options->callbackId() : nullptr, kGalleryWriteFailed);
    rt::Weak<PGGallery> weak(rt::Ref<PGGallery>(this));
    dsp::Queue::main().async([weak] {
        if (auto self = weak.lock())
            self->dismissImagePickerController();
    });
}

void PGGallery::cropCancelled(rt::Id editor)
{
    // Back to the album grid: the pick goes on.
    dsp::Queue::main().async([editor] {
        auto controller = rt::dynamicCast<UIViewController>(editor);
        auto navigation = controller ? controller->navigationController() : nullptr;
        if (navigation)
            navigation->popViewController(false);
    });
}

void PGGallery::cropSucceeded(UIImage* image)
{
    rt::Weak<PGGallery> weak(rt::Ref<PGGallery>(this));
    dsp::Queue::main().async([weak] {
        if (auto self = weak.lock())
            self->dismissImagePickerController();
    });
    writeCrop(image, mOptions());
}

void PGGallery::writeCrop(UIImage* edited, const rt::Ref<PGGalleryOption>& options)
{
    auto callbackId = options ? options->callbackId() : nullptr;
    rt::Ref<UIImage> image(edited);
    if (image && options && options->resize())
        image = UIImageKWME::KWME_scaleToFitSize(
            image, CGSizeMake(options->cropWidth(), options->cropHeight()));
    if (!image || !options) {
        toErrorCallback(callbackId, kGalleryWriteFailed);
        return;
    }
    double quality = std::clamp(options->quality(), 0, 100) / 100.0;
    auto data = UIImageJPEGRepresentation(image.get(), quality);
    char name[64];
    std::snprintf(name, sizeof name, "%.0f.jpg", NSDate::date()->timeIntervalSince1970());
    std::string requested = options->savePath() ? options->savePath()->utf8() : std::string();
    auto app = appContext();
    auto path = PTPathUtil::absolutePathSuggestedFilename(
        requested, name, "photo_", "png", PTSameName::Allow, app.get());
    if (!data) {
        toErrorCallback(callbackId, kGalleryWriteFailed);
        return;
    }
    // No path, a name taken already (a second crop within the same second) or a failed write is
    // answered, so the page never waits for a crop that was not kept.
    auto* files = NSFileManager::defaultManager();
    if (!path || path->empty() || !PTPathUtil::allowsWritePath(*path, app.get())
        || files->fileExistsAtPath(*path)) {
        toErrorCallback(callbackId, kGalleryWriteFailed);
        return;
    }
    PTPathUtil::ensureDirExist(std::filesystem::path(*path).parent_path().string());
    if (!data->writeToFile(*path, WriteMode::Atomically)) {
        toErrorCallback(callbackId, kGalleryWriteFailed);
        return;
    }
    auto file = nsstr(NSURL::fileURLWithPath(*path)->absoluteString());
    toSucessCallback(callbackId,
        NSDictionary::dictionary({ { nsstr("files"), NSArray::array({ file }) },
            { nsstr("multiple"), NSNumber::numberWithBool(true) } }));
    if (options->saveToAlbum())
        JZQPImageManager::manager()->savePhotoWithImage(image.get(), [](NSError*, NSString*) {});
}

// ---- The short-path map

namespace {

// The part of `path` from the first occurrence of `appID` on; empty without one.
std::string galleryShortPath(const std::string& path, const std::string& appID)
{
    if (appID.empty())
        return {};
    auto at = path.find(appID);
    if (at == std::string::npos)
        return {};
    return path.substr(at);
}

} // namespace

std::string PGGallery::appIDText() const
{
    auto app = appContext();
    auto info = app ? app->appInfo() : nullptr;
    auto id = info ? info->appID() : nullptr;
    return id ? id->utf8() : std::string();
}

std::string PGGallery::shortPathOf(const std::string& path) const
{
    return galleryShortPath(path, appIDText());
}

void PGGallery::saveShortPath(NSString* path, PHAsset* asset)
{
    if (!path || !asset)
        return;
    auto key = shortPathOf(path->utf8());
    if (key.empty())
        return;
    std::lock_guard lock(m_shortPathLock);
    m_defalutSelectImages[key] = rt::Ref<PHAsset>(asset);
}

std::vector<rt::Ref<PHAsset>> PGGallery::getDefalutSelectedAssetURLs(const NSArray* paths)
{
    std::vector<rt::Ref<PHAsset>> assets;
    if (!paths || paths->count() == 0)
        return assets;
    {
        std::lock_guard lock(m_shortPathLock);
        if (m_defalutSelectImages.empty())
            return assets;
    }
    // The keys are made before the lock is taken, so a long list never holds up the writers.
    std::string appID = appIDText();
    std::vector<std::string> keys;
    for (size_t i = 0; i < paths->count(); ++i) {
        auto text = rt::dynamicCast<NSString>(paths->objectAtIndex(i));
        auto key = text ? galleryShortPath(text->utf8(), appID) : std::string();
        if (!key.empty())
            keys.push_back(std::move(key));
    }
    std::lock_guard lock(m_shortPathLock);
    for (const auto& key : keys) {
        if (auto found = m_defalutSelectImages.find(key); found != m_defalutSelectImages.end())
            assets.push_back(found->second);
    }
    return assets;
}
// ---- State

rt::Ref<NSArray> PGGallery::selectedAssets() const
{
    std::lock_guard lock(m_stateLock);
    return m_selectedAssets;
}

void PGGallery::setSelectedAssets(rt::Ref<NSArray> assets)
{
    std::lock_guard lock(m_stateLock);
    m_selectedAssets = std::move(assets);
}

rt::Ref<JZQPImagePickerController> PGGallery::pickerController() const
{
    std::lock_guard lock(m_stateLock);
    return m_pickerController;
}

void PGGallery::setPickerController(rt::Ref<JZQPImagePickerController> picker)
{
    std::lock_guard lock(m_stateLock);
    m_pickerController = std::move(picker);
}

rt::Ref<PGGalleryOption> PGGallery::mOptions() const
{
    std::lock_guard lock(m_stateLock);
    return m_mOptions;
}

void PGGallery::setMOptions(rt::Ref<PGGalleryOption> options)
{
    std::lock_guard lock(m_stateLock);
    m_mOptions = std::move(options);
}

rt::Ref<UIPopoverController> PGGallery::popoverController() const
{
    std::lock_guard lock(m_stateLock);
    return m_popoverController;
}

void PGGallery::setPopoverController(rt::Ref<UIPopoverController> popover)
{
    std::lock_guard lock(m_stateLock);
    m_popoverController = std::move(popover);
}

rt::Ref<UIImagePickerController> PGGallery::systemPickerController() const
{
    std::lock_guard lock(m_stateLock);
    return m_systemPickerController;
}

void PGGallery::setSystemPickerController(rt::Ref<UIImagePickerController> picker)
{
    std::lock_guard lock(m_stateLock);
    m_systemPickerController = std::move(picker);
}

std::shared_ptr<dsp::Semaphore> PGGallery::dismissPickerSemaphore() const
{
    std::lock_guard lock(m_stateLock);
    return m_dismissPickerSemaphore;
}

void PGGallery::setDismissPickerSemaphore(std::shared_ptr<dsp::Semaphore> semaphore)
{
    std::lock_guard lock(m_stateLock);
    m_dismissPickerSemaphore = std::move(semaphore);
}

rt::Ref<UIAlertView> PGGallery::downloadFailedAlert() const
{
    return m_downloadFailedAlert;
}

void PGGallery::setDownloadFailedAlert(rt::Ref<UIAlertView> alert)
{
    m_downloadFailedAlert = std::move(alert);
}

std::shared_ptr<dsp::Semaphore> PGGallery::icloudfailedsemaphore() const
{
    std::lock_guard lock(m_stateLock);
    return m_icloudfailedsemaphore;
}

void PGGallery::setIcloudfailedsemaphore(std::shared_ptr<dsp::Semaphore> semaphore)
{
    std::lock_guard lock(m_stateLock);
    m_icloudfailedsemaphore = std::move(semaphore);
}
