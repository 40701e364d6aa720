// The view of a video item: its layer is a player layer that plays the asset as soon as the item is
// ready, and starts again from the beginning at its end (waiting there for a play). Given no asset
// it stops playing and makes no item. Main thread only; status changes are taken to the main thread.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/uikit/UIView.h"

class KWMEVideoView final : public UIView {
    RT_CLASS(KWMEVideoView, UIView)
public:
    KWMEVideoView();
    explicit KWMEVideoView(CGRect frame);
    ~KWMEVideoView() override;

    rt::Class* layerClass() const override;
    // The size a video item's view takes: the first video track's upright size fitted to the main
    // screen's width; zero (and a log line) without a video track. Sticker items ask for it by name.
    static CGSize displaySizeOfAsset(const rt::Ref<AVAsset>& asset);

    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    void setAsset(const rt::Ref<AVAsset>& asset);
    const rt::Ref<AVPlayer>& player() const { return m_player; }
    bool isPlaying() const;
    // The current item's duration; invalid without an item.
    CMTime itemDuration() const;
    // The loaded time of the current item; zero when it failed.
    CMTime playableDuration() const;

    void setupAVPlay();
    void unsetupAVPlay();
    void playerItemDidReachEnd(const rt::Id& notification);

private:
    void commonInit();
    void statusChanged();

    rt::Ref<AVPlayerItem> m_oldItem;
    rt::Ref<AVAsset> m_asset;
    rt::Ref<AVPlayer> m_player;
    rt::Ref<NSKeyValueObservation> m_statusObservation;
    rt::Id m_endObserver;
};
