// One item of the item layer: a text, an image or a video, with the text rendered once into an
// image (with margins, the line backgrounds or a soft shadow) and kept until the text changes.
// Items code themselves under "main", "image", "text", "assetURL" and "textCacheDisplayImage"; the
// margins and the frame generator are not coded, so a decoded item has zero margins.
#pragma once

#include "editor/KWText.h"
#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIView.h"

class KWStickerItem : public rt::Object {
    RT_CLASS(KWStickerItem, rt::Object)
public:
    // Margins of 8 on every side.
    KWStickerItem();
    ~KWStickerItem() override;

    // init: margins of 8; initMain: the same as a main item (its moving view has no delete button).
    rt::Ref<KWStickerItem> init();
    rt::Ref<KWStickerItem> initMain();
    static rt::Ref<KWStickerItem> mainWithImage(rt::Ref<UIImage> image);
    static rt::Ref<KWStickerItem> mainWithVideo(rt::Ref<AVAsset> asset);

    bool isMain() const { return m_main; }
    const rt::Ref<UIImage>& image() const { return m_image; }
    void setImage(rt::Ref<UIImage> image);
    // Setting the text drops the rendered image.
    const rt::Ref<KWText>& text() const { return m_text; }
    void setText(rt::Ref<KWText> text);
    // Setting the asset drops the frame generator.
    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    void setAsset(rt::Ref<AVAsset> asset);
    const rt::Ref<UIImage>& textCacheDisplayImage() const { return m_textCacheDisplayImage; }
    void setTextCacheDisplayImage(rt::Ref<UIImage> image) { m_textCacheDisplayImage = std::move(image); }
    // Made on first use, here or by displayImageAtTime, for an item with an asset; none without.
    rt::Ref<AVAssetImageGenerator> generator();
    void setGenerator(rt::Ref<AVAssetImageGenerator> generator) { m_generator = std::move(generator); }
    UIEdgeInsets textInsets() const { return m_textInsets; }
    void setTextInsets(UIEdgeInsets insets) { m_textInsets = insets; }

    // The image of an image item; else the text rendered (once), or none for no or empty text.
    rt::Ref<UIImage> displayImage();
    // A new view showing the item. An image item: a KWMEGifView of the image's size; a video
    // item: a KWMEVideoView of the video's size fitted to the screen's width (both found by name,
    // none while the sticker library is not loaded); a text item: a view showing the text image;
    // none (logged) without anything.
    rt::Ref<UIView> displayView();
    // One frame of an animated image or a video; otherwise the display image.
    rt::Ref<UIImage> displayImageAtTime(double seconds);

    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);
    static bool supportsSecureCoding() { return true; }

private:
    rt::Ref<UIImage> renderText();

    bool m_main { false };
    rt::Ref<UIImage> m_image;
    rt::Ref<KWText> m_text;
    rt::Ref<AVAsset> m_asset;
    rt::Ref<UIImage> m_textCacheDisplayImage;
    rt::Ref<AVAssetImageGenerator> m_generator;
    UIEdgeInsets m_textInsets { 8, 8, 8, 8 };
};
