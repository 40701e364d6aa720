// The content of the crop: the image layer and the editing layers (mosaic, drawing, text items)
// stacked at the image's displayed size, so that zooming, panning and turning the crop carry every
// layer along. It is the leaf of the editing protocol's chain and registers its four layers.
#pragma once

#include "editor/KWDataFilterImageView.h"
#include "editor/KWDrawView.h"
#include "editor/KWStickerView.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIView.h"

class KWZoomingView final : public UIView {
    RT_CLASS(KWZoomingView, UIView)
public:
    KWZoomingView();
    explicit KWZoomingView(CGRect frame);
    ~KWZoomingView() override;

    const rt::Ref<UIImage>& image() const { return m_image; }
    void setImage(const rt::Ref<UIImage>& image) { setImage(image, nullptr); }
    // Shows the image (and keeps its frame durations) in the image layer, on the display context
    // its shape asks for.
    void setImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations);
    // The display context for an image: the plain one for animations and ordinary pictures, the
    // large-image one for very long pictures or ones far beyond the main screen.
    static long contextTypeForImage(const UIImage& image);

    // Asked by the item layer whether a released item left the visible area ("B@?{CGRect=dddd}").
    const rt::Ref<rt::Block>& moveCenter() const { return m_moveCenter; }
    void setMoveCenter(rt::Ref<rt::Block> moveCenter);

    rt::Ref<KWDataFilterImageView> imageView() const { return m_imageView.lock(); }
    rt::Ref<KWDrawView> drawView() const { return m_drawView.lock(); }
    rt::Ref<KWStickerView> stickerView() const { return m_stickerView.lock(); }
    rt::Ref<KWDrawView> splashView() const { return m_splashView.lock(); }

    // The layers above the image that hold something, captured in `rect` (own coordinates), merged
    // and turned by `radians`; nothing when no layer counts.
    rt::Ref<UIImage> editOtherImagesInRect(CGRect rect, double radians);

    // The layers' edit data under "KWZoomingViewData_draw", "_sticker", "_splash" and "_filter";
    // nothing when no layer has any.
    rt::Ref<NSDictionary> photoEditData() const;
    void setPhotoEditData(const rt::Ref<NSDictionary>& data);

protected:
    void layoutSubviews() override;

private:
    void customInit();

    rt::Ref<UIImage> m_image;
    rt::Ref<rt::Block> m_moveCenter;
    rt::Weak<KWDataFilterImageView> m_imageView;
    rt::Weak<KWDrawView> m_drawView;
    rt::Weak<KWStickerView> m_stickerView;
    rt::Weak<KWDrawView> m_splashView;
};
