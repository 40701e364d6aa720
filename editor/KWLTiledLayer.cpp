#include "editor/KWLTiledLayer.h"

namespace {
double kwlTiledLayerFadeDuration(rt::Class*)
{
    return 0;
}
} // namespace

RT_IMPLEMENT(KWLTiledLayer)
{
    cls.classMethod<&kwlTiledLayerFadeDuration>("fadeDuration");
}
