// The animated item view's display-link proxy: the photo editor's weak selector target under the
// sticker library's name.
#pragma once

#include "editor/KWWeakSelectorTarget.h"

class KWMEWeakSelectorTarget final : public KWWeakSelectorTarget {
    RT_CLASS(KWMEWeakSelectorTarget, KWWeakSelectorTarget)
public:
    KWMEWeakSelectorTarget() = default;
    KWMEWeakSelectorTarget(const rt::Id& target, rt::SEL targetSelector)
        : KWWeakSelectorTarget(target, targetSelector)
    {
    }
};
