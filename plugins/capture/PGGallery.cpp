#include "plugins/capture/PGGallery.h"

#include "picker/JZQPImagePickerController.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/kivbase/Constants.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIPopoverPresentationController.h"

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
    cls.method<&PGGallery::imageloadError>("imageloadError:userInfo:");
}

PGGallery::~PGGallery() = default;

void PGGallery::pick(PGMethod*) { }

rt::Ref<NSString> PGGallery::authorizationStatus()
{
    return nsstr(g_qnd_string_notDetermined);
}

rt::Ref<NSString> PGGallery::errorMsgWithCode(long long code)
{
    return PGPlugin::errorMsgWithCode(code);
}

void PGGallery::qp_imagePickerControllerDidCancel(JZQPImagePickerController*) { }
void PGGallery::qp_imagePickerControllerPickOverMaxCount(JZQPImagePickerController*) { }
bool PGGallery::isAlbumCanSelect(rt::Id, rt::Id)
{
    return true;
}
bool PGGallery::isAssetCanSelect(rt::Id)
{
    return true;
}
void PGGallery::popoverControllerDidDismissPopover(UIPopoverController*) { }
void PGGallery::popoverControllerWillRepositionPopoverToRect(UIPopoverController*, CGRect*, UIView**) { }
void PGGallery::onAppFrameWillClose(QNDCoreAppFrame*) { }
void PGGallery::saveShortPath(NSString*, PHAsset*) { }
std::vector<rt::Ref<PHAsset>> PGGallery::getDefalutSelectedAssetURLs(const NSArray*)
{
    return {};
}
std::string PGGallery::shortPathOf(const std::string&) const
{
    return {};
}
void PGGallery::dismissImagePickerController() { }
void PGGallery::closePickerController() { }
void PGGallery::callbakcErrorCode(long, PHAuthorizationStatus, const rt::Ref<NSString>&) { }
void PGGallery::showPermissionAlert(PHAuthorizationStatus, const rt::Ref<NSString>&) { }
void PGGallery::presentPicker(const rt::Ref<PGGalleryOption>&) { }
void PGGallery::popImgaeControllerWithOptions(const rt::Ref<PGGalleryOption>&) { }
CGRect PGGallery::getDefaultPopRect() const
{
    return {};
}
bool PGGallery::popoverSupported()
{
    return false;
}
bool PGGallery::userSystemPickController()
{
    return false;
}
bool PGGallery::isAuthorizationStatusAuthorized()
{
    return true;
}
PHAuthorizationStatus PGGallery::phAuthorizationStatus()
{
    return PHAuthorizationStatusNotDetermined;
}
void PGGallery::cropFailed(NSError*) { }
void PGGallery::cropCancelled(rt::Id) { }
void PGGallery::cropSucceeded(UIImage*) { }
long PGGallery::restrictedCode() const
{
    return 0;
}
void PGGallery::writeCrop(UIImage*, const rt::Ref<PGGalleryOption>&) { }
void PGGallery::answerCancel(const rt::Ref<NSString>&) { }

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
