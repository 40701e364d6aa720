// Outputs that take a player item's pictures for code that draws them itself.
//
// An output is added to one item (AVPlayerItem::addOutput); while there, it answers pictures of
// that item at item times: hasNewPixelBufferForItemTime says whether the picture shown at a time
// differs from the last one copied, copyPixelBufferForItemTime hands it out in the output's pixel
// format ('420f', '420v' or 'BGRA' as asked in its attributes under "PixelFormatType", 'BGRA'
// otherwise) with the time it starts being shown. Pictures are the encoded ones, not turned by
// the track's preferred transform. The pictures come from the item's read-ahead, so a caller
// pacing itself by the player's time seldom waits for a decode.
//
// Host time is CACurrentMediaTime's, the seconds of the dispatch clock; itemTimeForHostTime
// answers where the item will stand (or stood) then, at the player's rate.
//
// The pull delegate: requestNotificationOfMediaDataChangeWithAdvanceInterval asks for one
// outputMediaDataWillChange: on the delegate queue (main when none is given) when new pictures are
// coming: at once while the player plays the item, otherwise when it starts playing or seeks.
#pragma once

#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <optional>

class AVPlayerItem;

class AVPlayerItemOutput : public rt::Object {
    RT_CLASS(AVPlayerItemOutput, rt::Object)
public:
    AVPlayerItemOutput() = default;
    ~AVPlayerItemOutput() override;

    // Whether the item's player should leave its pictures undrawn (a player layer shows nothing).
    bool suppressesPlayerRendering() const;
    void setSuppressesPlayerRendering(bool suppresses);

    // The item time at a CACurrentMediaTime() host time: invalid while the output is on no item,
    // the item stands on no player, or the player has not loaded it.
    CMTime itemTimeForHostTime(double hostTime) const;

    // The item the output is added to, if any.
    rt::Ref<AVPlayerItem> item() const;

protected:
    friend class AVPlayerItem;
    friend class AVPlayer;
    // The item adds or removes the output.
    virtual void attach(AVPlayerItem* item);
    // The pictures the item shows are about to change (the player plays, or a seek lands).
    virtual void mediaDataWillChange() { }

    mutable std::mutex m_lock;
    rt::Weak<AVPlayerItem> m_item;
    bool m_suppressesPlayerRendering { false };
};

class AVPlayerItemVideoOutput final : public AVPlayerItemOutput {
    RT_CLASS(AVPlayerItemVideoOutput, AVPlayerItemOutput)
public:
    AVPlayerItemVideoOutput() = default;
    ~AVPlayerItemVideoOutput() override;

    // initWithPixelBufferAttributes: ("PixelFormatType": a number, or an array whose first usable
    // entry counts; an unknown format falls back to 'BGRA').
    rt::Ref<AVPlayerItemVideoOutput> initWithPixelBufferAttributes(const rt::Ref<NSDictionary>& attributes);
    static rt::Ref<AVPlayerItemVideoOutput> outputWithPixelBufferAttributes(
        const rt::Ref<NSDictionary>& attributes);
    OSType pixelFormatType() const;

    // setDelegate:queue:; the delegate (held weakly) answers outputMediaDataWillChange: when it can.
    void setDelegate(const rt::Id& delegate, std::optional<dsp::Queue> queue);
    rt::Id delegate() const;
    std::optional<dsp::Queue> delegateQueue() const;
    void requestNotificationOfMediaDataChangeWithAdvanceInterval(double interval);

    bool hasNewPixelBufferForItemTime(CMTime itemTime);
    // The picture shown at `itemTime`, and when it starts; nothing when there is none (no item,
    // an item without pictures or not loaded, a time outside it, a broken file).
    rt::Ref<CVPixelBuffer> copyPixelBufferForItemTime(CMTime itemTime, CMTime* itemTimeForDisplay);

private:
    void mediaDataWillChange() override;
    void attach(AVPlayerItem* item) override;
    void tellDelegate();

    OSType m_format { kCVPixelFormatType_32BGRA };
    rt::Weak<rt::Object> m_delegate;
    std::optional<dsp::Queue> m_queue;
    bool m_wantsNotice { false };
    // The start of the picture copied last, so that the same picture is not new twice.
    std::optional<CMTime> m_lastCopied;
};
