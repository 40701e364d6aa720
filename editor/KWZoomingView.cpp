#include "editor/KWZoomingView.h"

#include "editor/KWBrush.h"
#include "editor/KWDataFilterImageView.h"
#include "editor/KWDrawView.h"
#include "editor/KWStickerView.h"
#include "editor/UIImageKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/UIViewKWME.h"
#include "platform/base/NSString.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>

namespace {

constexpr std::string_view kDrawKey = "KWZoomingViewData_draw";
constexpr std::string_view kStickerKey = "KWZoomingViewData_sticker";
constexpr std::string_view kSplashKey = "KWZoomingViewData_splash";
constexpr std::string_view kFilterKey = "KWZoomingViewData_filter";

// Beyond this many times its shorter side, or this many screens, a picture is drawn as a large one.
constexpr double kLargeImageFactor = 12.5;

rt::Ref<NSDictionary> dictionaryFor(const NSDictionary* data, std::string_view key)
{
    return data ? rt::dynamicCast<NSDictionary>(data->objectForKey(key)) : nullptr;
}

} // namespace

KWZoomingView::KWZoomingView()
{
    customInit();
}

KWZoomingView::KWZoomingView(CGRect frame)
    : UIView(frame)
{
    customInit();
}

KWZoomingView::~KWZoomingView()
{
    UIViewKWEditingProtocol::clearProtocolxecutor(this);
}

void KWZoomingView::customInit()
{
    setBackgroundColor(UIColor::clearColor());
    setContentMode(UIViewContentModeScaleAspectFit);
    CGRect layerFrame = bounds();

    auto imageView = rt::make<KWDataFilterImageView>(layerFrame);
    imageView->setBackgroundColor(UIColor::clearColor());
    imageView->setContentMode(UIViewContentModeScaleAspectFit);
    // Both drawing layers start with a brush and with touches off: the tools switch them on.
    auto splashView = rt::make<KWDrawView>(layerFrame);
    splashView->setBrush(rt::make<KWMosaicBrush>());
    splashView->setUserInteractionEnabled(false);
    auto drawView = rt::make<KWDrawView>(layerFrame);
    drawView->setBrush(rt::make<KWPaintBrush>());
    drawView->setUserInteractionEnabled(false);
    auto stickerView = rt::make<KWStickerView>(layerFrame);

    addSubview(imageView);
    m_imageView = imageView;
    addSubview(splashView);
    m_splashView = splashView;
    addSubview(drawView);
    m_drawView = drawView;
    addSubview(stickerView);
    m_stickerView = stickerView;

    UIViewKWEditingProtocol::setKw_displayView(this, imageView);
    UIViewKWEditingProtocol::setKw_drawView(this, drawView);
    UIViewKWEditingProtocol::setKw_stickerView(this, stickerView);
    UIViewKWEditingProtocol::setKw_splashView(this, splashView);
}

long KWZoomingView::contextTypeForImage(const UIImage& image)
{
    if (!image.images().empty())
        return KWContextTypeDefault;
    CGSize size = image.size();
    double longer = std::max(size.width, size.height);
    double shorter = std::min(size.width, size.height);
    CGSize screen = UIScreen::mainScreen()->bounds().size;
    if (longer > kLargeImageFactor * shorter || size.width > kLargeImageFactor * screen.width
        || size.height > kLargeImageFactor * screen.height)
        return KWContextTypeLargeImage;
    return KWContextTypeDefault;
}

void KWZoomingView::setImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations)
{
    m_image = image;
    auto imageView = m_imageView.lock();
    if (!imageView)
        return;
    if (image)
        imageView->setContextType(contextTypeForImage(*image));
    imageView->setImageByUIImage(image, durations);
}

void KWZoomingView::setMoveCenter(rt::Ref<rt::Block> moveCenter)
{
    m_moveCenter = std::move(moveCenter);
    if (auto sticker = m_stickerView.lock())
        sticker->setMoveCenter(m_moveCenter);
}

rt::Ref<UIImage> KWZoomingView::editOtherImagesInRect(CGRect rect, double radians)
{
    auto imageView = m_imageView.lock();
    std::vector<rt::Ref<UIImage>> captures;
    for (const auto& subview : std::vector<rt::Ref<UIView>>(subviews())) {
        if (subview == imageView)
            continue;
        // An empty drawing or item layer adds nothing to the picture.
        if (auto draw = rt::dynamicCast<KWDrawView>(subview); draw && draw->count() == 0)
            continue;
        if (auto sticker = rt::dynamicCast<KWStickerView>(subview); sticker && sticker->count() == 0)
            continue;
        if (auto capture = UIViewKWME::KWME_captureImageAtFrame(*subview, rect))
            captures.push_back(capture);
    }
    if (captures.empty())
        return nullptr;
    rt::Ref<UIImage> merged = UIImageKWME::KWME_mergeimages(captures);
    if (merged && radians != 0)
        merged = UIImageKWME::KWME_imageRotatedByRadians(merged, radians);
    return merged;
}

rt::Ref<NSDictionary> KWZoomingView::photoEditData() const
{
    auto data = NSMutableDictionary::dictionary();
    auto add = [&](rt::Ref<NSDictionary> value, std::string_view key) {
        if (value)
            data->setObject(value, key);
    };
    if (auto draw = m_drawView.lock())
        add(draw->data(), kDrawKey);
    if (auto sticker = m_stickerView.lock())
        add(sticker->data(), kStickerKey);
    if (auto splash = m_splashView.lock())
        add(splash->data(), kSplashKey);
    if (auto imageView = m_imageView.lock())
        add(imageView->data(), kFilterKey);
    if (data->count() == 0)
        return nullptr;
    return data;
}

void KWZoomingView::setPhotoEditData(const rt::Ref<NSDictionary>& data)
{
    if (auto draw = m_drawView.lock())
        draw->setData(dictionaryFor(data.get(), kDrawKey));
    if (auto sticker = m_stickerView.lock())
        sticker->setData(dictionaryFor(data.get(), kStickerKey));
    if (auto splash = m_splashView.lock())
        splash->setData(dictionaryFor(data.get(), kSplashKey));
    if (auto imageView = m_imageView.lock())
        imageView->setData(dictionaryFor(data.get(), kFilterKey));
}

void KWZoomingView::layoutSubviews()
{
    CGRect own = bounds();
    for (const auto& subview : std::vector<rt::Ref<UIView>>(subviews()))
        subview->setFrame(own);
}

RT_IMPLEMENT(KWZoomingView)
{
    cls.protocol(kKWEditingProtocol);
    cls.property<&KWZoomingView::image,
        rt::overload<void(const rt::Ref<UIImage>&)>(&KWZoomingView::setImage)>(
        "image", rt::Ownership::Strong);
    cls.method<rt::overload<void(const rt::Ref<UIImage>&, const rt::Ref<NSArray>&)>(
        &KWZoomingView::setImage)>("setImage:durations:");
    cls.property<&KWZoomingView::moveCenter, &KWZoomingView::setMoveCenter>(
        "moveCenter", rt::Ownership::Copy);
    cls.method<&KWZoomingView::imageView>("imageView");
    cls.method<&KWZoomingView::drawView>("drawView");
    cls.method<&KWZoomingView::stickerView>("stickerView");
    cls.method<&KWZoomingView::splashView>("splashView");
    cls.method<&KWZoomingView::editOtherImagesInRect>("editOtherImagesInRect:rotate:");
    cls.property<&KWZoomingView::photoEditData, &KWZoomingView::setPhotoEditData>(
        "photoEditData", rt::Ownership::Strong);
}
