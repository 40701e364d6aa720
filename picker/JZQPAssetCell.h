// The album grid's cells: one per photo, GIF or video (`JZQPAssetCell`), the camera tile
// (`JZQPAssetCameraCell`) and the "add" tile of limited library access (`JZQPAddCollectionViewCell`).
// The grid registers them, configures each per item and owns what a tap does; the cells own their
// look, their thumbnail request and the selection button's feedback.
//
// An asset cell keeps only weak references to its views (the view tree owns them); each is made
// on first use of its accessor and put into the content view, the ring into the cell itself.
//
// Threads: cells are configured and laid out on main. Thumbnails, data downloads and player items
// are answered on the library's queue; whatever they change on the cell or its model is done on
// the main queue, and only while the cell still shows the asset they were asked for. A delivery
// for an asset the cell no longer shows cancels its own request, never the cell's current one.
//
// Runtime: "setModel:", "setType:", "setIndex:", "setShowSelectBtn:", "selectPhotoButtonClick:",
// "requestBigImage", "cancelBigImageRequest", "hideProgressView", "getNewTimeFromDurationSecond:"
// and the view accessors.
#pragma once

#include "picker/JZQPAssetModel.h"
#include "picker/JZQPProgressView.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/photos/PHImageManager.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <cstdint>
#include <functional>
#include <memory>

class JZQPAssetCell final : public UICollectionViewCell {
    RT_CLASS(JZQPAssetCell, UICollectionViewCell)
public:
    JZQPAssetCell();
    ~JZQPAssetCell() override;

    // ---- Views, made on first use.

    // The thumbnail: aspect fill, clipped.
    rt::Ref<UIImageView> imageView();
    // The selection mark at the top right.
    rt::Ref<UIImageView> selectImageView();
    // The order number on the mark.
    rt::Ref<UILabel> indexLabel();
    // The bottom strip (black at 0.8) with the duration or "GIF".
    rt::Ref<UIView> bottomView();
    rt::Ref<UILabel> timeLength();
    rt::Ref<UIImageView> videoImgView();
    // The download ring of a selected cloud asset: hidden until a download reports progress.
    rt::Ref<JZQPProgressView> progressView();
    // The tap area for selecting.
    rt::Ref<UIButton> selectPhotoButton();
    // Greys out an item that can no longer be selected; a button without an action, hidden until
    // the grid shows it.
    rt::Ref<UIButton> cannotSelectLayerButton();

    // ---- What the grid configures.

    rt::Ref<JZQPAssetModel> model() const { return m_model; }
    // Shows the asset: thumbnail, selection, media type, the original-data download of a selected
    // asset, the selection bounce due on the model, then the picker's set-model hook.
    void setModel(const rt::Ref<JZQPAssetModel>& model);
    // As a person testing the grid finds a cell: its asset's file name, and "selected" or
    // "unselected" (the asset's local identifier is the cell's accessibility identifier).
    std::string accessibilityLabel() const override;
    std::string accessibilityValue() const override;
    JZQPAssetModelMediaType type() const { return m_type; }
    // Shows or hides the selection views and the bottom strip for the media type.
    void setType(JZQPAssetModelMediaType type);
    int64_t index() const { return m_index; }
    // The order number, shown on the mark.
    void setIndex(int64_t index);
    bool showSelectBtn() const { return m_showSelectBtn; }
    // Clear hides the selection button and the mark; set never shows them again.
    void setShowSelectBtn(bool show);
    bool allowPreview() const { return m_allowPreview; }
    // Set: the selection button is the top-right 44 points only, so a tap elsewhere previews.
    void setAllowPreview(bool allow);
    bool useCachedImage() const { return m_useCachedImage; }
    void setUseCachedImage(bool use) { m_useCachedImage = use; }
    bool allowPickingGif() const { return m_allowPickingGif; }
    void setAllowPickingGif(bool allow) { m_allowPickingGif = allow; }
    bool allowPickingMultipleVideo() const { return m_allowPickingMultipleVideo; }
    void setAllowPickingMultipleVideo(bool allow) { m_allowPickingMultipleVideo = allow; }
    rt::Ref<UIImage> photoSelImage() const { return m_photoSelImage; }
    void setPhotoSelImage(rt::Ref<UIImage> image) { m_photoSelImage = std::move(image); }
    rt::Ref<UIImage> photoDefImage() const { return m_photoDefImage; }
    void setPhotoDefImage(rt::Ref<UIImage> image) { m_photoDefImage = std::move(image); }

    // The grid's selection block, told the button's selected state before the tap.
    const std::function<void(bool)>& didSelectPhotoBlock() const { return m_didSelectPhotoBlock; }
    void setDidSelectPhotoBlock(std::function<void(bool)> block) { m_didSelectPhotoBlock = std::move(block); }
    // The picker's hooks, called with (cell, image view, mark, order label, bottom strip, duration
    // label, video icon).
    rt::Ref<rt::Block> assetCellDidSetModelBlock() const { return m_assetCellDidSetModelBlock; }
    void setAssetCellDidSetModelBlock(rt::Ref<rt::Block> block)
    {
        m_assetCellDidSetModelBlock = std::move(block);
    }
    rt::Ref<rt::Block> assetCellDidLayoutSubviewsBlock() const { return m_assetCellDidLayoutSubviewsBlock; }
    void setAssetCellDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        m_assetCellDidLayoutSubviewsBlock = std::move(block);
    }

    // ---- Requests.

    // The identifier of the asset whose thumbnail the cell waits for.
    const std::string& representedAssetIdentifier() const { return m_representedAssetIdentifier; }
    // The thumbnail request in flight; 0 once its final picture came.
    PHImageRequestID imageRequestID() const { return m_imageRequestID; }
    // The latest original-data download; 0 when none has run (a cancelled one keeps its id).
    PHImageRequestID bigImageRequestID() const { return m_bigImageRequestID; }

    // The selection button's touch-up-inside action.
    void selectPhotoButtonClick(UIButton* button);
    // Downloads the model's original data (from the cloud when it lives there), the ring showing
    // its progress; a download running is cancelled first.
    void requestBigImage();
    // Cancels the download when one ran, then hides the ring.
    void cancelBigImageRequest();
    // Hides the ring (when there is one) and shows the thumbnail undimmed.
    void hideProgressView();

    // "0:05", "0:42", "2:05", "62:05".
    static rt::Ref<NSString> getNewTimeFromDurationSecond(int64_t seconds);

protected:
    void layoutSubviews() override;

private:
    struct PendingRequest;

    // The thumbnail for the current model, from its edit, the cache or the library.
    void loadThumbnail();
    void showThumbnail(const rt::Ref<UIImage>& image, PHImageRequestID requestID, bool degraded,
        const std::string& identifier);
    void showSelectionViews(bool shown);
    void loadSlowMotionDuration();
    // Ends the wait for a slow-motion player item's duration and lets the item go.
    void stopWaitingForDuration();
    void bigImageProgress(double progress, NSError* error, bool* stop, const PendingRequest& request);
    void callHook(const rt::Ref<rt::Block>& hook);

    rt::Weak<UIImageView> m_imageView;
    rt::Weak<UIImageView> m_selectImageView;
    rt::Weak<UILabel> m_indexLabel;
    rt::Weak<UIView> m_bottomView;
    rt::Weak<UILabel> m_timeLength;
    rt::Weak<UIImageView> m_videoImgView;
    rt::Ref<JZQPProgressView> m_progressView;
    PHImageRequestID m_bigImageRequestID { 0 };
    rt::Weak<UIButton> m_selectPhotoButton;
    rt::Weak<UIButton> m_cannotSelectLayerButton;
    rt::Ref<JZQPAssetModel> m_model;
    int64_t m_index { 0 };
    std::function<void(bool)> m_didSelectPhotoBlock;
    JZQPAssetModelMediaType m_type { JZQPAssetModelMediaTypePhoto };
    bool m_allowPickingGif { false };
    bool m_allowPickingMultipleVideo { false };
    std::string m_representedAssetIdentifier;
    PHImageRequestID m_imageRequestID { 0 };
    rt::Ref<UIImage> m_photoSelImage;
    rt::Ref<UIImage> m_photoDefImage;
    bool m_showSelectBtn { false };
    bool m_allowPreview { false };
    bool m_useCachedImage { false };
    rt::Ref<rt::Block> m_assetCellDidSetModelBlock;
    rt::Ref<rt::Block> m_assetCellDidLayoutSubviewsBlock;
    // Whether the manager lets the current asset be selected: an asset too small never shows the
    // selection views, whichever layout or type change comes later.
    bool m_selectable { true };
    // The thumbnail request of the asset shown, and the download the ring follows.
    std::shared_ptr<PendingRequest> m_thumbnailRequest;
    std::shared_ptr<PendingRequest> m_bigImageRequest;
    // The current model's slow-motion duration was asked for.
    bool m_slowMotionAsked { false };
    // A slow-motion video's player item, kept while the cell waits for it to load its duration.
    rt::Ref<AVPlayerItem> m_durationItem;
    rt::Ref<NSKeyValueObservation> m_durationObservation;
};

// The camera tile: a white, clipped cell whose image view fills it.
class JZQPAssetCameraCell final : public UICollectionViewCell {
    RT_CLASS(JZQPAssetCameraCell, UICollectionViewCell)
public:
    JZQPAssetCameraCell();

    rt::Ref<UIImageView> imageView() const { return m_imageView; }

protected:
    void layoutSubviews() override;

private:
    rt::Ref<UIImageView> m_imageView;
};

// The "add" tile of limited access: the add icon, 24 points square, in the middle.
class JZQPAddCollectionViewCell final : public UICollectionViewCell {
    RT_CLASS(JZQPAddCollectionViewCell, UICollectionViewCell)
public:
    JZQPAddCollectionViewCell() = default;

    // Made on first use with the picker bundle's "limit_add_icon".
    rt::Ref<UIImageView> imageView();
    // Nothing is loaded from a nib: here only for callers that send it.
    void awakeFromNib() { }

protected:
    void layoutSubviews() override;

private:
    rt::Ref<UIImageView> m_imageView;
};
