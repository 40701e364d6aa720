#include "editor/KWStickerItem.h"

#include "editor/KWCGContextDrawTextBackground.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <limits>

namespace {

// The soft shadow of a text drawn without a background: it keeps a white text readable on a light
// photo and a dark text on a dark one.
constexpr CGSize kKWStickerItemShadowOffset { 1, 1 };
constexpr double kKWStickerItemShadowBlur = 3;
constexpr double kKWStickerItemShadowAlpha = 0.8;
// The text image's bounds. A text of the bar's 150 units in its 35-point font measures at most a
// screen wide and about 7,500 points tall (every unit a line break); a used rectangle read from an
// archive may claim anything, so past this many points on a side the item has no image.
constexpr double kKWStickerItemMaxSide = 8192;
// At most this many pixels (64 MB) per image: a taller text is rendered below the screen's scale
// rather than not at all, its size in points unchanged.
constexpr double kKWStickerItemMaxPixels = 4096.0 * 4096.0;
// The frame generator's tolerance either side of a requested time.
constexpr double kKWStickerItemFrameTolerance = 0.01;

bool kwStickerItemFiniteSize(CGSize size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 0 && size.height >= 0;
}

} // namespace

KWStickerItem::KWStickerItem() = default;
KWStickerItem::~KWStickerItem() = default;

rt::Ref<KWStickerItem> KWStickerItem::init()
{
    m_textInsets = { 8, 8, 8, 8 };
    return rt::Ref<KWStickerItem>(this);
}

rt::Ref<KWStickerItem> KWStickerItem::initMain()
{
    init();
    m_main = true;
    return rt::Ref<KWStickerItem>(this);
}

rt::Ref<KWStickerItem> KWStickerItem::mainWithImage(rt::Ref<UIImage> image)
{
    auto item = rt::make<KWStickerItem>()->initMain();
    item->setImage(std::move(image));
    return item;
}

rt::Ref<KWStickerItem> KWStickerItem::mainWithVideo(rt::Ref<AVAsset> asset)
{
    auto item = rt::make<KWStickerItem>()->initMain();
    item->setAsset(std::move(asset));
    return item;
}

void KWStickerItem::setImage(rt::Ref<UIImage> image)
{
    m_image = std::move(image);
}

void KWStickerItem::setText(rt::Ref<KWText> text)
{
    m_text = std::move(text);
    m_textCacheDisplayImage = nullptr;
}

void KWStickerItem::setAsset(rt::Ref<AVAsset> asset)
{
    m_asset = std::move(asset);
    m_generator = nullptr;
}

rt::Ref<AVAssetImageGenerator> KWStickerItem::generator()
{
    if (!m_generator && m_asset) {
        int32_t timescale = m_asset->duration().timescale;
        if (timescale <= 0)
            timescale = 600;
        m_generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(m_asset);
        m_generator->setAppliesPreferredTrackTransform(true);
        m_generator->setRequestedTimeToleranceBefore(
            CMTimeMakeWithSeconds(kKWStickerItemFrameTolerance, timescale));
        m_generator->setRequestedTimeToleranceAfter(
            CMTimeMakeWithSeconds(kKWStickerItemFrameTolerance, timescale));
    }
    return m_generator;
}

rt::Ref<UIImage> KWStickerItem::displayImage()
{
    if (m_image)
        return m_image;
    if (!m_text || !m_text->attributedText() || m_text->attributedText()->length() == 0)
        return nullptr;
    if (!m_textCacheDisplayImage)
        m_textCacheDisplayImage = renderText();
    return m_textCacheDisplayImage;
}

rt::Ref<UIImage> KWStickerItem::renderText()
{
    const NSAttributedString& text = *m_text->attributedText();
    const UIEdgeInsets insets = m_textInsets;
    const double screenWidth = UIScreen::mainScreen()->bounds().size.width;
    const KWMEMeasuredText measuredText = KWME_measureText(
        text, { screenWidth - insets.left - insets.right, std::numeric_limits<double>::max() });
    const CGSize measured = measuredText.size;
    auto foreground = rt::dynamicCast<UIColor>(text.attributeAtIndex(NSForegroundColorAttributeName, 0));

    CGSize content = measured;
    CGPoint position { insets.left, insets.top };
    double drawnHeight = measured.height;
    const CGRect used = m_text->usedRect();
    if (!CGRectIsNull(used)) {
        content = used.size;
        position.x = insets.left + (used.size.width - measured.width) / 2;
        drawnHeight = used.size.height;
    }
    const CGSize canvas { content.width + insets.left + insets.right,
        content.height + insets.top + insets.bottom };
    // A used rectangle read from an archive may be anything; nothing is drawn for sizes that are not.
    if (!kwStickerItemFiniteSize(content) || !kwStickerItemFiniteSize(canvas) || !std::isfinite(position.x))
        return nullptr;
    if (!(canvas.width > 0 && canvas.height > 0) || canvas.width > kKWStickerItemMaxSide
        || canvas.height > kKWStickerItemMaxSide)
        return nullptr;
    // An image context at the screen's scale, or below it for a very tall text, drawn once: its
    // bitmap becomes the image as it is.
    double scale = cg::mainScreenScale();
    if (canvas.width * canvas.height * scale * scale > kKWStickerItemMaxPixels)
        scale = std::floor(std::sqrt(kKWStickerItemMaxPixels / (canvas.width * canvas.height)) * 64) / 64;
    double pixelWidth = cg::pixelsForPoints(canvas.width, scale);
    double pixelHeight = cg::pixelsForPoints(canvas.height, scale);
    // Whole pixels round up: a step further down when that tips the count over.
    while (pixelWidth * pixelHeight > kKWStickerItemMaxPixels && scale > 1.0 / 64) {
        scale -= 1.0 / 64;
        pixelWidth = cg::pixelsForPoints(canvas.width, scale);
        pixelHeight = cg::pixelsForPoints(canvas.height, scale);
    }
    if (!(scale > 0) || pixelWidth * pixelHeight > kKWStickerItemMaxPixels
        || !cg::bitmapByteCount(pixelWidth, pixelHeight))
        return nullptr;
    auto context = CGContext::makeBitmap(
        size_t(pixelWidth), size_t(pixelHeight), CGContextOrigin::TopLeft, scale, ImageOpacity::Transparent);
    if (!context)
        return nullptr;
    if (auto& layoutData = m_text->layoutData()) {
        context->saveGState();
        context->translateCTM(insets.left, insets.top);
        KWCGContextDrawTextBackground(*context, layoutData.get(), content.width, content.height);
        context->restoreGState();
    } else {
        const bool onBlack = foreground && foreground->isEqual(UIColor::blackColor().get());
        auto shadow = (onBlack ? UIColor::whiteColor() : UIColor::blackColor())
                          ->colorWithAlphaComponent(kKWStickerItemShadowAlpha);
        context->setShadow(kKWStickerItemShadowOffset, kKWStickerItemShadowBlur, shadow->CGColor());
        context->setShouldAntialias(Antialiasing::On);
    }
    KWME_drawMeasuredText(*context, text, measuredText, position, float(drawnHeight), float(measured.width));
    return UIImage::imageWithCGImageScaleOrientation(context->takeImage(), scale, UIImageOrientationUp);
}

rt::Ref<UIView> KWStickerItem::displayView()
{
    // Image and video items are shown by the sticker library's views, found by name: the library
    // sits above this editor.
    if (m_image || m_asset) {
        rt::Class* cls = rt::Class::named(m_image ? "KWMEGifView" : "KWMEVideoView");
        if (!cls) {
            NSLogf("%s has no displayview available", describe().c_str());
            return nullptr;
        }
        CGSize size
            = m_image ? m_image->size() : rt::send<CGSize>(cls, rt::sel("displaySizeOfAsset:"), m_asset);
        auto view
            = rt::send<rt::Ref<UIView>>(cls->alloc(), rt::sel("initWithFrame:"), CGRect { { 0, 0 }, size });
        if (m_image)
            rt::send<void>(view, rt::sel("setImage:"), m_image);
        else
            rt::send<void>(view, rt::sel("setAsset:"), m_asset);
        return view;
    }
    if (!m_text) {
        NSLogf("%s has no displayview available", describe().c_str());
        return nullptr;
    }
    auto image = displayImage();
    CGSize size = image ? image->size() : CGSize {};
    auto view = rt::make<UIView>(CGRect { { 0, 0 }, size });
    if (image) {
        view->layer()->setContents(image->CGImage());
        view->layer()->setContentsScale(image->scale());
    }
    return view;
}

rt::Ref<UIImage> KWStickerItem::displayImageAtTime(double seconds)
{
    auto image = displayImage();
    if (image && !image->images().empty()) {
        const auto& frames = image->images();
        const double frameDuration = image->duration() / double(frames.size());
        // A duration of nothing, or a time that is not one, shows the first frame.
        double index = frameDuration > 0 ? std::floor(seconds / frameDuration) : 0;
        if (!std::isfinite(index))
            index = 0;
        const double count = double(frames.size());
        double wrapped = std::fmod(index, count);
        if (wrapped < 0)
            wrapped += count;
        return frames[std::min(size_t(wrapped), frames.size() - 1)];
    }
    if (m_asset) {
        int32_t timescale = m_asset->duration().timescale;
        if (timescale <= 0)
            timescale = 600;
        auto frame
            = generator()->copyCGImageAtTime(CMTimeMakeWithSeconds(seconds, timescale), nullptr, nullptr);
        return frame ? UIImage::imageWithCGImage(frame) : nullptr;
    }
    return image;
}

void KWStickerItem::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    archiver->encodeBool(m_main, "main");
    archiver->encodeObject(m_image.get(), "image");
    archiver->encodeObject(m_text.get(), "text");
    if (auto urlAsset = rt::dynamicCast<AVURLAsset>(m_asset))
        archiver->encodeObject(urlAsset->URL().get(), "assetURL");
    archiver->encodeObject(m_textCacheDisplayImage.get(), "textCacheDisplayImage");
}

rt::Id KWStickerItem::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    if (!reader)
        return nullptr;
    // Decoding starts from the plain object: no margins.
    m_textInsets = {};
    m_main = reader->decodeBool("main");
    m_image = rt::dynamicCast<UIImage>(reader->decodeObjectOfClass(UIImage::staticClass(), "image"));
    m_text = rt::dynamicCast<KWText>(reader->decodeObjectOfClass(KWText::staticClass(), "text"));
    if (auto url = rt::dynamicCast<NSURL>(reader->decodeObjectOfClass(NSURL::staticClass(), "assetURL")))
        m_asset = AVURLAsset::URLAssetWithURL(url);
    m_textCacheDisplayImage = rt::dynamicCast<UIImage>(
        reader->decodeObjectOfClass(UIImage::staticClass(), "textCacheDisplayImage"));
    return rt::Id(this);
}

RT_IMPLEMENT(KWStickerItem)
{
    cls.method<&KWStickerItem::encodeWithCoder>("encodeWithCoder:")
        .method<&KWStickerItem::initWithCoder>("initWithCoder:");
    cls.classMethod<&KWStickerItem::supportsSecureCoding>("supportsSecureCoding");
    cls.method<&KWStickerItem::init>("init").method<&KWStickerItem::initMain>("initMain");
    cls.classMethod<&KWStickerItem::mainWithImage>("mainWithImage:");
    cls.classMethod<&KWStickerItem::mainWithVideo>("mainWithVideo:");
    cls.method<&KWStickerItem::isMain>("isMain");
    cls.property<&KWStickerItem::image, &KWStickerItem::setImage>("image");
    cls.property<&KWStickerItem::text, &KWStickerItem::setText>("text");
    cls.property<&KWStickerItem::asset, &KWStickerItem::setAsset>("asset");
    cls.property<&KWStickerItem::textCacheDisplayImage, &KWStickerItem::setTextCacheDisplayImage>(
        "textCacheDisplayImage");
    cls.property<&KWStickerItem::textInsets, &KWStickerItem::setTextInsets>("textInsets");
    cls.method<&KWStickerItem::displayImage>("displayImage");
    cls.method<&KWStickerItem::displayView>("displayView");
    cls.method<&KWStickerItem::displayImageAtTime>("displayImageAtTime:");
}
