// The media picker: the navigation controller the gallery plug-in presents. It carries every setting
// of a pick, keeps the selection, copies the settings the asset manager needs into JZQPImageManager
// and JZQPImagePickerConfig as they are set (so the latest picker decides them for the process),
// shows the access tip while photo access is missing (polling every 0.2 s while undetermined) and
// pushes the album grid on the camera roll once access is there. The pages it hosts read the
// settings through their navigation controller and report to its delegate. Main thread only.
//
// Clamps: columns 2...6, preview width 500...800, timeout 5...60 s, and a maximum below 1 given to
// an initialiser becomes 9; sizes and times that are not finite keep the previous setting.
#pragma once

#include "picker/JZQPAlbumPickerController.h"
#include "picker/JZQPAssetModel.h"
#include "picker/JZQPImagePickerControllerDelegate.h"
#include "picker/JZQPPhotoPickerController.h"
#include "picker/JZQPProcessingOverlay.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/photos/PHAsset.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/NSTimer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"

#include <string>
#include <vector>

class iOS14GalleryAdapter;
class JZQPPhotoPreviewController;

class JZQPImagePickerController : public UINavigationController {
    RT_CLASS(JZQPImagePickerController, UINavigationController)
public:
    JZQPImagePickerController() = default;
    ~JZQPImagePickerController() override;

    // The designated initialiser: the album list as root, the count (below 1: 9), the delegate
    // (also the manager's), the defaults; then the grid when access is there, else the tip.
    static rt::Ref<JZQPImagePickerController> initWithMaxImagesCount(
        long maxImagesCount, long columnNumber, rt::Id delegate, bool pushPhotoPickerVc);
    static rt::Ref<JZQPImagePickerController> initWithMaxImagesCount(
        long maxImagesCount, long columnNumber, rt::Id delegate)
    {
        return initWithMaxImagesCount(maxImagesCount, columnNumber, std::move(delegate), true);
    }
    static rt::Ref<JZQPImagePickerController> initWithMaxImagesCount(long maxImagesCount, rt::Id delegate)
    {
        return initWithMaxImagesCount(maxImagesCount, 4, std::move(delegate), true);
    }
    static rt::Ref<JZQPImagePickerController> init() { return initWithMaxImagesCount(9, 4, nullptr, true); }
    // What each initialiser does to a bare picker (the runtime's alloc, then one of its inits);
    // nothing the second time.
    void setUp(long maxImagesCount, long columnNumber, rt::Id delegate, bool pushPhotoPickerVc);

    // ---- Selection and limits
    long maxImagesCount() const { return m_maxImagesCount; }
    // A value above 0 also sets showSelectBtn.
    void setMaxImagesCount(long count);
    long minImagesCount() const { return m_minImagesCount; }
    void setMinImagesCount(long count) { m_minImagesCount = count; }
    bool alwaysEnableDoneBtn() const { return m_alwaysEnableDoneBtn; }
    void setAlwaysEnableDoneBtn(bool enable) { m_alwaysEnableDoneBtn = enable; }
    const std::vector<rt::Ref<PHAsset>>& selectedAssets() const { return m_selectedAssets; }
    // Rebuilds selectedModels and selectedAssetIds from the assets, in order.
    void setSelectedAssets(std::vector<rt::Ref<PHAsset>> assets);
    const std::vector<rt::Ref<JZQPAssetModel>>& selectedModels() const { return m_selectedModels; }
    void setSelectedModels(std::vector<rt::Ref<JZQPAssetModel>> models)
    {
        m_selectedModels = std::move(models);
    }
    const std::vector<std::string>& selectedAssetIds() const { return m_selectedAssetIds; }
    void setSelectedAssetIds(std::vector<std::string> ids) { m_selectedAssetIds = std::move(ids); }
    bool showSelectBtn() const { return m_showSelectBtn; }
    // Cannot be cleared while maxImagesCount is above 1.
    void setShowSelectBtn(bool show);
    bool showSelectedIndex() const { return m_showSelectedIndex; }
    // Setting it makes photoSelImage a 48 x 48 circle of iconThemeColor.
    void setShowSelectedIndex(bool show);
    bool showPhotoCannotSelectLayer() const { return m_showPhotoCannotSelectLayer; }
    void setShowPhotoCannotSelectLayer(bool show);
    const rt::Ref<UIColor>& cannotSelectLayerColor() const { return m_cannotSelectLayerColor; }
    void setCannotSelectLayerColor(rt::Ref<UIColor> color) { m_cannotSelectLayerColor = std::move(color); }
    long minPhotoWidthSelectable() const { return m_minPhotoWidthSelectable; }
    void setMinPhotoWidthSelectable(long width);
    long minPhotoHeightSelectable() const { return m_minPhotoHeightSelectable; }
    void setMinPhotoHeightSelectable(long height);
    bool hideWhenCanNotSelect() const { return m_hideWhenCanNotSelect; }
    void setHideWhenCanNotSelect(bool hide);

    // ---- Media kinds and behaviour
    bool allowPickingImage() const { return m_allowPickingImage; }
    // Clearing it also clears allowTakePicture.
    void setAllowPickingImage(bool allow);
    bool allowPickingVideo() const { return m_allowPickingVideo; }
    // Clearing it also clears allowTakeVideo.
    void setAllowPickingVideo(bool allow);
    bool allowPickingOriginalPhoto() const { return m_allowPickingOriginalPhoto; }
    void setAllowPickingOriginalPhoto(bool allow) { m_allowPickingOriginalPhoto = allow; }
    bool allowPickingMultipleVideo() const { return m_allowPickingMultipleVideo; }
    void setAllowPickingMultipleVideo(bool allow) { m_allowPickingMultipleVideo = allow; }
    bool allowPickingGif() const { return m_allowPickingGif; }
    void setAllowPickingGif(bool allow) { m_allowPickingGif = allow; }
    bool allowTakePicture() const { return m_allowTakePicture; }
    void setAllowTakePicture(bool allow) { m_allowTakePicture = allow; }
    bool allowTakeVideo() const { return m_allowTakeVideo; }
    void setAllowTakeVideo(bool allow) { m_allowTakeVideo = allow; }
    double videoMaximumDuration() const { return m_videoMaximumDuration; }
    void setVideoMaximumDuration(double seconds);
    bool allowPreview() const { return m_allowPreview; }
    void setAllowPreview(bool allow) { m_allowPreview = allow; }
    bool autoDismiss() const { return m_autoDismiss; }
    void setAutoDismiss(bool dismiss) { m_autoDismiss = dismiss; }
    bool onlyReturnAsset() const { return m_onlyReturnAsset; }
    void setOnlyReturnAsset(bool only) { m_onlyReturnAsset = only; }
    bool isSelectOriginalPhoto() const { return m_isSelectOriginalPhoto; }
    void setIsSelectOriginalPhoto(bool select) { m_isSelectOriginalPhoto = select; }
    bool sortAscendingByModificationDate() const { return m_sortAscendingByModificationDate; }
    void setSortAscendingByModificationDate(bool ascending);
    // Takes the system camera picker ("v@?@").
    const rt::Ref<rt::Block>& uiImagePickerControllerSettingBlock() const
    {
        return m_uiImagePickerSettingBlock;
    }
    void setUiImagePickerControllerSettingBlock(rt::Ref<rt::Block> block)
    {
        m_uiImagePickerSettingBlock = std::move(block);
    }

    // ---- Sizes and times
    double photoWidth() const { return m_photoWidth; }
    void setPhotoWidth(double width);
    double photoPreviewMaxWidth() const { return m_photoPreviewMaxWidth; }
    void setPhotoPreviewMaxWidth(double width);
    long timeout() const { return m_timeout; }
    void setTimeout(long seconds);
    long columnNumber() const { return m_columnNumber; }
    // Also handed to the first child controller and to the manager.
    void setColumnNumber(long columns);

    // ---- Appearance
    long statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(long style) { m_statusBarStyle = style; }
    bool isStatusBarDefault() const { return m_isStatusBarDefault; }
    void setIsStatusBarDefault(bool isDefault);
    bool needShowStatusBar() const { return m_needShowStatusBar; }
    void setNeedShowStatusBar(bool show) { m_needShowStatusBar = show; }
    const rt::Ref<UIColor>& naviBgColor() const { return m_naviBgColor; }
    void setNaviBgColor(rt::Ref<UIColor> color);
    const rt::Ref<UIColor>& naviTitleColor() const { return m_naviTitleColor; }
    void setNaviTitleColor(rt::Ref<UIColor> color);
    const rt::Ref<UIFont>& naviTitleFont() const { return m_naviTitleFont; }
    void setNaviTitleFont(rt::Ref<UIFont> font);
    const rt::Ref<UIColor>& barItemTextColor() const { return m_barItemTextColor; }
    void setBarItemTextColor(rt::Ref<UIColor> color);
    const rt::Ref<UIFont>& barItemTextFont() const { return m_barItemTextFont; }
    void setBarItemTextFont(rt::Ref<UIFont> font);
    const rt::Ref<UIColor>& oKButtonTitleColorNormal() const { return m_okNormal; }
    void setOKButtonTitleColorNormal(rt::Ref<UIColor> color) { m_okNormal = std::move(color); }
    const rt::Ref<UIColor>& oKButtonTitleColorDisabled() const { return m_okDisabled; }
    void setOKButtonTitleColorDisabled(rt::Ref<UIColor> color) { m_okDisabled = std::move(color); }
    const rt::Ref<UIColor>& iconThemeColor() const { return m_iconThemeColor; }
    // Runs configDefaultImageName again.
    void setIconThemeColor(rt::Ref<UIColor> color);

    const std::string& doneBtnTitleStr() const { return m_doneBtnTitleStr; }
    void setDoneBtnTitleStr(std::string title) { m_doneBtnTitleStr = std::move(title); }
    const std::string& cancelBtnTitleStr() const { return m_cancelBtnTitleStr; }
    void setCancelBtnTitleStr(std::string title) { m_cancelBtnTitleStr = std::move(title); }
    const std::string& previewBtnTitleStr() const { return m_previewBtnTitleStr; }
    void setPreviewBtnTitleStr(std::string title) { m_previewBtnTitleStr = std::move(title); }
    const std::string& fullImageBtnTitleStr() const { return m_fullImageBtnTitleStr; }
    void setFullImageBtnTitleStr(std::string title) { m_fullImageBtnTitleStr = std::move(title); }
    const std::string& settingBtnTitleStr() const { return m_settingBtnTitleStr; }
    void setSettingBtnTitleStr(std::string title) { m_settingBtnTitleStr = std::move(title); }
    const std::string& processHintStr() const { return m_processHintStr; }
    void setProcessHintStr(std::string hint) { m_processHintStr = std::move(hint); }
    // Copied into the shared configuration; the button titles are then made again.
    const std::string& preferredLanguage() const { return m_preferredLanguage; }
    void setPreferredLanguage(std::string language);
    const rt::Ref<NSBundle>& languageBundle() const { return m_languageBundle; }
    void setLanguageBundle(rt::Ref<NSBundle> bundle);

    // ---- Images: each name setter also loads the image of that name (imageNamedFromMyBundle).
    const std::string& takePictureImageName() const { return m_takePictureImageName; }
    void setTakePictureImageName(std::string name);
    const std::string& photoSelImageName() const { return m_photoSelImageName; }
    void setPhotoSelImageName(std::string name);
    const std::string& photoDefImageName() const { return m_photoDefImageName; }
    void setPhotoDefImageName(std::string name);
    const std::string& photoOriginSelImageName() const { return m_photoOriginSelImageName; }
    void setPhotoOriginSelImageName(std::string name);
    const std::string& photoOriginDefImageName() const { return m_photoOriginDefImageName; }
    void setPhotoOriginDefImageName(std::string name);
    const std::string& photoPreviewOriginDefImageName() const { return m_photoPreviewOriginDefImageName; }
    void setPhotoPreviewOriginDefImageName(std::string name);
    const std::string& photoNumberIconImageName() const { return m_photoNumberIconImageName; }
    void setPhotoNumberIconImageName(std::string name);
    const rt::Ref<UIImage>& takePictureImage() const { return m_takePictureImage; }
    void setTakePictureImage(rt::Ref<UIImage> image) { m_takePictureImage = std::move(image); }
    const rt::Ref<UIImage>& photoSelImage() const { return m_photoSelImage; }
    void setPhotoSelImage(rt::Ref<UIImage> image) { m_photoSelImage = std::move(image); }
    const rt::Ref<UIImage>& photoDefImage() const { return m_photoDefImage; }
    void setPhotoDefImage(rt::Ref<UIImage> image) { m_photoDefImage = std::move(image); }
    const rt::Ref<UIImage>& photoOriginSelImage() const { return m_photoOriginSelImage; }
    void setPhotoOriginSelImage(rt::Ref<UIImage> image) { m_photoOriginSelImage = std::move(image); }
    const rt::Ref<UIImage>& photoOriginDefImage() const { return m_photoOriginDefImage; }
    void setPhotoOriginDefImage(rt::Ref<UIImage> image) { m_photoOriginDefImage = std::move(image); }
    const rt::Ref<UIImage>& photoPreviewOriginDefImage() const { return m_photoPreviewOriginDefImage; }
    void setPhotoPreviewOriginDefImage(rt::Ref<UIImage> image)
    {
        m_photoPreviewOriginDefImage = std::move(image);
    }
    const rt::Ref<UIImage>& photoNumberIconImage() const { return m_photoNumberIconImage; }
    void setPhotoNumberIconImage(rt::Ref<UIImage> image) { m_photoNumberIconImage = std::move(image); }

    // ---- The picker's own rectangle crop (the crop-type mode and the camera road with one pick).
    bool allowCrop() const { return m_allowCrop; }
    // Stored only while at most one item may be picked; a yes always clears the original-photo
    // and GIF choices, stored or not.
    void setAllowCrop(bool allow);
    // The crop frame (points of the picker's view); also the portrait frame, and the landscape
    // frame becomes the square of its width centred across the view's height.
    CGRect cropRect() const { return m_cropRect; }
    void setCropRect(CGRect rect);
    CGRect cropRectPortrait() const { return m_cropRectPortrait; }
    CGRect cropRectLandscape() const { return m_cropRectLandscape; }
    // A radius also sets the crop frame: the square of side 2r around the view's centre.
    long circleCropRadius() const { return m_circleCropRadius; }
    void setCircleCropRadius(long radius);
    bool needCircleCrop() const { return m_needCircleCrop; }
    void setNeedCircleCrop(bool circle) { m_needCircleCrop = circle; }
    // Takes the crop frame view ("v@?@") each time the preview makes it.
    const rt::Ref<rt::Block>& cropViewSettingBlock() const { return m_cropViewSettingBlock; }
    void setCropViewSettingBlock(rt::Ref<rt::Block> block) { m_cropViewSettingBlock = std::move(block); }

    // The preview-only mode: the caller's photos (with their assets, index-aligned) on a preview
    // that is the picker's only page; Done dismisses the picker and then hands the images and
    // assets still selected to didFinishPickingPhotosHandle.
    static rt::Ref<JZQPImagePickerController> initWithSelectedAssets(
        std::vector<rt::Ref<PHAsset>> assets, std::vector<rt::Ref<UIImage>> photos, long index);
    // The crop-type mode: one photo under the crop frame; Done dismisses the picker and then hands
    // the cut image and the asset to `completion` ("v@?@@").
    static rt::Ref<JZQPImagePickerController> initCropTypeWithAsset(
        rt::Ref<PHAsset> asset, rt::Ref<UIImage> photo, rt::Ref<rt::Block> completion);
    // What the two initialisers do to a bare picker (the runtime's alloc, then the init).
    void setUpPreviewOnly(
        std::vector<rt::Ref<PHAsset>> assets, std::vector<rt::Ref<UIImage>> photos, long index);
    void setUpCropType(rt::Ref<PHAsset> asset, rt::Ref<UIImage> photo, rt::Ref<rt::Block> completion);
    // The selection's assets as the preview-only bookkeeping changes them (models untouched).
    void removeSelectedAssetAtIndex(size_t index);
    void appendSelectedAsset(rt::Ref<PHAsset> asset) { m_selectedAssets.push_back(std::move(asset)); }

    // ---- Hooks for the pages (blocks; none unless set; navLeftBarButtonSettingBlock does nothing
    // from creation).
    enum class Hook {
        NavLeftBarButtonSetting,
        PhotoPickerPageUIConfig,
        PhotoPreviewPageUIConfig,
        VideoPreviewPageUIConfig,
        GifPreviewPageUIConfig,
        AssetCellDidSetModel,
        AlbumCellDidSetModel,
        PhotoPickerPageDidLayoutSubviews,
        PhotoPreviewPageDidLayoutSubviews,
        VideoPreviewPageDidLayoutSubviews,
        GifPreviewPageDidLayoutSubviews,
        AssetCellDidLayoutSubviews,
        AlbumCellDidLayoutSubviews,
        DidFinishPickingPhotos,
        DidFinishPickingPhotosWithInfos,
        ImagePickerControllerDidCancel,
        DidFinishPickingVideo,
        DidFinishPickingGifImage,
    };
    static constexpr size_t kHookCount = static_cast<size_t>(Hook::DidFinishPickingGifImage) + 1;
    rt::Ref<rt::Block> hook(Hook which) const { return m_hooks[static_cast<size_t>(which)]; }
    void setHook(Hook which, rt::Ref<rt::Block> block)
    {
        m_hooks[static_cast<size_t>(which)] = std::move(block);
    }
    // Each page reads its own hook by name (also a runtime property under that name).
    rt::Ref<rt::Block> navLeftBarButtonSettingBlock() const { return hook(Hook::NavLeftBarButtonSetting); }
    void setNavLeftBarButtonSettingBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::NavLeftBarButtonSetting, std::move(block));
    }
    rt::Ref<rt::Block> photoPickerPageUIConfigBlock() const { return hook(Hook::PhotoPickerPageUIConfig); }
    void setPhotoPickerPageUIConfigBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::PhotoPickerPageUIConfig, std::move(block));
    }
    rt::Ref<rt::Block> photoPreviewPageUIConfigBlock() const { return hook(Hook::PhotoPreviewPageUIConfig); }
    void setPhotoPreviewPageUIConfigBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::PhotoPreviewPageUIConfig, std::move(block));
    }
    rt::Ref<rt::Block> videoPreviewPageUIConfigBlock() const { return hook(Hook::VideoPreviewPageUIConfig); }
    void setVideoPreviewPageUIConfigBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::VideoPreviewPageUIConfig, std::move(block));
    }
    rt::Ref<rt::Block> gifPreviewPageUIConfigBlock() const { return hook(Hook::GifPreviewPageUIConfig); }
    void setGifPreviewPageUIConfigBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::GifPreviewPageUIConfig, std::move(block));
    }
    rt::Ref<rt::Block> assetCellDidSetModelBlock() const { return hook(Hook::AssetCellDidSetModel); }
    void setAssetCellDidSetModelBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::AssetCellDidSetModel, std::move(block));
    }
    rt::Ref<rt::Block> albumCellDidSetModelBlock() const { return hook(Hook::AlbumCellDidSetModel); }
    void setAlbumCellDidSetModelBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::AlbumCellDidSetModel, std::move(block));
    }
    rt::Ref<rt::Block> photoPickerPageDidLayoutSubviewsBlock() const
    {
        return hook(Hook::PhotoPickerPageDidLayoutSubviews);
    }
    void setPhotoPickerPageDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::PhotoPickerPageDidLayoutSubviews, std::move(block));
    }
    rt::Ref<rt::Block> photoPreviewPageDidLayoutSubviewsBlock() const
    {
        return hook(Hook::PhotoPreviewPageDidLayoutSubviews);
    }
    void setPhotoPreviewPageDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::PhotoPreviewPageDidLayoutSubviews, std::move(block));
    }
    rt::Ref<rt::Block> videoPreviewPageDidLayoutSubviewsBlock() const
    {
        return hook(Hook::VideoPreviewPageDidLayoutSubviews);
    }
    void setVideoPreviewPageDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::VideoPreviewPageDidLayoutSubviews, std::move(block));
    }
    rt::Ref<rt::Block> gifPreviewPageDidLayoutSubviewsBlock() const
    {
        return hook(Hook::GifPreviewPageDidLayoutSubviews);
    }
    void setGifPreviewPageDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::GifPreviewPageDidLayoutSubviews, std::move(block));
    }
    rt::Ref<rt::Block> assetCellDidLayoutSubviewsBlock() const
    {
        return hook(Hook::AssetCellDidLayoutSubviews);
    }
    void setAssetCellDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::AssetCellDidLayoutSubviews, std::move(block));
    }
    rt::Ref<rt::Block> albumCellDidLayoutSubviewsBlock() const
    {
        return hook(Hook::AlbumCellDidLayoutSubviews);
    }
    void setAlbumCellDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        setHook(Hook::AlbumCellDidLayoutSubviews, std::move(block));
    }
    // Result blocks, called next to the delegate's messages.
    rt::Ref<rt::Block> didFinishPickingPhotosHandle() const { return hook(Hook::DidFinishPickingPhotos); }
    void setDidFinishPickingPhotosHandle(rt::Ref<rt::Block> block)
    {
        setHook(Hook::DidFinishPickingPhotos, std::move(block));
    }
    rt::Ref<rt::Block> didFinishPickingPhotosWithInfosHandle() const
    {
        return hook(Hook::DidFinishPickingPhotosWithInfos);
    }
    void setDidFinishPickingPhotosWithInfosHandle(rt::Ref<rt::Block> block)
    {
        setHook(Hook::DidFinishPickingPhotosWithInfos, std::move(block));
    }
    rt::Ref<rt::Block> imagePickerControllerDidCancelHandle() const
    {
        return hook(Hook::ImagePickerControllerDidCancel);
    }
    void setImagePickerControllerDidCancelHandle(rt::Ref<rt::Block> block)
    {
        setHook(Hook::ImagePickerControllerDidCancel, std::move(block));
    }
    rt::Ref<rt::Block> didFinishPickingVideoHandle() const { return hook(Hook::DidFinishPickingVideo); }
    void setDidFinishPickingVideoHandle(rt::Ref<rt::Block> block)
    {
        setHook(Hook::DidFinishPickingVideo, std::move(block));
    }
    rt::Ref<rt::Block> didFinishPickingGifImageHandle() const { return hook(Hook::DidFinishPickingGifImage); }
    void setDidFinishPickingGifImageHandle(rt::Ref<rt::Block> block)
    {
        setHook(Hook::DidFinishPickingGifImage, std::move(block));
    }

    // ---- References
    rt::Id pickerDelegate() const { return m_pickerDelegate.lock(); }
    // Also the manager's.
    void setPickerDelegate(const rt::Id& delegate);
    const rt::Ref<JZQPPhotoPickerController>& photoPickerVc() const { return m_photoPickerVc; }
    const rt::Ref<JZQPAlbumPickerController>& albumPickerVc() const { return m_albumPickerVc; }
    const rt::Ref<iOS14GalleryAdapter>& adapter() const { return m_adapter; }
    void setAdapter(rt::Ref<iOS14GalleryAdapter> adapter);
    bool didPushPhotoPickerVc() const { return m_didPushPhotoPickerVc; }

    // ---- Operations
    void configDefaultSetting();
    void configDefaultImageName();
    void configDefaultBtnTitle();
    // Pushes the album grid on the camera roll (when the initialiser's flag is set and there is one).
    void pushPhotoPickerVc();
    // The poll's step: again in 0.2 s while undetermined; the grid once access is granted.
    void observeAuthrizationStatusChange();
    // Shows (animated) an alert titled `title` with one "OK" action that only closes it.
    rt::Ref<UIAlertController> showAlertWithTitle(std::string_view title);
    void hideAlertView(const rt::Ref<UIAlertController>& alert);
    void showProgressHUD() { showProgressHUD(true); }
    // The processing overlay on the key window; it stays until hideProgressHUD, with or without
    // `withTimeout` (kept for callers that pass it), and schedules nothing.
    void showProgressHUD(bool withTimeout);
    void hideProgressHUD();
    void addSelectedModel(const rt::Ref<JZQPAssetModel>& model);
    void removeSelectedModel(const rt::Ref<JZQPAssetModel>& model);
    // A rounded rectangle of `color` (iconThemeColor when none) at the main screen's scale; nothing
    // for a size that is empty, not finite or past the bitmap limits.
    rt::Ref<UIImage> createImageWithColor(rt::Ref<UIColor> color, CGSize size, double radius) const;
    void cancelButtonClick();
    void callDelegateMethod();
    void settingBtnClick();

    // The access tip's parts while shown (test and page side).
    const rt::Ref<UILabel>& tipLabel() const { return m_tipLabel; }
    const rt::Ref<UIButton>& settingBtn() const { return m_settingBtn; }
    const rt::Ref<NSTimer>& timer() const { return m_timer; }
    // The processing overlay's container while it exists.
    rt::Ref<UIView> progressHUDContainer() const { return m_hud.container(); }
    bool isProgressHUDShown() const;

    // ---- Navigation controller
    // Clears the controller's automatic scroll-view insets, then pushes.
    void pushViewController(const rt::Ref<UIViewController>& controller, bool animated,
        std::function<void()> completion = nullptr) override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    UIStatusBarStyle preferredStatusBarStyle() override;
    bool shouldAutorotate() override { return false; }
    // Not forwarded to the stack.
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override;
    // Keeps the processing overlay centred on the picker's view after a size change.
    void viewDidLayoutSubviews() override;

private:
    // What both preview-rooted initialisers share: the preview as the only page, the selection.
    rt::Ref<JZQPPhotoPreviewController> setUpWithPreview(std::vector<rt::Ref<PHAsset>> assets);
    void showTip();
    void scheduleAuthorizationPoll();
    void layoutProgressHUD();

    bool m_pushPhotoPickerVc { true };
    bool m_didSetUp { false };
    bool m_didPushPhotoPickerVc { false };

    long m_maxImagesCount { 9 };
    long m_minImagesCount { 0 };
    bool m_alwaysEnableDoneBtn { false };
    std::vector<rt::Ref<PHAsset>> m_selectedAssets;
    std::vector<rt::Ref<JZQPAssetModel>> m_selectedModels;
    std::vector<std::string> m_selectedAssetIds;
    bool m_showSelectBtn { true };
    bool m_showSelectedIndex { false };
    bool m_showPhotoCannotSelectLayer { false };
    rt::Ref<UIColor> m_cannotSelectLayerColor;
    long m_minPhotoWidthSelectable { 0 };
    long m_minPhotoHeightSelectable { 0 };
    bool m_hideWhenCanNotSelect { false };

    bool m_allowPickingImage { true };
    bool m_allowPickingVideo { true };
    bool m_allowPickingOriginalPhoto { true };
    bool m_allowPickingMultipleVideo { false };
    bool m_allowPickingGif { false };
    bool m_allowTakePicture { true };
    bool m_allowTakeVideo { true };
    double m_videoMaximumDuration { 600 };
    bool m_allowPreview { true };
    bool m_autoDismiss { true };
    bool m_onlyReturnAsset { false };
    bool m_isSelectOriginalPhoto { false };
    bool m_sortAscendingByModificationDate { true };
    rt::Ref<rt::Block> m_uiImagePickerSettingBlock;

    double m_photoWidth { 828 };
    double m_photoPreviewMaxWidth { 600 };
    long m_timeout { 15 };
    long m_columnNumber { 4 };

    long m_statusBarStyle { 1 };
    bool m_isStatusBarDefault { false };
    bool m_needShowStatusBar { false };
    rt::Ref<UIColor> m_naviBgColor;
    rt::Ref<UIColor> m_naviTitleColor;
    rt::Ref<UIFont> m_naviTitleFont;
    rt::Ref<UIColor> m_barItemTextColor;
    rt::Ref<UIFont> m_barItemTextFont;
    rt::Ref<UIColor> m_okNormal;
    rt::Ref<UIColor> m_okDisabled;
    rt::Ref<UIColor> m_iconThemeColor;
    std::string m_doneBtnTitleStr;
    std::string m_cancelBtnTitleStr;
    std::string m_previewBtnTitleStr;
    std::string m_fullImageBtnTitleStr;
    std::string m_settingBtnTitleStr;
    std::string m_processHintStr;
    std::string m_preferredLanguage;
    rt::Ref<NSBundle> m_languageBundle;

    std::string m_takePictureImageName;
    std::string m_photoSelImageName;
    std::string m_photoDefImageName;
    std::string m_photoOriginSelImageName;
    std::string m_photoOriginDefImageName;
    std::string m_photoPreviewOriginDefImageName;
    std::string m_photoNumberIconImageName;
    rt::Ref<UIImage> m_takePictureImage;
    rt::Ref<UIImage> m_photoSelImage;
    rt::Ref<UIImage> m_photoDefImage;
    rt::Ref<UIImage> m_photoOriginSelImage;
    rt::Ref<UIImage> m_photoOriginDefImage;
    rt::Ref<UIImage> m_photoPreviewOriginDefImage;
    rt::Ref<UIImage> m_photoNumberIconImage;
    CGRect m_cropRect {};
    CGRect m_cropRectPortrait {};
    CGRect m_cropRectLandscape {};
    bool m_allowCrop { false };
    long m_circleCropRadius { 0 };
    bool m_needCircleCrop { false };
    rt::Ref<rt::Block> m_cropViewSettingBlock;

    rt::Ref<rt::Block> m_hooks[kHookCount];

    rt::Weak<rt::Object> m_pickerDelegate;
    rt::Ref<JZQPPhotoPickerController> m_photoPickerVc;
    rt::Ref<JZQPAlbumPickerController> m_albumPickerVc;
    rt::Ref<iOS14GalleryAdapter> m_adapter;

    rt::Ref<NSTimer> m_timer;
    rt::Ref<UILabel> m_tipLabel;
    rt::Ref<UIButton> m_settingBtn;
    JZQPProcessingOverlay m_hud;
};
