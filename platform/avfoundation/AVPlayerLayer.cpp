#include "platform/avfoundation/AVPlayerLayer.h"

#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/uikit/UIView.h"

#include <cstring>

namespace {

// The picture of an upright 'BGRA' buffer as a bitmap (the same bytes, without the row padding).
rt::Ref<CGImage> imageOfBuffer(const CVPixelBuffer& buffer)
{
    if (buffer.pixelFormatType() != kCVPixelFormatType_32BGRA || !buffer.width() || !buffer.height())
        return nullptr;
    const size_t row = buffer.width() * 4;
    std::vector<uint8_t> pixels(row * buffer.height());
    for (size_t y = 0; y < buffer.height(); ++y)
        std::memcpy(pixels.data() + y * row, buffer.baseAddress() + y * buffer.bytesPerRow(), row);
    return CGImage::create(buffer.width(), buffer.height(), std::move(pixels), ImageOpacity::Opaque);
}

} // namespace

AVPlayerLayer::~AVPlayerLayer()
{
    stopListening();
}

rt::Ref<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(const rt::Ref<AVPlayer>& player)
{
    auto layer = rt::make<AVPlayerLayer>();
    layer->setPlayer(player);
    return layer;
}

void AVPlayerLayer::stopListening()
{
    if (m_player && m_listener)
        m_player->removePictureListener(m_listener);
    m_listener = 0;
}

void AVPlayerLayer::setPlayer(const rt::Ref<AVPlayer>& player)
{
    if (player == m_player)
        return;
    stopListening();
    m_player = player;
    if (m_player) {
        rt::Weak<AVPlayerLayer> weak(this);
        m_listener = m_player->addPictureListener([weak] {
            if (auto self = weak.lock())
                self->pictureChanged();
        });
    }
    pictureChanged();
}

void AVPlayerLayer::setVideoGravity(const rt::Ref<NSString>& gravity)
{
    if (!gravity)
        return;
    std::string text = gravity->utf8();
    if (text == AVLayerVideoGravityResizeAspect || text == AVLayerVideoGravityResizeAspectFill
        || text == AVLayerVideoGravityResize) {
        m_videoGravity = text;
        setNeedsDisplay();
    }
}

void AVPlayerLayer::setReadyForDisplay(bool ready)
{
    if (ready == m_readyForDisplay)
        return;
    KeyValueChangeScope change(this, "readyForDisplay");
    m_readyForDisplay = ready;
}

void AVPlayerLayer::pictureChanged()
{
    uint64_t generation = ++m_generation;
    auto item = m_player ? m_player->currentItem() : nullptr;
    setNeedsDisplay();
    // A new item has nothing to show until its first picture is decoded; a seek keeps showing.
    if (item != m_item.lock() || !item || !item->hasVideo())
        setReadyForDisplay(false);
    m_item = rt::Weak<AVPlayerItem>(item.get());
    if (!item || !item->hasVideo())
        return;
    rt::Weak<AVPlayerLayer> weak(this);
    item->prepareVideoFrame(
        m_player->currentTime(), kCVPixelFormatType_32BGRA, true, [weak, generation](bool decoded) {
            auto self = weak.lock();
            if (!self || self->m_generation != generation || !decoded)
                return;
            self->setReadyForDisplay(true);
            self->setNeedsDisplay();
        });
}

CGRect AVPlayerLayer::videoRect() const
{
    auto item = m_player ? m_player->currentItem() : nullptr;
    CGSize size = item ? item->presentationSize() : CGSizeMake(0, 0);
    CGRect bounds = this->bounds();
    if (!(size.width > 0) || !(size.height > 0) || !(bounds.size.width > 0) || !(bounds.size.height > 0))
        return CGRectZero;
    if (m_videoGravity == AVLayerVideoGravityResize)
        return bounds;
    double fit = std::min(bounds.size.width / size.width, bounds.size.height / size.height);
    double fill = std::max(bounds.size.width / size.width, bounds.size.height / size.height);
    double scale = m_videoGravity == AVLayerVideoGravityResizeAspectFill ? fill : fit;
    CGSize shown = CGSizeMake(size.width * scale, size.height * scale);
    return CGRectMake(bounds.origin.x + (bounds.size.width - shown.width) / 2,
        bounds.origin.y + (bounds.size.height - shown.height) / 2, shown.width, shown.height);
}

void AVPlayerLayer::drawInContext(CGContext& context)
{
    CALayer::drawInContext(context);
    auto item = m_player ? m_player->currentItem() : nullptr;
    if (!item || !item->hasVideo() || item->suppressesPlayerRendering())
        return;
    CGRect placed = videoRect();
    if (CGRectIsEmpty(placed))
        return;
    auto frame = item->videoFrameAtTime(m_player->currentTime(), kCVPixelFormatType_32BGRA, true);
    if (!frame || !frame->pixels)
        return;
    auto image = imageOfBuffer(*frame->pixels);
    if (!image)
        return;
    CGAffineTransform pixelToUser
        = CGAffineTransformConcat(CGAffineTransformMakeScale(placed.size.width / double(image->width()),
                                      placed.size.height / double(image->height())),
            CGAffineTransformMakeTranslation(placed.origin.x, placed.origin.y));
    context.saveGState();
    context.clipToRect(bounds());
    context.drawImageWithTransform(image.get(), pixelToUser);
    context.restoreGState();
}

RT_IMPLEMENT(AVPlayerLayer)
{
    cls.classMethod<&AVPlayerLayer::playerLayerWithPlayer>("playerLayerWithPlayer:");
    cls.property<&AVPlayerLayer::player, &AVPlayerLayer::setPlayer>("player", rt::Ownership::Strong);
    cls.property<&AVPlayerLayer::videoGravity, &AVPlayerLayer::setVideoGravity>(
        "videoGravity", rt::Ownership::Copy);
    cls.property<&AVPlayerLayer::isReadyForDisplay>(
        "readyForDisplay", rt::Ownership::Assign, "isReadyForDisplay");
    cls.property<&AVPlayerLayer::videoRect>("videoRect");
}
