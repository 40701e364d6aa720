// The preview's zoomable view of one still photo or GIF: a scroll view 10 points in from each side
// (the preview's 20-point gutter between pages), an image container that zooms inside it, and the
// download ring in the middle while a cloud picture downloads.
//
// Fitting: a picture taller than the view in proportion keeps the full width and starts at the
// top, scrolling down; any other fills the width and is centred; an empty picture (0 × 0) or one
// whose fitted height is under a point takes the view's height; a container at most a point taller
// than the view is made exactly as tall, so it does not bounce.
//
// Requests: the view loads through the picker's manager. A new asset cancels the previous asset's
// request in flight, and progress or pictures that arrive for any asset but the current one are
// dropped, so a recycled page never shows the previous photo. Pictures are delivered on the
// library's queue; they are shown on the main queue.
//
// Runtime: "setModel:", "setAsset:", "recoverSubviews", "imageView", "scrollView",
// "imageContainerView", "progressView", and the scroll view's delegate messages.
#pragma once

#include "picker/JZQPAssetModel.h"
#include "picker/JZQPProgressView.h"
#include "platform/photos/PHImageManager.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>

class UITapGestureRecognizer;

class JZQPPhotoPreviewView final : public UIView {
    RT_CLASS(JZQPPhotoPreviewView, UIView)
public:
    JZQPPhotoPreviewView();
    explicit JZQPPhotoPreviewView(CGRect frame);
    ~JZQPPhotoPreviewView() override;

    // The request in flight for the current asset; 0 when none is.
    int32_t imageRequestID() const { return m_imageRequestID; }

    rt::Ref<UIImageView> imageView() const { return m_imageView; }
    rt::Ref<UIScrollView> scrollView() const { return m_scrollView; }
    rt::Ref<UIView> imageContainerView() const { return m_imageContainerView; }
    rt::Ref<JZQPProgressView> progressView() const { return m_progressView; }
    rt::Ref<JZQPAssetModel> model() const { return m_model; }
    rt::Ref<PHAsset> asset() const { return m_asset; }

    // Resets the zoom; GIFs are animated (the still picture first, then the decoded frames),
    // anything else goes to setAsset. No model cancels the request in flight and shows nothing.
    void setModel(const rt::Ref<JZQPAssetModel>& model);
    // Shows the asset's still picture at the preview size, downloading it with progress when it
    // is in the cloud. Also sets the maximum zoom for the asset's proportions.
    void setAsset(const rt::Ref<PHAsset>& asset);
    // Zoom back to 1 without animation, then refit.
    void recoverSubviews();
    // Fits the container to the picture (see the top of the file).
    void resizeSubviews();

    // The crop mode of the picker's rectangle crop: a higher zoom limit, and room to scroll every
    // part of the picture under the crop frame (cropRect, in the preview's coordinates).
    bool allowCrop() const { return m_allowCrop; }
    void setAllowCrop(bool allowCrop);
    CGRect cropRect() const { return m_cropRect; }
    void setCropRect(CGRect rect) { m_cropRect = rect; }

    // Called on a single tap (after a double tap has had its chance).
    const std::function<void()>& singleTapGestureBlock() const { return m_singleTapGestureBlock; }
    void setSingleTapGestureBlock(std::function<void()> block) { m_singleTapGestureBlock = std::move(block); }
    // Told each download fraction below 1 (at least 0.02), 1.0 when a picture shows, and 0 when
    // the download failed (no picture follows).
    const std::function<void(double)>& imageProgressUpdateBlock() const { return m_imageProgressUpdateBlock; }
    void setImageProgressUpdateBlock(std::function<void(double)> block)
    {
        m_imageProgressUpdateBlock = std::move(block);
    }

    // The zoom limit for an asset of these pixels: the base (2.5, or 4 in crop mode), times
    // (width ÷ height) ÷ 1.5 for pictures wider than 1.5 : 1. A zero or unusable side keeps the
    // base.
    static double maximumZoomScaleForPixels(double pixelWidth, double pixelHeight, bool allowCrop);
    // The rectangle a double tap at `point` (image view coordinates) zooms to, for a view of
    // `size` and a zoom limit of `maximumZoom`.
    static CGRect doubleTapZoomRect(CGPoint point, CGSize size, double maximumZoom);

    // The gesture targets and the scroll view's delegate (also through the runtime).
    void singleTap(UITapGestureRecognizer* tap);
    void doubleTap(UITapGestureRecognizer* tap);
    rt::Ref<UIView> viewForZoomingInScrollView(const rt::Ref<UIScrollView>& scrollView);
    void scrollViewWillBeginZooming(const rt::Ref<UIScrollView>& scrollView, const rt::Ref<UIView>& view);
    void scrollViewDidZoom(const rt::Ref<UIScrollView>& scrollView);
    void scrollViewDidEndZooming(
        const rt::Ref<UIScrollView>& scrollView, const rt::Ref<UIView>& view, double scale);
    // In crop mode, after a fit and after a zoom: the content grows by the room right of the crop
    // frame and above it, and the insets put the frame's left and top edges at the content's start.
    void refreshScrollViewContentSize();

protected:
    void layoutSubviews() override;

private:
    void commonInit();
    // Keeps the container in the middle of a scroll view larger than its content.
    void refreshImageContainerViewCenter();
    void showPicture(const rt::Ref<UIImage>& image);
    void updateMaximumZoom();

    int32_t m_imageRequestID { 0 };
    rt::Ref<UIScrollView> m_scrollView;
    rt::Ref<UIView> m_imageContainerView;
    rt::Ref<UIImageView> m_imageView;
    rt::Ref<JZQPProgressView> m_progressView;
    rt::Ref<JZQPAssetModel> m_model;
    rt::Ref<PHAsset> m_asset;
    bool m_allowCrop { false };
    CGRect m_cropRect {};
    // Counts the assets and models given; a delivery of an older one is dropped.
    uint64_t m_generation { 0 };
    // The GIF's frames show (a late still must not replace them), and its data was asked for.
    bool m_animated { false };
    bool m_gifDataAsked { false };
    std::function<void()> m_singleTapGestureBlock;
    std::function<void(double)> m_imageProgressUpdateBlock;
};
