// The picker's full-screen preview: pages its items sideways (each page 20 points wider than the
// screen so neighbouring pictures are kept apart by black margins), with a translucent top bar
// (back, select with the selection's order number) and bottom bar (Edit, Full image, Done). It
// selects and deselects items in its picker, switches the full-image flag, opens the full photo
// editor or, when the pick asks for a fixed crop size, the crop-only editor on Done, and talks back
// to its opener through its blocks.
//
// As the picker's only page (the preview-only and crop-type modes) it also keeps the caller's
// images and assets in step with the selection, and back closes the picker. While the picker's own
// rectangle crop is on, a crop frame with dimming around it lies over the pages and Done cuts what
// lies under the frame.
//
// The picker library sits below the editor: the editors are reached by class name through the
// runtime, and their results come back as KWPhotoEditingControllerDelegate messages.
//
// Threads: everything on the main thread. Original picture data for the editors arrives on the
// library's queue and is moved to main before the editor is touched; pages and requests hold the
// preview weakly.
#pragma once

#include "picker/JZQPAssetModel.h"
#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/photos/PHAsset.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

#include <cstdint>
#include <vector>

class JZQPImagePickerController;
class JZQPPhotoPreviewCell;
class JZQPPhotoPreviewView;
class NSIndexPath;
class NSNotification;
class UIScrollView;

class JZQPPhotoPreviewController final : public UIViewController {
    RT_CLASS(JZQPPhotoPreviewController, UIViewController)
public:
    using Models = std::vector<rt::Ref<JZQPAssetModel>>;

    JZQPPhotoPreviewController() = default;
    ~JZQPPhotoPreviewController() override;

    // ---- Set by the opener before the push.
    // Left empty, the preview takes a copy of the picker's selectedModels when its view loads.
    const Models& models() const { return m_models; }
    void setModels(Models models) { m_models = std::move(models); }
    int64_t currentIndex() const { return m_currentIndex; }
    // Held to the pages (0 to the last) once they are known.
    void setCurrentIndex(int64_t index);
    bool isSelectOriginalPhoto() const { return m_isSelectOriginalPhoto; }
    void setIsSelectOriginalPhoto(bool select) { m_isSelectOriginalPhoto = select; }
    // "v@?@q": the edited model and its index, after each finished edit.
    const rt::Ref<rt::Block>& editPhotoImageBlock() const { return m_editPhotoImageBlock; }
    void setEditPhotoImageBlock(rt::Ref<rt::Block> block) { m_editPhotoImageBlock = std::move(block); }
    // "v@?B": the full-image flag, when the preview is left by its back button.
    const rt::Ref<rt::Block>& backButtonClickBlock() const { return m_backButtonClickBlock; }
    void setBackButtonClickBlock(rt::Ref<rt::Block> block) { m_backButtonClickBlock = std::move(block); }
    // "v@?B": the full-image flag, when Done finishes the pick.
    const rt::Ref<rt::Block>& doneButtonClickBlock() const { return m_doneButtonClickBlock; }
    void setDoneButtonClickBlock(rt::Ref<rt::Block> block) { m_doneButtonClickBlock = std::move(block); }

    // ---- The caller's photos (preview-only and crop-type modes).
    // The images still selected; setting them also keeps this list as the reference (photosTemp)
    // whose entries line up with assetsTemp.
    const std::vector<rt::Ref<UIImage>>& photos() const { return m_photos; }
    void setPhotos(std::vector<rt::Ref<UIImage>> photos);
    bool hasPhotos() const { return m_hasPhotos; }
    const std::vector<rt::Ref<UIImage>>& photosTemp() const { return m_photosTemp; }
    // The picker's selectedAssets as they stood when the view loaded.
    const std::vector<rt::Ref<PHAsset>>& assetsTemp() const { return m_assetsTemp; }
    // Set by the crop-type mode; changes nothing visible.
    bool isCropImage() const { return m_isCropImage; }
    void setIsCropImage(bool crop) { m_isCropImage = crop; }
    // "v@?@@": the cut image and the asset, on Done in the picker's rectangle-crop mode.
    const rt::Ref<rt::Block>& doneButtonClickBlockCropMode() const { return m_doneButtonClickBlockCropMode; }
    void setDoneButtonClickBlockCropMode(rt::Ref<rt::Block> block)
    {
        m_doneButtonClickBlockCropMode = std::move(block);
    }
    // "v@?@@B": photos, the picker's selectedAssets and the full-image flag, on every Done.
    const rt::Ref<rt::Block>& doneButtonClickBlockWithPreviewType() const
    {
        return m_doneButtonClickBlockWithPreviewType;
    }
    void setDoneButtonClickBlockWithPreviewType(rt::Ref<rt::Block> block)
    {
        m_doneButtonClickBlockWithPreviewType = std::move(block);
    }
    // The dimming around the crop frame, and the frame (while the rectangle crop is on; none once
    // a layout pass finds it off).
    const rt::Ref<UIView>& cropBgView() const { return m_cropBgView; }
    const rt::Ref<UIView>& cropView() const { return m_cropView; }
    // Makes the crop frame and its dimming again over the page (see the .cpp for when).
    void configCropView();

    // ---- State.
    bool isHideNaviBar() const { return m_isHideNaviBar; }
    // The last download fraction any photo page reported.
    double progress() const { return m_progress; }
    // The waiting alert of a Done held back by a cloud download, while it shows.
    const rt::Ref<UIAlertController>& alertView() const { return m_alertView; }
    double offsetItemCount() const { return m_offsetItemCount; }

    // ---- Views (once the view has loaded).
    const rt::Ref<UICollectionView>& collectionView() const { return m_collectionView; }
    const rt::Ref<UICollectionViewFlowLayout>& layout() const { return m_layout; }
    const rt::Ref<UIView>& naviBar() const { return m_naviBar; }
    const rt::Ref<UIButton>& backButton() const { return m_backButton; }
    const rt::Ref<UIButton>& selectButton() const { return m_selectButton; }
    const rt::Ref<UILabel>& indexLabel() const { return m_indexLabel; }
    const rt::Ref<UIView>& toolBar() const { return m_toolBar; }
    const rt::Ref<UIButton>& editButton() const { return m_editButton; }
    const rt::Ref<UIButton>& originalPhotoButton() const { return m_originalPhotoButton; }
    const rt::Ref<UIButton>& doneButton() const { return m_doneButton; }

    // ---- Actions.
    void backButtonClick();
    void select(UIButton* sender);
    void editPhotoButtonClick();
    void originalPhotoButtonClick();
    void doneButtonClick();
    void didTapPreviewCell();
    void refreshNaviBarAndBottomBarState();

    // ---- Editor delegate (KWPhotoEditingControllerDelegate).
    void photoEditingControllerDidFinish(rt::Id editor, rt::Id photoEdit);
    void photoEditingControllerDidCancel(rt::Id editor);
    void updateEditPhoto(rt::Id photoEdit, rt::Id editor);

    // ---- Collection view data source and delegate, scroll view delegate.
    long numberOfItems(UICollectionView* view, long section);
    rt::Ref<UICollectionViewCell> cellForItem(UICollectionView* view, NSIndexPath* path);
    void willDisplayCell(UICollectionView* view, UICollectionViewCell* cell, NSIndexPath* path);
    void didEndDisplayingCell(UICollectionView* view, UICollectionViewCell* cell, NSIndexPath* path);
    void scrollViewDidScroll(UIScrollView* scrollView);
    void didChangeStatusBarOrientation(NSNotification* notification);

    // ---- View controller.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() override { return true; }
    // Lays out the pages and both bars, then calls the picker's hook.
    void viewDidLayoutSubviews() override;

    // The page index the rule picks for an x offset, given the view width (whole part of
    // (x + (W + 20) / 2) / (W + 20); 0 for a width or offset that is not finite).
    static int64_t pageIndexForOffset(double x, double viewWidth);

private:
    rt::Ref<JZQPImagePickerController> picker() const;
    rt::Ref<JZQPAssetModel> currentModel() const;
    void configCollectionView();
    void configCustomNaviBar();
    void configBottomToolBar();
    void layoutBars();
    void callPageHook(const rt::Ref<rt::Block>& hook);
    void imageProgressUpdated(double progress, const rt::Ref<JZQPPhotoPreviewCell>& cell);
    // Gives the editor the item's edited image, or the original picture data once it arrives (none
    // when it cannot load), then pushes it.
    void openEditor(const rt::Ref<JZQPAssetModel>& model, rt::Id editor);
    // The item an editor was opened on (its assetModel), else the current one.
    rt::Ref<JZQPAssetModel> editedModel(rt::Id editor) const;
    int64_t indexOfModel(const rt::Ref<JZQPAssetModel>& model) const;
    // Selects or deselects `model` as the select button does; false when the selection is full.
    bool toggleSelection(const rt::Ref<JZQPAssetModel>& model, bool wasSelected);
    // The caller's photos follow a selection change of the item at currentIndex.
    void updatePhotosAfterSelection(bool selected);
    // The rectangle crop's Done: the cut of the current page to the crop-mode block.
    void cropCurrentPhoto();
    // What the crop frame shows of a page's picture, cut round when the picker asks for a circle.
    rt::Ref<UIImage> cutUnderFrame(JZQPPhotoPreviewView& page);
    // The crop-type mode's picture given without an asset has no page: it is cut as a page would
    // show it, fitted and unzoomed.
    rt::Ref<UIImage> cutUnzoomed(const rt::Ref<UIImage>& photo);
    // Takes the crop frame and its dimming off the page.
    void removeCropView();
    void pushEditor(rt::Id editor);
    void popEditor(rt::Id editor);
    double toolBarHeight() const;

    Models m_models;
    int64_t m_currentIndex { 0 };
    bool m_isSelectOriginalPhoto { false };
    bool m_isHideNaviBar { false };
    double m_progress { 0 };
    rt::Ref<UIAlertController> m_alertView;
    double m_offsetItemCount { 0 };
    rt::Ref<rt::Block> m_editPhotoImageBlock;
    rt::Ref<rt::Block> m_backButtonClickBlock;
    rt::Ref<rt::Block> m_doneButtonClickBlock;

    rt::Ref<UICollectionViewFlowLayout> m_layout;
    rt::Ref<UICollectionView> m_collectionView;
    rt::Ref<UIView> m_naviBar;
    rt::Ref<UIButton> m_backButton;
    rt::Ref<UIButton> m_selectButton;
    rt::Ref<UILabel> m_indexLabel;
    rt::Ref<UIView> m_toolBar;
    rt::Ref<UIButton> m_editButton;
    rt::Ref<UIButton> m_originalPhotoButton;
    rt::Ref<UIButton> m_doneButton;
    std::vector<rt::Ref<UIImage>> m_photos;
    std::vector<rt::Ref<UIImage>> m_photosTemp;
    bool m_hasPhotos { false };
    std::vector<rt::Ref<PHAsset>> m_assetsTemp;
    bool m_isCropImage { false };
    rt::Ref<rt::Block> m_doneButtonClickBlockCropMode;
    rt::Ref<rt::Block> m_doneButtonClickBlockWithPreviewType;
    rt::Ref<UIView> m_cropBgView;
    rt::Ref<UIView> m_cropView;
    // What the crop frame was last made for: a layout pass that changes none of it keeps it.
    CGRect m_cropMadeFor {};
    CGRect m_cropMadeInBounds {};
    bool m_cropMadeRound { false };
    bool m_didScrollToCurrent { false };
    // An editor is waiting for its picture or its push: further Edit and crop Done taps are dropped.
    bool m_editorLoading { false };
};
