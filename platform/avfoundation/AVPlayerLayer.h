// A layer that shows its player's pictures: the current item's picture at the player's time,
// upright (the track's preferred transform applied), placed in the bounds by the video gravity.
// It may be a view's layer (layerClass) or a free one.
//
// readyForDisplay turns YES (heard by key-value observers) once the picture at the player's time
// has been decoded for the current item (after a new player or item, or the item loading); it
// turns NO with another item until that one's picture is decoded, and while there is nothing to
// show. A seek keeps it. While an output of the item suppresses the player's rendering the layer
// draws no picture.
#pragma once

#include "platform/avfoundation/AVPlayer.h"
#include "platform/uikit/CALayer.h"

inline constexpr std::string_view AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr std::string_view AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
inline constexpr std::string_view AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

class AVPlayerLayer final : public CALayer {
    RT_CLASS(AVPlayerLayer, CALayer)
public:
    AVPlayerLayer() = default;
    ~AVPlayerLayer() override;

    static rt::Ref<AVPlayerLayer> playerLayerWithPlayer(const rt::Ref<AVPlayer>& player);

    rt::Ref<AVPlayer> player() const { return m_player; }
    void setPlayer(const rt::Ref<AVPlayer>& player);

    // ResizeAspect until set; any other text is refused (the gravity stays as it was).
    rt::Ref<NSString> videoGravity() const { return nsstr(m_videoGravity); }
    void setVideoGravity(const rt::Ref<NSString>& gravity);

    bool isReadyForDisplay() const { return m_readyForDisplay; }

    // Where the picture lies in the bounds: fitted inside them (aspect), covering them (aspect
    // fill, so it may reach past them) or filling them (resize); zero while there is no picture.
    CGRect videoRect() const;

    void drawInContext(CGContext& context) override;

private:
    // The player's picture may have changed other than by playing.
    void pictureChanged();
    void setReadyForDisplay(bool ready);
    void stopListening();

    rt::Ref<AVPlayer> m_player;
    // The item whose picture was asked for last.
    rt::Weak<AVPlayerItem> m_item;
    uint64_t m_listener { 0 };
    std::string m_videoGravity { AVLayerVideoGravityResizeAspect };
    bool m_readyForDisplay { false };
    // Counts the asks for the picture; an answer to an older one is dropped.
    uint64_t m_generation { 0 };
};
