// The album grid: the assets of one album in square cells, with a camera cell, an add cell under
// limited library access, a close button on the picker's navigation bar and a bottom bar (Preview,
// the original-photo toggle, Done). Done turns the selection into the picker's result.
//
// Threads: albums and assets are listed on the global queue; every store into the grid's lists,
// the album and the selection, and every view change, happens on the main queue. Blocks handed to
// cells, the preview and the adapter hold the grid weakly.
//
// Done delivers exactly once: one Done runs at a time, Cancel ends it with nothing delivered, an item
// whose picture cannot be had (a failed download, an asset that vanished) is left out, and an edit
// that cannot be saved is delivered with its original asset.
#pragma once

#include "picker/DZQPPhotoTitleView.h"
#include "picker/JZQPAlbumModel.h"
#include "picker/JZQPAssetModel.h"
#include "picker/JZQPCollectionView.h"
#include "picker/iOS14GalleryAdapter.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JZQPImagePickerController;
class JZQPPhotoPreviewController;
class NSDictionary;
class NSIndexPath;
class NSNotification;
class PGBaseOption;
class UICollectionView;
class UIAlertView;
class UICollectionViewCell;
struct JZQPDoneCollection;

// Which cell an item of the grid shows. The add cell is always the last item and the camera cell
// sits after the assets (ascending order) or first (descending), so both can be shown at once.
struct JZQPGridItems final {
    enum class Kind { Asset, Camera, Add };

    size_t assetCount { 0 };
    bool cameraCell { false };
    bool addCell { false };
    bool ascending { true };

    size_t count() const { return assetCount + (cameraCell ? 1 : 0) + (addCell ? 1 : 0); }
    Kind kind(size_t item) const;
    // The position in the models of an asset item (kind Asset only).
    size_t modelIndex(size_t item) const;
    // The item that shows the model at `index`.
    size_t itemOfModel(size_t index) const;
};

class JZQPPhotoPickerController : public UIViewController {
    RT_CLASS(JZQPPhotoPickerController, UIViewController)
public:
    using Models = std::vector<rt::Ref<JZQPAssetModel>>;

    JZQPPhotoPickerController() = default;
    ~JZQPPhotoPickerController() override;

    // ---- Set by the creator before the push.
    bool isFirstAppear() const { return m_isFirstAppear; }
    void setIsFirstAppear(bool first) { m_isFirstAppear = first; }
    long columnNumber() const { return m_columnNumber; }
    void setColumnNumber(long columns) { m_columnNumber = columns; }
    const rt::Ref<JZQPAlbumModel>& model() const { return m_model; }
    void setModel(rt::Ref<JZQPAlbumModel> model);
    const std::string& doneButtonTitle() const { return m_doneButtonTitle; }
    void setDoneButtonTitle(std::string title) { m_doneButtonTitle = std::move(title); }

    // ---- State.
    const Models& models() const { return m_models; }
    bool hasModels() const { return m_hasModels; }
    const std::vector<rt::Ref<JZQPAlbumModel>>& albumArr() const { return m_albumArr; }
    int64_t status() const { return m_status; }
    bool showTakePhotoBtn() const { return m_showTakePhotoBtn; }
    double offsetItemCount() const { return m_offsetItemCount; }
    bool isSelectOriginalPhoto() const { return m_isSelectOriginalPhoto; }
    void setIsSelectOriginalPhoto(bool select) { m_isSelectOriginalPhoto = select; }
    bool useCachedImage() const { return m_useCachedImage; }
    const rt::Ref<iOS14GalleryAdapter>& adapter() const { return m_adapter; }
    // The index mapping for the current lists and settings.
    JZQPGridItems gridItems() const;
    // A crop size is asked for: no bar, no selection buttons, a tap opens the crop editor.
    static bool isCropMode();
    // A Done is collecting the selection's pictures.
    bool isCollecting() const { return m_done != nullptr; }

    // ---- Views (once built).
    const rt::Ref<JZQPCollectionView>& collectionView() const { return m_collectionView; }
    const rt::Ref<UICollectionViewFlowLayout>& layout() const { return m_layout; }
    const rt::Ref<UIView>& bottomToolBar() const { return m_bottomToolBar; }
    const rt::Ref<UIButton>& previewButton() const { return m_previewButton; }
    const rt::Ref<UIButton>& doneButton() const { return m_doneButton; }
    const rt::Ref<UIButton>& originalPhotoButton() const { return m_originalPhotoButton; }
    const rt::Ref<UIView>& divideLine() const { return m_divideLine; }
    const rt::Ref<UILabel>& limitTipsLabel() const { return m_limitTipsLabel; }
    const rt::Ref<UIControl>& customCloseButtonView() const { return m_customCloseButtonView; }

    // ---- Loading.
    void loadLocalAssets(bool reload);
    void fetchAssetModels();
    void initSubviews();
    void configCollectionView();
    void checkSelectedModels();
    void cleanIsNotExistImage();
    static bool isDonwloadWithAssetId(const std::string& identifier);
    void scrollCollectionViewToBottom();
    void setUseCachedImageAndReloadData();

    // ---- Navigation.
    void pushPhotoPrevireViewController(const rt::Ref<JZQPPhotoPreviewController>& preview);
    void goEditPhotoPage(const rt::Ref<PGBaseOption>& option, size_t index);
    // ---- The camera road (the camera cell): permission, the system camera, the capture saved
    // into the library and put into the grid.
    void takePhoto();
    void pushImagePickerController();
    // Made on first use, kept for the next capture; the grid is its delegate.
    rt::Ref<UIImagePickerController> imagePickerVc();
    void imagePickerControllerDidFinishPickingMedia(UIImagePickerController* picker, NSDictionary* info);
    void imagePickerControllerDidCancel(UIImagePickerController* picker);
    // The permission alert: button 1 ("Setting") opens the application's settings page.
    void alertViewClickedButtonAtIndex(UIAlertView* alertView, long index);
    // Lists the camera roll again and puts its newest asset into the grid (selected within the
    // limits), or finishes a one-item pick with it.
    void reloadPhotoArrayWithMediaType(const std::string& mediaType);

    // ---- Close button.
    void setupCustomCloseButton();
    void layoutCustomCloseButton();
    void removeCustomCloseButton();
    void navLeftBarButtonClick();
    void cancelButtonClick();

    // ---- Bottom bar and Done.
    void configBottomToolBar();
    void refreshBottomToolBarStatus();
    void previewButtonClick();
    void originalPhotoButtonClick();
    void doneButtonClick();
    // photos and infos may be empty (none), as the delegate receives them.
    void didGetAllPhotos(rt::Id photos, rt::Id assets, rt::Id infoArr);
    void callDelegateMethodWithPhotos(rt::Id photos, rt::Id assets, rt::Id infoArr);

    // ---- Other.
    void goSystemSetting(rt::Id sender);
    void didChangeStatusBarOrientationNotification(NSNotification* notification);
    void doTraitCollectionWithUserInterfaceStyleChange();

    // ---- Album drop-down: the title view flips it open and closed; a row shows its album here.
    const rt::Ref<DZQPPhotoTitleView>& titleView() const { return m_titleView; }
    // Made on first use; in the grid's view only while the drop-down is open.
    const rt::Ref<UITableView>& popTableView() const { return m_popTableView; }
    const rt::Ref<UIView>& blackContainer() const { return m_blackContainer; }
    const rt::Ref<UIView>& emptyContainer() const { return m_emptyContainer; }
    void clickTitleView();
    // 1 opens, 0 closes, after the title shows the album's name and the style.
    void updatePopTableViewByStyle(int64_t style);
    void showAlbumTableView();
    void hideAlbumTableView();
    void emptyViewTap();
    long numberOfRows(UITableView* view, long section);
    rt::Ref<UITableViewCell> cellForRow(UITableView* view, NSIndexPath* path);
    void didSelectRow(UITableView* view, NSIndexPath* path);

    // ---- Collection view data source and delegate.
    long numberOfItems(UICollectionView* view, long section);
    rt::Ref<UICollectionViewCell> cellForItem(UICollectionView* view, NSIndexPath* path);
    void didSelectItem(UICollectionView* view, NSIndexPath* path);

    // ---- View controller.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() override { return false; }
    UIStatusBarStyle preferredStatusBarStyle() override;

private:
    rt::Ref<JZQPImagePickerController> picker() const;
    bool isLimited() const;
    void decideTakePhotoBtn();
    double bottomBarHeight() const;
    void layoutBottomToolBar();
    void styleDoneButton();
    // Stores a listing on main and reloads (the reload flag of loadLocalAssets).
    void applyAlbums(std::vector<rt::Ref<JZQPAlbumModel>> albums, bool reload);
    void selectModel(rt::Ref<JZQPAssetModel> model, bool wasSelected, rt::Ref<UIButton> button);
    // A capture that cannot reach the library: the overlay goes and the user is told.
    void captureFailed();
    void addCapturedModel(rt::Ref<JZQPAlbumModel> roll, Models models, const std::string& mediaType);
    void storeEditedModel(const rt::Ref<JZQPAssetModel>& model, int64_t index);
    // Hands a finished collection over, unless Cancel ended it.
    void deliverCollection(
        const std::shared_ptr<JZQPDoneCollection>& collection, rt::Id photos, rt::Id assets, rt::Id infoArr);
    // Cancel: nothing of a running Done goes out.
    void abandonDone();
    // The title view with the album's name, closed (view loading's steps 4 and 7).
    void makeTitleView();
    void installTitleView();
    void makeDropDownViews();

    Models m_models;
    bool m_hasModels { false };
    // Counts the library-change reloads: a first fetch that started before one must not overwrite
    // what it stored.
    uint64_t m_reloads { 0 };
    bool m_editorLoading { false };
    // The system camera, made on first use and kept for the next capture.
    rt::Ref<UIImagePickerController> m_imagePickerVc;
    std::shared_ptr<JZQPDoneCollection> m_done;
    rt::Ref<UIView> m_bottomToolBar;
    rt::Ref<UIButton> m_previewButton;
    rt::Ref<UIButton> m_doneButton;
    rt::Ref<UIImageView> m_numberImageView;
    rt::Ref<UILabel> m_numberLabel;
    rt::Ref<UIButton> m_originalPhotoButton;
    rt::Ref<UILabel> m_originalPhotoLabel;
    rt::Ref<UIView> m_divideLine;
    rt::Ref<UILabel> m_limitTipsLabel;
    bool m_shouldScrollToBottom { false };
    bool m_showTakePhotoBtn { false };
    double m_offsetItemCount { 0 };
    bool m_isFirstAppear { false };
    bool m_isSelectOriginalPhoto { false };
    bool m_useCachedImage { false };
    long m_columnNumber { 4 };
    rt::Ref<JZQPAlbumModel> m_model;
    std::string m_doneButtonTitle;
    std::vector<rt::Ref<JZQPAlbumModel>> m_albumArr;
    rt::Ref<JZQPCollectionView> m_collectionView;
    rt::Ref<UICollectionViewFlowLayout> m_layout;
    int64_t m_status { 0 };
    rt::Ref<iOS14GalleryAdapter> m_adapter;
    rt::Ref<UIControl> m_customCloseButtonView;
    rt::Ref<DZQPPhotoTitleView> m_titleView;
    rt::Ref<UITableView> m_popTableView;
    rt::Ref<UIView> m_blackContainer;
    rt::Ref<UIView> m_emptyContainer;
};
