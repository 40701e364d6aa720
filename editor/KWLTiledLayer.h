// The tiled layer of the large-image view: tiles appear at once, without fading in.
#pragma once

#include "platform/uikit/CATiledLayer.h"

class KWLTiledLayer final : public CATiledLayer {
    RT_CLASS(KWLTiledLayer, CATiledLayer)
public:
    KWLTiledLayer() = default;
    double fadeDuration() const override { return 0; }
};
