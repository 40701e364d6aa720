#include "picker/JZQPImagePickerController.h"

#include "picker/JZQPCommonTools.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerConfig.h"
#include "picker/JZQPPhotoPreviewController.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "picker/UIImageMyBundle.h"
#include "picker/UIViewJZLayout.h"
#include "picker/iOS14GalleryAdapter.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarAppearance.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kJZQPPollInterval = 0.2;

rt::Ref<UIColor> jzqpBarGrey()
{
    return UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 1);
}

// A dictionary of the colour and the font, each only when there is one.
rt::Ref<NSDictionary> jzqpTitleAttributes(const rt::Ref<UIColor>& color, const rt::Ref<UIFont>& font)
{
    auto attributes = NSMutableDictionary::dictionary();
    if (color)
        attributes->setObject(color, NSForegroundColorAttributeName);
    if (font)
        attributes->setObject(font, NSFontAttributeName);
    return attributes;
}

// The tip's text: the localised sentence with the application's name in place of its "%@".
std::string jzqpTipText()
{
    return JZQPCommonTools::qp_sentenceWithAppName(NSBundleJZQPImagePicker::localized(
        "Allow %@ to access your album in \"Settings -> Privacy -> Photos\""));
}

} // namespace

JZQPImagePickerController::~JZQPImagePickerController()
{
    if (m_timer)
        m_timer->invalidate();
}

rt::Ref<JZQPImagePickerController> JZQPImagePickerController::initWithMaxImagesCount(
    long maxImagesCount, long columnNumber, rt::Id delegate, bool pushPhotoPickerVc)
{
    auto picker = rt::make<JZQPImagePickerController>();
    picker->setUp(maxImagesCount, columnNumber, std::move(delegate), pushPhotoPickerVc);
    return picker;
}

void JZQPImagePickerController::setUp(long maxImagesCount, long columnNumber, rt::Id delegate, bool push)
{
    // A second init on a made picker would stack a second album list under it.
    if (m_didSetUp)
        return;
    m_didSetUp = true;
    m_pushPhotoPickerVc = push;
    auto albums = rt::make<JZQPAlbumPickerController>();
    albums->setIsFirstAppear(true);
    albums->setColumnNumber(columnNumber);
    addChildViewController(albums);
    albums->didMoveToParentViewController(this);

    setMaxImagesCount(maxImagesCount > 0 ? maxImagesCount : 9);
    setPickerDelegate(delegate);
    setSelectedAssets({});
    setAllowPickingOriginalPhoto(true);
    setAllowPickingVideo(true);
    setAllowPickingImage(true);
    setAllowTakePicture(true);
    setAllowTakeVideo(true);
    setVideoMaximumDuration(600);
    setSortAscendingByModificationDate(true);
    setAutoDismiss(true);
    setColumnNumber(columnNumber);
    configDefaultSetting();
    setNavLeftBarButtonSettingBlock(rt::Block::make([](rt::Object*) {}));

    auto manager = JZQPImageManager::manager();
    if (manager->authorizationStatusAuthorized()) {
        pushPhotoPickerVc();
        return;
    }
    showTip();
    if (JZQPImageManager::authorizationStatus() == PHAuthorizationStatusNotDetermined)
        scheduleAuthorizationPoll();
}

void JZQPImagePickerController::showTip()
{
    auto root = view();
    double width = root->bounds().size.width;
    m_tipLabel = rt::make<UILabel>(CGRectMake(8, 120, width - 16, 60));
    m_tipLabel->setTextAlignment(NSTextAlignmentCenter);
    m_tipLabel->setNumberOfLines(0);
    // Wrapped in full: the text layout draws a truncating label of unlimited lines on one line.
    m_tipLabel->setLineBreakMode(NSLineBreakByWordWrapping);
    m_tipLabel->setFont(UIFont::systemFontOfSize(16));
    m_tipLabel->setTextColor(UIColor::blackColor());
    m_tipLabel->setText(jzqpTipText());
    root->addSubview(m_tipLabel);

    m_settingBtn = UIButton::buttonWithType(UIButtonTypeSystem);
    m_settingBtn->setTitle(m_settingBtnTitleStr, UIControlStateNormal);
    m_settingBtn->setFrame(CGRectMake(0, 180, width, 44));
    m_settingBtn->titleLabel()->setFont(UIFont::systemFontOfSize(18));
    m_settingBtn->addTarget(rt::Id(rt::Ref<JZQPImagePickerController>(this)), rt::sel("settingBtnClick"),
        UIControlEventTouchUpInside);
    root->addSubview(m_settingBtn);
}

void JZQPImagePickerController::scheduleAuthorizationPoll()
{
    // The run loop keeps the timer and the timer its block: the picker is held weakly.
    rt::Weak<JZQPImagePickerController> weak(this);
    m_timer = NSTimer::scheduledTimerWithTimeInterval(kJZQPPollInterval, false, [weak](NSTimer*) {
        if (auto self = weak.lock())
            self->observeAuthrizationStatusChange();
    });
}

void JZQPImagePickerController::observeAuthrizationStatusChange()
{
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->invalidate();
    if (JZQPImageManager::authorizationStatus() == PHAuthorizationStatusNotDetermined)
        scheduleAuthorizationPoll();
    if (!JZQPImageManager::manager()->authorizationStatusAuthorized())
        return;
    if (m_tipLabel)
        m_tipLabel->removeFromSuperview();
    if (m_settingBtn)
        m_settingBtn->removeFromSuperview();
    pushPhotoPickerVc();
    if (auto albums = rt::dynamicCast<JZQPAlbumPickerController>(visibleViewController()))
        albums->configTableView();
}

void JZQPImagePickerController::pushPhotoPickerVc()
{
    m_didPushPhotoPickerVc = false;
    if (!m_pushPhotoPickerVc)
        return;
    auto grid = rt::make<JZQPPhotoPickerController>();
    grid->setIsFirstAppear(true);
    grid->setColumnNumber(m_columnNumber);
    m_photoPickerVc = grid;
    rt::Weak<JZQPImagePickerController> weak(this);
    JZQPImageManager::manager()->getCameraRollAlbum(
        m_allowPickingVideo, m_allowPickingImage, false, [weak, grid](JZQPAlbumModel* model) {
            auto self = weak.lock();
            if (!self)
                return;
            grid->setModel(rt::Ref<JZQPAlbumModel>(model));
            self->pushViewController(grid, true);
            self->m_didPushPhotoPickerVc = true;
        });
}

// ---- Settings

void JZQPImagePickerController::setMaxImagesCount(long count)
{
    m_maxImagesCount = count;
    if (count > 0)
        setShowSelectBtn(true);
}

void JZQPImagePickerController::setSelectedAssets(std::vector<rt::Ref<PHAsset>> assets)
{
    m_selectedAssets = std::move(assets);
    m_selectedModels.clear();
    m_selectedAssetIds.clear();
    for (auto& asset : m_selectedAssets) {
        if (!asset)
            continue;
        auto model = JZQPAssetModel::modelWithAsset(asset, JZQPImageManager::getAssetType(asset.get()));
        model->setIsSelected(true);
        addSelectedModel(model);
    }
}

void JZQPImagePickerController::setShowSelectBtn(bool show)
{
    // Picking several needs the marks.
    if (!show && m_maxImagesCount > 1)
        return;
    m_showSelectBtn = show;
}

void JZQPImagePickerController::setShowSelectedIndex(bool show)
{
    m_showSelectedIndex = show;
    if (show)
        m_photoSelImage = createImageWithColor(m_iconThemeColor, CGSizeMake(48, 48), 24);
    JZQPImagePickerConfig::sharedInstance()->setShowSelectedIndex(show);
}

void JZQPImagePickerController::setShowPhotoCannotSelectLayer(bool show)
{
    m_showPhotoCannotSelectLayer = show;
    JZQPImagePickerConfig::sharedInstance()->setShowPhotoCannotSelectLayer(show);
}

void JZQPImagePickerController::setMinPhotoWidthSelectable(long width)
{
    m_minPhotoWidthSelectable = width;
    JZQPImageManager::manager()->setMinPhotoWidthSelectable(width);
}

void JZQPImagePickerController::setMinPhotoHeightSelectable(long height)
{
    m_minPhotoHeightSelectable = height;
    JZQPImageManager::manager()->setMinPhotoHeightSelectable(height);
}

void JZQPImagePickerController::setHideWhenCanNotSelect(bool hide)
{
    m_hideWhenCanNotSelect = hide;
    JZQPImageManager::manager()->setHideWhenCanNotSelect(hide);
}

void JZQPImagePickerController::setAllowPickingImage(bool allow)
{
    m_allowPickingImage = allow;
    JZQPImagePickerConfig::sharedInstance()->setAllowPickingImage(allow);
    if (!allow)
        m_allowTakePicture = false;
}

void JZQPImagePickerController::setAllowPickingVideo(bool allow)
{
    m_allowPickingVideo = allow;
    JZQPImagePickerConfig::sharedInstance()->setAllowPickingVideo(allow);
    if (!allow)
        m_allowTakeVideo = false;
}

void JZQPImagePickerController::setVideoMaximumDuration(double seconds)
{
    if (std::isfinite(seconds))
        m_videoMaximumDuration = seconds;
}

void JZQPImagePickerController::setSortAscendingByModificationDate(bool ascending)
{
    m_sortAscendingByModificationDate = ascending;
    JZQPImageManager::manager()->setSortAscendingByModificationDate(ascending);
}

void JZQPImagePickerController::setPhotoWidth(double width)
{
    if (!std::isfinite(width))
        return;
    m_photoWidth = width;
    JZQPImageManager::manager()->setPhotoWidth(width);
}

void JZQPImagePickerController::setPhotoPreviewMaxWidth(double width)
{
    if (std::isnan(width))
        return;
    m_photoPreviewMaxWidth = std::clamp(width, 500.0, 800.0);
    JZQPImageManager::manager()->setPhotoPreviewMaxWidth(m_photoPreviewMaxWidth);
}

void JZQPImagePickerController::setTimeout(long seconds)
{
    m_timeout = std::clamp(seconds, 5L, 60L);
}

void JZQPImagePickerController::setColumnNumber(long columns)
{
    m_columnNumber = std::clamp(columns, 2L, 6L);
    auto& children = childViewControllers();
    if (!children.empty()) {
        if (auto albums = rt::dynamicCast<JZQPAlbumPickerController>(children.front()))
            albums->setColumnNumber(m_columnNumber);
    }
    JZQPImageManager::manager()->setColumnNumber(m_columnNumber);
}

void JZQPImagePickerController::setIsStatusBarDefault(bool isDefault)
{
    m_isStatusBarDefault = isDefault;
    m_statusBarStyle = isDefault ? 0 : 1;
}

void JZQPImagePickerController::setNaviBgColor(rt::Ref<UIColor> color)
{
    m_naviBgColor = std::move(color);
    navigationBar()->setBarTintColor(m_naviBgColor);
}

void JZQPImagePickerController::setNaviTitleColor(rt::Ref<UIColor> color)
{
    m_naviTitleColor = std::move(color);
    navigationBar()->setTitleTextAttributes(jzqpTitleAttributes(m_naviTitleColor, m_naviTitleFont));
}

void JZQPImagePickerController::setNaviTitleFont(rt::Ref<UIFont> font)
{
    m_naviTitleFont = std::move(font);
    navigationBar()->setTitleTextAttributes(jzqpTitleAttributes(m_naviTitleColor, m_naviTitleFont));
}

void JZQPImagePickerController::setBarItemTextColor(rt::Ref<UIColor> color)
{
    m_barItemTextColor = std::move(color);
    UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses({ JZQPImagePickerController::staticClass() })
        ->setTitleTextAttributes(
            jzqpTitleAttributes(m_barItemTextColor, m_barItemTextFont), UIControlStateNormal);
}

void JZQPImagePickerController::setBarItemTextFont(rt::Ref<UIFont> font)
{
    m_barItemTextFont = std::move(font);
    UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses({ JZQPImagePickerController::staticClass() })
        ->setTitleTextAttributes(
            jzqpTitleAttributes(m_barItemTextColor, m_barItemTextFont), UIControlStateNormal);
}

void JZQPImagePickerController::setIconThemeColor(rt::Ref<UIColor> color)
{
    m_iconThemeColor = std::move(color);
    configDefaultImageName();
}

void JZQPImagePickerController::setPreferredLanguage(std::string language)
{
    m_preferredLanguage = std::move(language);
    JZQPImagePickerConfig::sharedInstance()->setPreferredLanguage(m_preferredLanguage);
    configDefaultBtnTitle();
}

void JZQPImagePickerController::setLanguageBundle(rt::Ref<NSBundle> bundle)
{
    m_languageBundle = std::move(bundle);
    JZQPImagePickerConfig::sharedInstance()->setLanguageBundle(m_languageBundle);
    configDefaultBtnTitle();
}

void JZQPImagePickerController::setTakePictureImageName(std::string name)
{
    m_takePictureImageName = std::move(name);
    m_takePictureImage = UIImageMyBundle::imageNamedFromMyBundle(m_takePictureImageName);
}

void JZQPImagePickerController::setPhotoSelImageName(std::string name)
{
    m_photoSelImageName = std::move(name);
    m_photoSelImage = UIImageMyBundle::imageNamedFromMyBundle(m_photoSelImageName);
}

void JZQPImagePickerController::setPhotoDefImageName(std::string name)
{
    m_photoDefImageName = std::move(name);
    m_photoDefImage = UIImageMyBundle::imageNamedFromMyBundle(m_photoDefImageName);
}

void JZQPImagePickerController::setPhotoOriginSelImageName(std::string name)
{
    m_photoOriginSelImageName = std::move(name);
    m_photoOriginSelImage = UIImageMyBundle::imageNamedFromMyBundle(m_photoOriginSelImageName);
}

void JZQPImagePickerController::setPhotoOriginDefImageName(std::string name)
{
    m_photoOriginDefImageName = std::move(name);
    m_photoOriginDefImage = UIImageMyBundle::imageNamedFromMyBundle(m_photoOriginDefImageName);
}

void JZQPImagePickerController::setPhotoPreviewOriginDefImageName(std::string name)
{
    m_photoPreviewOriginDefImageName = std::move(name);
    m_photoPreviewOriginDefImage = UIImageMyBundle::imageNamedFromMyBundle(m_photoPreviewOriginDefImageName);
}

void JZQPImagePickerController::setPhotoNumberIconImageName(std::string name)
{
    m_photoNumberIconImageName = std::move(name);
    m_photoNumberIconImage = UIImageMyBundle::imageNamedFromMyBundle(m_photoNumberIconImageName);
}

void JZQPImagePickerController::setPickerDelegate(const rt::Id& delegate)
{
    m_pickerDelegate = delegate;
    JZQPImageManager::manager()->setPickerDelegate(delegate);
}

void JZQPImagePickerController::setAdapter(rt::Ref<iOS14GalleryAdapter> adapter)
{
    m_adapter = std::move(adapter);
}

// ---- Defaults

void JZQPImagePickerController::configDefaultSetting()
{
    setTimeout(15);
    setPhotoWidth(828);
    setPhotoPreviewMaxWidth(600);
    setNaviTitleColor(UIColor::whiteColor());
    setNaviTitleFont(UIFont::systemFontOfSize(17));
    setBarItemTextFont(UIFont::systemFontOfSize(15));
    setBarItemTextColor(UIColor::whiteColor());
    setAllowPreview(true);
    setStatusBarStyle(1);
    setCannotSelectLayerColor(UIColor::colorWithWhite(1, 0.8));
    setIconThemeColor(UIColor::colorWithRed(31 / 255.0, 185 / 255.0, 34 / 255.0, 1));
    configDefaultBtnTitle();
    CGSize size = view()->bounds().size;
    double side = std::min(size.width, size.height) * 2 / 3;
    setCropRect(CGRectMake((size.width - side) / 2, (size.height - side) / 2, side, side));
}

void JZQPImagePickerController::configDefaultImageName()
{
    setTakePictureImageName("takePicture80");
    setPhotoSelImageName("photo_sel_photoPickerVc");
    setPhotoDefImageName("new_origin_unselected");
    setPhotoNumberIconImage(createImageWithColor(nullptr, CGSizeMake(48, 48), 24));
    setPhotoPreviewOriginDefImageName("preview_original_def");
    setPhotoOriginDefImageName("new_origin_unselected");
    setPhotoOriginSelImageName("new_origin_selected");
}

void JZQPImagePickerController::configDefaultBtnTitle()
{
    auto gallery = rt::dynamicCast<PGGalleryOption>(JZQPImageManager::manager()->option());
    auto confirm = gallery ? gallery->confirmText() : nullptr;
    m_doneBtnTitleStr
        = confirm && confirm->length() > 0 ? confirm->utf8() : NSBundleJZQPImagePicker::localized("Done");
    m_cancelBtnTitleStr = NSBundleJZQPImagePicker::localized("Cancel");
    m_previewBtnTitleStr = NSBundleJZQPImagePicker::localized("Preview");
    m_fullImageBtnTitleStr = NSBundleJZQPImagePicker::localized("Full image");
    m_settingBtnTitleStr = NSBundleJZQPImagePicker::localized("Setting");
    m_processHintStr = NSBundleJZQPImagePicker::localized("Processing...");
}

// ---- View

void JZQPImagePickerController::viewDidLoad()
{
    UINavigationController::viewDidLoad();
    auto application = UIApplication::sharedApplication();
    m_needShowStatusBar = !application->isStatusBarHidden();
    view()->setBackgroundColor(UIColor::whiteColor());

    auto bar = navigationBar();
    bar->setBarStyle(UIBarStyleBlack);
    bar->setTranslucent(false);
    auto back = UIImage::imageNamed("navi_back");
    bar->setBackIndicatorImage(back);
    bar->setBackIndicatorTransitionMaskImage(back);
    bar->setBarTintColor(jzqpBarGrey());
    bar->setTintColor(UIColor::whiteColor());
    JZQPImageManager::manager()->setShouldFixOrientation(false);

    m_okNormal = UIColor::whiteColor();
    m_okDisabled = UIColor::grayColor();
    setAutomaticallyAdjustsScrollViewInsets(false);
    if (m_needShowStatusBar)
        application->setStatusBarHidden(false);

    if (UIDevice::currentDevice()->isSystemVersionAtLeast(15)) {
        auto appearance = rt::make<UINavigationBarAppearance>();
        appearance->configureWithOpaqueBackground();
        appearance->setBackgroundColor(jzqpBarGrey());
        appearance->setShadowColor(UIColor::clearColor());
        appearance->setTitleTextAttributes(
            jzqpTitleAttributes(UIColor::whiteColor(), UIFont::systemFontOfSize(17)));
        auto buttons = UIBarButtonItemAppearance::initWithStyle(UIBarButtonItemAppearanceStylePlain);
        buttons->normal()->setTitleTextAttributes(
            jzqpTitleAttributes(UIColor::whiteColor(), UIFont::systemFontOfSize(15)));
        appearance->setButtonAppearance(buttons);
        appearance->setDoneButtonAppearance(buttons);
        appearance->setBackButtonAppearance(buttons);
        bar->setStandardAppearance(appearance);
        bar->setScrollEdgeAppearance(appearance);
        bar->setCompactAppearance(appearance);
        bar->setCompactScrollEdgeAppearance(appearance);
    }
}

void JZQPImagePickerController::viewWillDisappear(bool animated)
{
    UINavigationController::viewWillDisappear(animated);
    hideProgressHUD();
}

UIStatusBarStyle JZQPImagePickerController::preferredStatusBarStyle()
{
    return static_cast<UIStatusBarStyle>(m_statusBarStyle);
}

void JZQPImagePickerController::viewWillTransitionToSize(CGSize, UIViewControllerTransitionCoordinator*)
{
    // The picker keeps its pages as they are.
}

void JZQPImagePickerController::pushViewController(
    const rt::Ref<UIViewController>& controller, bool animated, std::function<void()> completion)
{
    if (controller)
        controller->setAutomaticallyAdjustsScrollViewInsets(false);
    UINavigationController::pushViewController(controller, animated, std::move(completion));
}

// ---- Alerts and the overlay

rt::Ref<UIAlertController> JZQPImagePickerController::showAlertWithTitle(std::string_view title)
{
    auto alert = UIAlertController::alertControllerWithTitle(
        std::string(title), std::nullopt, UIAlertControllerStyleAlert);
    alert->addAction(
        UIAlertAction::action(NSBundleJZQPImagePicker::localized("OK"), UIAlertActionStyleDefault));
    presentViewController(alert, true);
    return alert;
}

void JZQPImagePickerController::hideAlertView(const rt::Ref<UIAlertController>& alert)
{
    if (alert)
        alert->dismissViewController(true);
}

void JZQPImagePickerController::showProgressHUD(bool)
{
    // The overlay stays until hideProgressHUD whatever the timeout says, so nothing is scheduled
    // for it: a pending step would keep the main loop busy (and a run from ending) for the
    // timeout's seconds after the overlay has long gone.
    m_hud.build(m_processHintStr);
    m_hud.show();
    layoutProgressHUD();
}

void JZQPImagePickerController::viewDidLayoutSubviews()
{
    UINavigationController::viewDidLayoutSubviews();
    layoutProgressHUD();
}

void JZQPImagePickerController::layoutProgressHUD()
{
    if (m_hud.isBuilt())
        m_hud.layout(view()->bounds().size);
}

void JZQPImagePickerController::hideProgressHUD()
{
    m_hud.hide();
}

bool JZQPImagePickerController::isProgressHUDShown() const
{
    return m_hud.isShown();
}

// ---- Selection

void JZQPImagePickerController::addSelectedModel(const rt::Ref<JZQPAssetModel>& model)
{
    if (!model)
        return;
    m_selectedModels.push_back(model);
    if (model->asset())
        m_selectedAssetIds.push_back(JZQPImageManager::getAssetIdentifier(model->asset().get()));
}

void JZQPImagePickerController::removeSelectedModel(const rt::Ref<JZQPAssetModel>& model)
{
    if (!model)
        return;
    std::erase(m_selectedModels, model);
    if (model->asset())
        std::erase(m_selectedAssetIds, JZQPImageManager::getAssetIdentifier(model->asset().get()));
}

rt::Ref<UIImage> JZQPImagePickerController::createImageWithColor(
    rt::Ref<UIColor> color, CGSize size, double radius) const
{
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || !std::isfinite(radius))
        return nullptr;
    if (!color)
        color = m_iconThemeColor ? m_iconThemeColor : UIColor::clearColor();
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, 0))
        return nullptr;
    CGContextRef context = UIGraphicsGetCurrentContext();
    double corner = std::clamp(radius, 0.0, std::min(size.width, size.height) / 2);
    CGContextAddPath(context,
        CGPathCreateWithRoundedRect(CGRectMake(0, 0, size.width, size.height), corner, corner, nullptr));
    CGContextSetFillColorWithColor(context, color->CGColor());
    CGContextFillPath(context);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// ---- Cancel and settings

void JZQPImagePickerController::cancelButtonClick()
{
    if (!m_autoDismiss) {
        callDelegateMethod();
        return;
    }
    rt::Ref<JZQPImagePickerController> self(this);
    dismissViewController(true, [self] { self->callDelegateMethod(); });
}

void JZQPImagePickerController::callDelegateMethod()
{
    auto delegate = pickerDelegate();
    auto cancelled = rt::sel("qp_imagePickerControllerDidCancel:");
    if (delegate && rt::respondsTo(delegate, cancelled))
        rt::send<void>(delegate, cancelled, rt::Id(rt::Ref<JZQPImagePickerController>(this)));
    if (auto handle = imagePickerControllerDidCancelHandle())
        handle->call();
}

void JZQPImagePickerController::settingBtnClick()
{
    UIApplication::sharedApplication()->openURL(NSURL::URLWithString(UIApplicationOpenSettingsURLString));
}

// ---- The rectangle crop and the preview-rooted modes

void JZQPImagePickerController::setAllowCrop(bool allow)
{
    // The crop cuts one picture: with several to pick it stays off.
    m_allowCrop = m_maxImagesCount > 1 ? false : allow;
    if (allow) {
        setAllowPickingOriginalPhoto(false);
        setAllowPickingGif(false);
    }
}

void JZQPImagePickerController::setCropRect(CGRect rect)
{
    m_cropRect = rect;
    m_cropRectPortrait = rect;
    double height = UIViewJZLayout::jzqp_height(view().get());
    double side = rect.size.width;
    m_cropRectLandscape = CGRectMake((height - side) / 2, rect.origin.x, side, side);
}

void JZQPImagePickerController::setCircleCropRadius(long radius)
{
    // A negative radius is no circle: held to 0.
    m_circleCropRadius = std::max(radius, 0L);
    // In double precision: a huge radius must not wrap when doubled.
    double r = static_cast<double>(m_circleCropRadius);
    double width = UIViewJZLayout::jzqp_width(view().get());
    double height = UIViewJZLayout::jzqp_height(view().get());
    setCropRect(CGRectMake(width / 2 - r, height / 2 - r, 2 * r, 2 * r));
}

void JZQPImagePickerController::removeSelectedAssetAtIndex(size_t index)
{
    if (index < m_selectedAssets.size())
        m_selectedAssets.erase(m_selectedAssets.begin() + static_cast<std::ptrdiff_t>(index));
}

rt::Ref<JZQPPhotoPreviewController> JZQPImagePickerController::setUpWithPreview(
    std::vector<rt::Ref<PHAsset>> assets)
{
    m_didSetUp = true;
    auto preview = rt::make<JZQPPhotoPreviewController>();
    addChildViewController(preview);
    preview->didMoveToParentViewController(this);
    setSelectedAssets(std::move(assets));
    return preview;
}

rt::Ref<JZQPImagePickerController> JZQPImagePickerController::initWithSelectedAssets(
    std::vector<rt::Ref<PHAsset>> assets, std::vector<rt::Ref<UIImage>> photos, long index)
{
    auto picker = rt::make<JZQPImagePickerController>();
    picker->setUpPreviewOnly(std::move(assets), std::move(photos), index);
    return picker;
}

void JZQPImagePickerController::setUpPreviewOnly(
    std::vector<rt::Ref<PHAsset>> assets, std::vector<rt::Ref<UIImage>> photos, long index)
{
    if (m_didSetUp)
        return;
    auto preview = setUpWithPreview(std::move(assets));
    setAllowPickingOriginalPhoto(allowPickingOriginalPhoto());
    configDefaultSetting();
    preview->setPhotos(std::move(photos));
    preview->setCurrentIndex(index);
    rt::Weak<JZQPImagePickerController> weak(this);
    preview->setDoneButtonClickBlockWithPreviewType(
        rt::Block::make([weak](rt::Id photos, rt::Id assets, bool original) {
            auto self = weak.lock();
            if (!self)
                return;
            // The result goes out once the picker is gone; the completion keeps the picker (and
            // its handle) until then.
            self->dismissViewController(true, [self, photos, assets, original] {
                if (auto handle = self->didFinishPickingPhotosHandle())
                    handle->call(photos, assets, original);
            });
        }));
}

rt::Ref<JZQPImagePickerController> JZQPImagePickerController::initCropTypeWithAsset(
    rt::Ref<PHAsset> asset, rt::Ref<UIImage> photo, rt::Ref<rt::Block> completion)
{
    auto picker = rt::make<JZQPImagePickerController>();
    picker->setUpCropType(std::move(asset), std::move(photo), std::move(completion));
    return picker;
}

void JZQPImagePickerController::setUpCropType(
    rt::Ref<PHAsset> asset, rt::Ref<UIImage> photo, rt::Ref<rt::Block> completion)
{
    if (m_didSetUp)
        return;
    auto preview = setUpWithPreview({});
    setMaxImagesCount(1);
    setAllowCrop(true);
    setSelectedAssets({ std::move(asset) });
    configDefaultSetting();
    std::vector<rt::Ref<UIImage>> photos;
    if (photo)
        photos.push_back(std::move(photo));
    preview->setPhotos(std::move(photos));
    preview->setIsCropImage(true);
    preview->setCurrentIndex(0);
    rt::Weak<JZQPImagePickerController> weak(this);
    preview->setDoneButtonClickBlockCropMode(rt::Block::make([weak, completion](rt::Id image, rt::Id asset) {
        auto self = weak.lock();
        if (!self)
            return;
        self->dismissViewController(true, [self, completion, image, asset] {
            if (completion)
                completion->call(image, asset);
        });
    }));
}

namespace {

// The runtime's alloc makes a bare picker; each init sets that one up and answers it.
rt::Ref<JZQPImagePickerController> jzqpInitFull(
    JZQPImagePickerController* self, long count, long columns, rt::Object* delegate, bool push)
{
    self->setUp(count, columns, rt::Id(delegate), push);
    return rt::Ref<JZQPImagePickerController>(self);
}

rt::Ref<JZQPImagePickerController> jzqpInitCountColumnsDelegate(
    JZQPImagePickerController* self, long count, long columns, rt::Object* delegate)
{
    return jzqpInitFull(self, count, columns, delegate, true);
}

rt::Ref<JZQPImagePickerController> jzqpInitCountDelegate(
    JZQPImagePickerController* self, long count, rt::Object* delegate)
{
    return jzqpInitFull(self, count, 4, delegate, true);
}

rt::Ref<JZQPImagePickerController> jzqpInitPlain(JZQPImagePickerController* self)
{
    return jzqpInitFull(self, 9, 4, nullptr, true);
}

template <class T> std::vector<rt::Ref<T>> jzqpArrayOf(const NSArray* array)
{
    std::vector<rt::Ref<T>> items;
    if (array)
        for (const auto& item : *array)
            if (auto typed = rt::dynamicCast<T>(item))
                items.push_back(std::move(typed));
    return items;
}

rt::Ref<JZQPImagePickerController> jzqpInitPreviewOnly(
    JZQPImagePickerController* self, NSArray* assets, NSArray* photos, long index)
{
    self->setUpPreviewOnly(jzqpArrayOf<PHAsset>(assets), jzqpArrayOf<UIImage>(photos), index);
    return rt::Ref<JZQPImagePickerController>(self);
}

rt::Ref<JZQPImagePickerController> jzqpInitCropType(
    JZQPImagePickerController* self, PHAsset* asset, UIImage* photo, rt::Block* completion)
{
    self->setUpCropType(rt::Ref<PHAsset>(asset), rt::Ref<UIImage>(photo), rt::Ref<rt::Block>(completion));
    return rt::Ref<JZQPImagePickerController>(self);
}

rt::Ref<UIAlertController> jzqpShowAlert(JZQPImagePickerController* self, NSString* title)
{
    return self->showAlertWithTitle(title ? title->utf8() : std::string());
}

} // namespace

RT_IMPLEMENT(JZQPImagePickerController)
{
    JZQPImagePickerControllerDelegate();
    cls.method<&jzqpInitFull>("initWithMaxImagesCount:columnNumber:delegate:pushPhotoPickerVc:");
    cls.method<&jzqpInitCountColumnsDelegate>("initWithMaxImagesCount:columnNumber:delegate:");
    cls.method<&jzqpInitCountDelegate>("initWithMaxImagesCount:delegate:");
    cls.method<&jzqpInitPlain>("init");
    cls.method<&jzqpInitPreviewOnly>("initWithSelectedAssets:selectedPhotos:index:");
    cls.method<&jzqpInitCropType>("initCropTypeWithAsset:photo:completion:");
    cls.property<&JZQPImagePickerController::allowCrop, &JZQPImagePickerController::setAllowCrop>(
        "allowCrop");
    cls.property<&JZQPImagePickerController::cropRect, &JZQPImagePickerController::setCropRect>("cropRect");
    cls.property<&JZQPImagePickerController::circleCropRadius,
        &JZQPImagePickerController::setCircleCropRadius>("circleCropRadius");
    cls.property<&JZQPImagePickerController::needCircleCrop, &JZQPImagePickerController::setNeedCircleCrop>(
        "needCircleCrop");
    cls.property<&JZQPImagePickerController::cropViewSettingBlock,
        &JZQPImagePickerController::setCropViewSettingBlock>("cropViewSettingBlock", rt::Ownership::Copy);
    cls.method<&JZQPImagePickerController::cancelButtonClick>("cancelButtonClick");
    cls.method<&JZQPImagePickerController::callDelegateMethod>("callDelegateMethod");
    cls.method<&JZQPImagePickerController::settingBtnClick>("settingBtnClick");
    cls.method<&JZQPImagePickerController::observeAuthrizationStatusChange>(
        "observeAuthrizationStatusChange");
    cls.method<&JZQPImagePickerController::pushPhotoPickerVc>("pushPhotoPickerVc");
    cls.method<&jzqpShowAlert>("showAlertWithTitle:");
    cls.method<&JZQPImagePickerController::hideAlertView>("hideAlertView:");
    cls.method<static_cast<void (JZQPImagePickerController::*)()>(
        &JZQPImagePickerController::showProgressHUD)>("showProgressHUD");
    cls.method<&JZQPImagePickerController::hideProgressHUD>("hideProgressHUD");
    cls.method<&JZQPImagePickerController::addSelectedModel>("addSelectedModel:");
    cls.method<&JZQPImagePickerController::removeSelectedModel>("removeSelectedModel:");
    cls.property<&JZQPImagePickerController::maxImagesCount, &JZQPImagePickerController::setMaxImagesCount>(
        "maxImagesCount");
    cls.property<&JZQPImagePickerController::minImagesCount, &JZQPImagePickerController::setMinImagesCount>(
        "minImagesCount");
    cls.property<&JZQPImagePickerController::columnNumber, &JZQPImagePickerController::setColumnNumber>(
        "columnNumber");
    cls.property<&JZQPImagePickerController::timeout, &JZQPImagePickerController::setTimeout>("timeout");
    cls.property<&JZQPImagePickerController::photoWidth, &JZQPImagePickerController::setPhotoWidth>(
        "photoWidth");
    cls.property<&JZQPImagePickerController::photoPreviewMaxWidth,
        &JZQPImagePickerController::setPhotoPreviewMaxWidth>("photoPreviewMaxWidth");
    cls.property<&JZQPImagePickerController::allowPickingImage,
        &JZQPImagePickerController::setAllowPickingImage>("allowPickingImage");
    cls.property<&JZQPImagePickerController::allowPickingVideo,
        &JZQPImagePickerController::setAllowPickingVideo>("allowPickingVideo");
    cls.property<&JZQPImagePickerController::autoDismiss, &JZQPImagePickerController::setAutoDismiss>(
        "autoDismiss");
    cls.property<&JZQPImagePickerController::pickerDelegate, &JZQPImagePickerController::setPickerDelegate>(
        "pickerDelegate", rt::Ownership::Weak);
    cls.property<&JZQPImagePickerController::iconThemeColor, &JZQPImagePickerController::setIconThemeColor>(
        "iconThemeColor", rt::Ownership::Strong);
    cls.property<&JZQPImagePickerController::navLeftBarButtonSettingBlock,
        &JZQPImagePickerController::setNavLeftBarButtonSettingBlock>(
        "navLeftBarButtonSettingBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::photoPickerPageUIConfigBlock,
        &JZQPImagePickerController::setPhotoPickerPageUIConfigBlock>(
        "photoPickerPageUIConfigBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::photoPreviewPageUIConfigBlock,
        &JZQPImagePickerController::setPhotoPreviewPageUIConfigBlock>(
        "photoPreviewPageUIConfigBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::videoPreviewPageUIConfigBlock,
        &JZQPImagePickerController::setVideoPreviewPageUIConfigBlock>(
        "videoPreviewPageUIConfigBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::gifPreviewPageUIConfigBlock,
        &JZQPImagePickerController::setGifPreviewPageUIConfigBlock>(
        "gifPreviewPageUIConfigBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::assetCellDidSetModelBlock,
        &JZQPImagePickerController::setAssetCellDidSetModelBlock>(
        "assetCellDidSetModelBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::albumCellDidSetModelBlock,
        &JZQPImagePickerController::setAlbumCellDidSetModelBlock>(
        "albumCellDidSetModelBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::photoPickerPageDidLayoutSubviewsBlock,
        &JZQPImagePickerController::setPhotoPickerPageDidLayoutSubviewsBlock>(
        "photoPickerPageDidLayoutSubviewsBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::photoPreviewPageDidLayoutSubviewsBlock,
        &JZQPImagePickerController::setPhotoPreviewPageDidLayoutSubviewsBlock>(
        "photoPreviewPageDidLayoutSubviewsBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::videoPreviewPageDidLayoutSubviewsBlock,
        &JZQPImagePickerController::setVideoPreviewPageDidLayoutSubviewsBlock>(
        "videoPreviewPageDidLayoutSubviewsBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::gifPreviewPageDidLayoutSubviewsBlock,
        &JZQPImagePickerController::setGifPreviewPageDidLayoutSubviewsBlock>(
        "gifPreviewPageDidLayoutSubviewsBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::assetCellDidLayoutSubviewsBlock,
        &JZQPImagePickerController::setAssetCellDidLayoutSubviewsBlock>(
        "assetCellDidLayoutSubviewsBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::albumCellDidLayoutSubviewsBlock,
        &JZQPImagePickerController::setAlbumCellDidLayoutSubviewsBlock>(
        "albumCellDidLayoutSubviewsBlock", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::didFinishPickingPhotosHandle,
        &JZQPImagePickerController::setDidFinishPickingPhotosHandle>(
        "didFinishPickingPhotosHandle", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::didFinishPickingPhotosWithInfosHandle,
        &JZQPImagePickerController::setDidFinishPickingPhotosWithInfosHandle>(
        "didFinishPickingPhotosWithInfosHandle", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::imagePickerControllerDidCancelHandle,
        &JZQPImagePickerController::setImagePickerControllerDidCancelHandle>(
        "imagePickerControllerDidCancelHandle", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::didFinishPickingVideoHandle,
        &JZQPImagePickerController::setDidFinishPickingVideoHandle>(
        "didFinishPickingVideoHandle", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerController::didFinishPickingGifImageHandle,
        &JZQPImagePickerController::setDidFinishPickingGifImageHandle>(
        "didFinishPickingGifImageHandle", rt::Ownership::Copy);
}
