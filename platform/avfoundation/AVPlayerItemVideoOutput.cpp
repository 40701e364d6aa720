#include "platform/avfoundation/AVPlayerItemVideoOutput.h"

#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/runtime/Message.h"

namespace {

std::optional<OSType> outputFormatOf(const rt::Id& value)
{
    if (auto number = rt::dynamicCast<NSNumber>(value)) {
        auto format = OSType(number->unsignedLongLongValue());
        if (format == kCVPixelFormatType_32BGRA || format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
            || format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange)
            return format;
    }
    return std::nullopt;
}

} // namespace

// ---- AVPlayerItemOutput

AVPlayerItemOutput::~AVPlayerItemOutput() = default;

bool AVPlayerItemOutput::suppressesPlayerRendering() const
{
    std::lock_guard guard(m_lock);
    return m_suppressesPlayerRendering;
}

void AVPlayerItemOutput::setSuppressesPlayerRendering(bool suppresses)
{
    std::lock_guard guard(m_lock);
    m_suppressesPlayerRendering = suppresses;
}

rt::Ref<AVPlayerItem> AVPlayerItemOutput::item() const
{
    std::lock_guard guard(m_lock);
    return m_item.lock();
}

void AVPlayerItemOutput::attach(AVPlayerItem* item)
{
    std::lock_guard guard(m_lock);
    m_item = rt::Weak<AVPlayerItem>(item);
}

CMTime AVPlayerItemOutput::itemTimeForHostTime(double hostTime) const
{
    auto item = this->item();
    if (!item)
        return kCMTimeInvalid;
    auto player = item->m_player.lock();
    if (!player || player->currentItem() != item)
        return kCMTimeInvalid;
    return player->itemTimeForHostTime(hostTime);
}

// ---- AVPlayerItemVideoOutput

AVPlayerItemVideoOutput::~AVPlayerItemVideoOutput() = default;

rt::Ref<AVPlayerItemVideoOutput> AVPlayerItemVideoOutput::initWithPixelBufferAttributes(
    const rt::Ref<NSDictionary>& attributes)
{
    rt::Id value = attributes ? attributes->objectForKey(kCVPixelBufferPixelFormatTypeKey) : nullptr;
    std::optional<OSType> format = outputFormatOf(value);
    if (auto list = rt::dynamicCast<NSArray>(value)) {
        for (size_t i = 0; i < list->count() && !format; ++i)
            format = outputFormatOf(list->objectAtIndex(i));
    }
    std::lock_guard guard(m_lock);
    m_format = format.value_or(kCVPixelFormatType_32BGRA);
    return rt::Ref<AVPlayerItemVideoOutput>(this);
}

rt::Ref<AVPlayerItemVideoOutput> AVPlayerItemVideoOutput::outputWithPixelBufferAttributes(
    const rt::Ref<NSDictionary>& attributes)
{
    return rt::make<AVPlayerItemVideoOutput>()->initWithPixelBufferAttributes(attributes);
}

OSType AVPlayerItemVideoOutput::pixelFormatType() const
{
    std::lock_guard guard(m_lock);
    return m_format;
}

void AVPlayerItemVideoOutput::setDelegate(const rt::Id& delegate, std::optional<dsp::Queue> queue)
{
    std::lock_guard guard(m_lock);
    m_delegate = rt::Weak<rt::Object>(delegate.get());
    m_queue = delegate ? queue : std::nullopt;
}

rt::Id AVPlayerItemVideoOutput::delegate() const
{
    std::lock_guard guard(m_lock);
    return m_delegate.lock();
}

std::optional<dsp::Queue> AVPlayerItemVideoOutput::delegateQueue() const
{
    std::lock_guard guard(m_lock);
    return m_queue;
}

void AVPlayerItemVideoOutput::requestNotificationOfMediaDataChangeWithAdvanceInterval(double)
{
    {
        std::lock_guard guard(m_lock);
        m_wantsNotice = true;
    }
    // While the item plays a new picture is never more than a frame away: the notice is due now.
    auto item = this->item();
    auto player = item ? item->m_player.lock() : nullptr;
    if (player && player->currentItem() == item && player->rate() > 0
        && item->status() == AVPlayerItemStatus::ReadyToPlay)
        mediaDataWillChange();
}

void AVPlayerItemVideoOutput::mediaDataWillChange()
{
    {
        std::lock_guard guard(m_lock);
        if (!m_wantsNotice)
            return;
        m_wantsNotice = false;
    }
    tellDelegate();
}

void AVPlayerItemVideoOutput::tellDelegate()
{
    dsp::Queue queue = delegateQueue().value_or(dsp::Queue::main());
    queue.async([weak = rt::Weak<AVPlayerItemVideoOutput>(this)] {
        auto self = weak.lock();
        if (!self)
            return;
        auto delegate = self->delegate();
        if (delegate && rt::respondsTo(delegate, rt::sel("outputMediaDataWillChange:")))
            rt::send<void>(delegate, rt::sel("outputMediaDataWillChange:"), rt::Id(self));
    });
}

void AVPlayerItemVideoOutput::attach(AVPlayerItem* item)
{
    AVPlayerItemOutput::attach(item);
    std::lock_guard guard(m_lock);
    m_lastCopied.reset();
}

bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime itemTime)
{
    auto item = this->item();
    if (!item)
        return false;
    auto frame = item->videoFrameAtTime(itemTime, pixelFormatType(), false);
    if (!frame)
        return false;
    std::lock_guard guard(m_lock);
    return !m_lastCopied || !(*m_lastCopied == frame->time);
}

rt::Ref<CVPixelBuffer> AVPlayerItemVideoOutput::copyPixelBufferForItemTime(
    CMTime itemTime, CMTime* itemTimeForDisplay)
{
    auto item = this->item();
    auto frame = item ? item->videoFrameAtTime(itemTime, pixelFormatType(), false) : std::nullopt;
    if (!frame) {
        if (itemTimeForDisplay)
            *itemTimeForDisplay = kCMTimeInvalid;
        return nullptr;
    }
    {
        std::lock_guard guard(m_lock);
        m_lastCopied = frame->time;
    }
    if (itemTimeForDisplay)
        *itemTimeForDisplay = frame->time;
    return frame->pixels;
}

RT_IMPLEMENT(AVPlayerItemOutput)
{
    cls.property<&AVPlayerItemOutput::suppressesPlayerRendering,
        &AVPlayerItemOutput::setSuppressesPlayerRendering>("suppressesPlayerRendering");
    cls.method<&AVPlayerItemOutput::itemTimeForHostTime>("itemTimeForHostTime:");
}

RT_IMPLEMENT(AVPlayerItemVideoOutput)
{
    cls.method<&AVPlayerItemVideoOutput::initWithPixelBufferAttributes>("initWithPixelBufferAttributes:");
    cls.method<&AVPlayerItemVideoOutput::requestNotificationOfMediaDataChangeWithAdvanceInterval>(
        "requestNotificationOfMediaDataChangeWithAdvanceInterval:");
    cls.method<&AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime>("hasNewPixelBufferForItemTime:");
}
